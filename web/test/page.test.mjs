// The page in a real headless Chromium, served on 127.0.0.1 by a static
// server of this test's own: the libraries opened through the file input
// (and once by a drop, and once from a local file), the verdict and the
// table read from the page, the listings, a driver and the zip downloaded
// and compared byte for byte with what the Linux build writes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import {
  buildDir, damagedLibrary, filesBelow, linuxDrvlib, manyDrivers, notALibrary,
  randomLibrary, randomSource, run, sample, tempDir, topDir,
} from './support.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const fflate = require('fflate');

const site = path.join(buildDir, 'site');
const types = { '.html': 'text/html', '.js': 'text/javascript' };

function startServer() {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
    .toString().trim();
}

// What the Linux build writes for the page's three runs over `bytes`
// named `name`.
function linuxFiles(name, bytes) {
  const base = name.replace(/\.[^.]*$/, '') || name;
  const dir = tempDir('linux');
  fs.writeFileSync(path.join(dir, name), bytes);
  const test = run([linuxDrvlib], ['-t', '--', name], dir);
  const json = run([linuxDrvlib], ['-j', '--', name], dir);
  const files = run([linuxDrvlib], ['-x', '-c', '-d', 'out', '--target=.',
    '-o', `${base}.LST`, `--comma=${base}.DTA`, `--debug=${base}.DBG`, '--', name], dir);
  fs.rmSync(path.join(dir, name));
  const written = filesBelow(dir);
  fs.rmSync(dir, { recursive: true, force: true });
  return { base, test, json, files, written };
}

let server;
let browser;
let origin;
before(async () => {
  server = await startServer();
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
});

async function freshPage(options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => { throw error; });
  await page.goto(options.url ?? `${origin}/`);
  await page.waitForSelector('body[data-state=ready]');
  requests.loaded = requests.length;
  return { page, context, requests };
}

async function openThroughInput(page, name, bytes) {
  await page.setInputFiles('#library', { name, mimeType: 'application/octet-stream', buffer: bytes });
  await page.waitForSelector('body[data-state=shown], body[data-state=failed]', { timeout: 120000 });
}

// Chromium now and then drops one of several downloads asked for in quick
// succession (its limit on a page's automatic downloads): a click that
// brings none is made again.
async function downloaded(page, selector) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 5000 }), page.click(selector)]);
      return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
    } catch (error) {
      if (attempt === 3) throw new Error(`${selector}: ${error.message}`);
    }
  }
}

const textLines = (buffer) => buffer.toString('utf8').split('\n').filter((line) => line !== '');

// The page against the Linux build for one library: verdict, table, every
// listing and the zip; `driver` also downloads the first driver file.
async function checkLibrary(page, name, bytes, { driver = false } = {}) {
  const linux = linuxFiles(name, bytes);
  await openThroughInput(page, name, bytes);
  assert.equal(await page.getAttribute('body', 'data-state'), 'shown');

  const verdict = await page.$$eval('#verdict li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(verdict, [...textLines(linux.test.stdout), ...textLines(linux.test.stderr)]);

  // Every page of the table, turned with its Next button.
  const rows = [];
  for (;;) {
    rows.push(...await page.$$eval('#entries tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent))));
    if (await page.isHidden('#table-pages') || await page.isDisabled('#next-entries')) break;
    await page.click('#next-entries');
  }
  const firstLine = linux.json.stdout.toString('utf8').split('\n')[0];
  const entries = firstLine ? JSON.parse(firstLine).entries : [];
  assert.deepEqual(rows, entries.map((e) => [String(e.number), e.storedName,
    String(e.driverLength), String(e.bodyLength), String(e.bodyOffset),
    e.storedShortText, e.storedLongText]));

  const expected = new Map();
  for (const [file, content] of linux.written) {
    if (content === '<dir>') continue;
    expected.set(file.replace(/^out\//, ''), content);
  }
  for (const listing of ['LST', 'DTA', 'DBG'].map((x) => `${linux.base}.${x}`)) {
    if (!expected.has(listing)) continue;
    const got = await downloaded(page, `#downloads button[data-download="${listing}"]`);
    assert.equal(got.name, listing);
    assert.ok(got.bytes.equals(expected.get(listing)), `${name}: ${listing} differs`);
    const shown = await page.textContent(`pre[data-listing="${listing}"]`);
    assert.ok(shown.length > 0 || expected.get(listing).length === 0);
  }
  const zip = await downloaded(page, `#downloads button[data-download="${linux.base}.zip"]`);
  const unzipped = fflate.unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(unzipped).sort(), [...expected.keys()].sort());
  for (const [file, content] of expected) {
    assert.ok(Buffer.from(unzipped[file]).equals(content), `${name}: ${file} in the zip differs`);
  }
  if (driver) {
    await page.click('#unpacked summary');
    const first = await page.getAttribute('#unpacked-list button', 'data-download');
    const got = await downloaded(page, `#unpacked-list button[data-download="${first}"]`);
    assert.ok(got.bytes.equals(expected.get(first)), `${name}: ${first} differs`);
  }
  return { linux, verdict, rows };
}

describe('the page', () => {
  test('shows the sample as the Linux build lists it, and keeps a screenshot', async () => {
    const { page, context, requests } = await freshPage({ viewport: { width: 1100, height: 900 } });
    const { rows } = await checkLibrary(page, 'TTTT.LBR', sample, { driver: true });
    assert.equal(rows.length, 6);
    assert.deepEqual(requests.slice(requests.loaded).filter((url) => !/^(blob|data):/.test(url)), [],
      'no request after the page has loaded');
    if (process.env.DRVLIB_SCREENSHOT) {
      await page.screenshot({ path: process.env.DRVLIB_SCREENSHOT, fullPage: true });
    }
    await context.close();
  });

  test('generated libraries: every download is the Linux build\'s file', async () => {
    const { page, context } = await freshPage();
    const pick = randomSource(20261226);
    for (let round = 0; round < 12; ++round) {
      await checkLibrary(page, `GEN${round}.LBR`, randomLibrary(pick));
    }
    await checkLibrary(page, 'MANY.LBR', manyDrivers(300), { driver: true });
    await context.close();
  });

  test('a damaged library and a file that is no library show their problems as text', async () => {
    const { page, context } = await freshPage();
    const damaged = await checkLibrary(page, 'CUT.LBR', damagedLibrary());
    assert.ok(damaged.linux.test.status !== 0 && damaged.verdict.length > 0);
    const letter = await checkLibrary(page, 'LETTER.TXT', notALibrary);
    assert.ok(letter.linux.test.status !== 0 && letter.verdict.length > 0);
    await context.close();
  });

  test('opens a dropped file, and from a local file with no server', async () => {
    const { page, context } = await freshPage();
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'TTTT.LBR'));
      document.getElementById('drop').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [...sample]);
    await page.waitForSelector('body[data-state=shown]');
    assert.equal(await page.$$eval('#entries tbody tr', (trs) => trs.length), 6);
    await context.close();

    const local = await freshPage({ url: `file://${path.join(site, 'index.html')}` });
    await checkLibrary(local.page, 'TTTT.LBR', sample);
    await local.context.close();
  });

  test('keyboard first, and readable at a phone\'s width', async () => {
    const { page, context } = await freshPage({ viewport: { width: 360, height: 740 } });
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'library');
    await openThroughInput(page, 'TTTT.LBR', sample);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'verdict-heading');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 360, `the page is ${width} px wide at 360`);
    const unnamed = await page.$$eval('button', (buttons) =>
      buttons.filter((b) => !b.textContent.trim()).length);
    assert.equal(unnamed, 0);
    await context.close();
  });

  test('32767 entries: progress shown, the page answers, the table a page at a time', async () => {
    const { page, context } = await freshPage();
    const bytes = manyDrivers(32767);
    const started = Date.now();
    await page.setInputFiles('#library', { name: 'BIG.LBR', mimeType: 'application/octet-stream', buffer: bytes });
    const seen = new Set();
    let slowest = 0;
    while ((await page.getAttribute('body', 'data-state')) === 'working' ||
           (await page.getAttribute('#entries', 'data-complete')) !== 'yes') {
      const asked = Date.now();
      seen.add(await page.textContent('#status'));
      slowest = Math.max(slowest, Date.now() - asked);
      if (Date.now() - started > 180000) assert.fail('the table did not appear in 3 minutes');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const shownMs = Date.now() - started;
    // A page of 500 entries at a time.
    assert.equal(await page.$$eval('#entries tbody tr', (trs) => trs.length), 500);
    assert.match(await page.textContent('#entries caption'), /entries 1 to 500 of 32767/);
    await page.click('#next-entries');
    assert.equal(await page.textContent('#entries tbody tr td'), '501');
    assert.match(await page.textContent('#entries caption'), /entries 501 to 1000 of 32767/);
    assert.ok([...seen].some((text) => /%|of 32767/.test(text)), `no progress seen: ${[...seen]}`);
    assert.ok(slowest < 2000, `the page took ${slowest} ms to answer`);
    if (process.env.DRVLIB_PAGE_TIMES) fs.appendFileSync(process.env.DRVLIB_PAGE_TIMES, `${shownMs}\n`);
    await context.close();
  });
});
