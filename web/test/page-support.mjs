// What the page tests share: a static server of the test's own on
// 127.0.0.1, a real headless Chromium, the page's runs made by the Linux
// build to compare with, and the steps of opening, dropping, reading the
// table and downloading.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before } from 'node:test';
import { createRequire } from 'node:module';
import { buildDir, filesBelow, linuxDrvlib, run, tempDir } from './support.mjs';
import { readZipStrictly } from './zipread.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

export const site = path.join(buildDir, 'site');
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

const baseOf = (name) => name.replace(/\.[^.]*$/, '') || name;

// What the Linux build gives for the page's runs over `bytes` named
// `name`: the library alone in a directory, the outputs in another.
export function linuxRuns(name, bytes, extra = []) {
  const dir = tempDir('linux');
  const libraryDir = path.join(dir, 'library');
  const out = path.join(dir, 'output');
  fs.mkdirSync(libraryDir);
  fs.mkdirSync(out);
  fs.writeFileSync(path.join(libraryDir, name), bytes);
  const given = name === '-' ? './-' : name;
  const test = run([linuxDrvlib], ['-t', ...extra, '--', given], libraryDir);
  const json = run([linuxDrvlib], ['-j', ...extra, '--', given], libraryDir);
  run([linuxDrvlib], ['-x', '-c', '-d', path.join(out, 'files'), '--target=.',
    '-o', path.join(out, 'L.LST'), `--comma=${path.join(out, 'L.DTA')}`,
    `--debug=${path.join(out, 'L.DBG')}`, ...extra, '--', given], libraryDir);
  const written = new Map();
  for (const [file, content] of filesBelow(out)) {
    if (content === '<dir>') continue;
    written.set(file.startsWith('files/') ? file.slice(6)
      : `${baseOf(name)}${file.slice(1)}`, content);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  const firstLine = json.stdout.toString('utf8').split('\n')[0];
  return { test, entries: firstLine ? JSON.parse(firstLine).entries : null, written };
}

// The files of `-x -c -e PATTERN...` over a library.
export function linuxSelected(name, bytes, patterns) {
  const dir = tempDir('selected');
  fs.writeFileSync(path.join(dir, name), bytes);
  run([linuxDrvlib], ['-x', '-c', '-d', 'out', ...patterns.flatMap((p) => ['-e', p]), '--', name], dir);
  const out = path.join(dir, 'out');
  const written = fs.existsSync(out) ? filesBelow(out) : new Map();
  fs.rmSync(dir, { recursive: true, force: true });
  return written;
}

let server;
let browser;
let origin;
// Each test file that imports this starts its server and browser once.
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

export async function freshPage(options = {}) {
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

export const settled = 'body[data-state=shown], body[data-state=failed], body[data-state=ready]';

export async function openThroughInput(page, files) {
  await page.setInputFiles('#library', files.map(({ name, bytes }) =>
    ({ name, mimeType: 'application/octet-stream', buffer: bytes })));
  await page.waitForSelector(settled, { timeout: 120000 });
}

// A drop of files (or of something that is a folder) on the page's box.
export async function dropOn(page, files, folder = null) {
  await page.evaluate(({ files, folder }) => {
    const list = files.map((f) => new File([new Uint8Array(f.bytes)], f.name));
    const items = folder ? [{ kind: 'file', webkitGetAsEntry: () => ({ isDirectory: true, name: folder }) }]
      : list.map((file) => ({ kind: 'file', webkitGetAsEntry: () => ({ isDirectory: false, name: file.name }) }));
    const event = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', { value: { files: folder ? [new File([], folder)] : list, items } });
    document.getElementById('drop').dispatchEvent(event);
  }, { files: files.map((f) => ({ name: f.name, bytes: [...f.bytes] })), folder });
  await page.waitForSelector(settled, { timeout: 120000 });
}

// Chromium now and then drops one of several downloads asked for in quick
// succession (its limit on a page's automatic downloads): a click that
// brings none is made again.
export async function downloaded(page, selector, timeout = 5000) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const [download] = await Promise.all([
        page.waitForEvent('download', { timeout }), page.click(selector)]);
      return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
    } catch (error) {
      if (attempt === 3) throw new Error(`${selector}: ${error.message}`);
    }
  }
}

export const textLines = (buffer) => buffer.toString('utf8').split('\n').filter((line) => line !== '');

// The rows of the virtual table by their place in it, read by scrolling
// it: every row of a short table, and for a long one the rows at its top,
// at its bottom and at seven places between.
async function tableRows(page) {
  const count = Number(await page.getAttribute('#entries', 'data-rows'));
  const height = await page.$eval('#table-scroll', (s) => s.scrollHeight);
  const view = await page.$eval('#table-scroll', (s) => s.clientHeight);
  const stops = [];
  if (count <= 400) {
    for (let top = 0; top < height; top += view * 0.8) stops.push(top);
  } else {
    for (let k = 0; k <= 8; ++k) stops.push((height * k) / 8);
  }
  stops.push(height);
  const rows = new Map();
  for (const top of stops) {
    const seen = await page.$eval('#table-scroll', async (s, top) => {
      s.scrollTop = top;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return [...s.querySelectorAll('tbody tr[data-index]')].map((tr) =>
        [Number(tr.dataset.position), [...tr.cells].slice(0, 8).map((td) => td.textContent)]);
    }, top);
    for (const [position, cells] of seen) rows.set(position, cells);
  }
  await page.$eval('#table-scroll', (s) => { s.scrollTop = 0; });
  if (count <= 400) assert.equal(rows.size, count, 'every row seen');
  return { count, rows };
}

const rowOf = (e) => [String(e.number), e.name, String(e.driverLength), String(e.bodyLength),
  String(e.bodyOffset), e.storedShortText, e.storedLongText];

// The page against the Linux build for one library: the verdict once, the
// problems once, the table with each damaged row marked in -t's words,
// and, when it is a library, every listing and the whole zip.
export async function checkLibrary(page, name, bytes, { force = false } = {}) {
  const linux = linuxRuns(name, bytes, force ? ['--force'] : []);
  await openThroughInput(page, [{ name, bytes }]);
  if (force) {
    await page.click('#force');
    await page.waitForSelector(settled);
  }
  assert.equal(await page.getAttribute('body', 'data-state'), 'shown', name);
  const problems = textLines(linux.test.stderr);
  assert.equal(await page.textContent('#library-name'), name);
  const verdict = await page.textContent('#verdict');
  if (linux.test.status === 0) assert.equal(verdict, textLines(linux.test.stdout)[0]);
  assert.equal(await page.getAttribute('#verdict', 'class'), linux.test.status === 0 ? 'ok' : 'bad');
  assert.deepEqual(await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent)), problems);
  // Each report line appears once on the whole page.
  const pageText = await page.evaluate(() => document.body.textContent);
  for (const line of problems) {
    assert.equal(pageText.split(line).length - 1, 1, `${name}: "${line}" shown other than once`);
  }

  const isLibrary = linux.entries !== null && (force || !/not a driver library/.test(problems[0] ?? ''));
  if (!isLibrary) {
    // Nothing to take from a file that is no library.
    assert.ok(await page.isHidden('#table-box'));
    assert.ok(await page.isHidden('#listings-box'));
    assert.ok(await page.isVisible('#force'));
    return { linux, verdict };
  }
  const { count, rows } = await tableRows(page);
  assert.equal(count, linux.entries.length, `${name}: rows`);
  // A row named in a report carries the report's words; the rest say OK.
  const said = new Map();
  for (const line of problems) {
    for (const m of line.matchAll(/(?:entry|entries|and) (\d+) \(/g)) said.set(Number(m[1]), line);
    const span = /entries (\d+) to (\d+) lie/.exec(line);
    if (span) for (let n = Number(span[1]); n <= Number(span[2]); ++n) said.set(n, line);
  }
  for (const [position, row] of rows) {
    const entry = linux.entries[position];
    assert.deepEqual(row.slice(0, 7), rowOf(entry), `${name}: row ${position + 1}`);
    if (said.has(entry.number)) {
      const words = row[7].split('; ');
      assert.ok(words.some((w) => said.get(entry.number).endsWith(w)), `${name}: row ${entry.number} "${row[7]}"`);
    } else {
      assert.equal(row[7], 'OK', `${name}: row ${entry.number}`);
    }
  }

  await page.waitForSelector('#entries[data-files=yes]', { timeout: 120000 });
  for (const listing of ['LST', 'DTA', 'DBG'].map((x) => `${baseOf(name)}.${x}`)) {
    const got = await downloaded(page, `#listing-buttons button[data-download="${quoted(listing)}"]`);
    if (/^\w[\w.-]*$/.test(listing)) assert.equal(got.name, listing);
    assert.ok(got.bytes.equals(linux.written.get(listing)), `${name}: ${listing} differs`);
  }
  const zip = await downloaded(page, '#download-all');
  if (/^\w[\w.-]*$/.test(name)) assert.equal(zip.name, `${baseOf(name)}.zip`);
  const unzipped = readZipStrictly(zip.bytes).files;
  assert.deepEqual([...unzipped.keys()].sort(), [...linux.written.keys()].sort());
  for (const [file, content] of linux.written) {
    assert.ok(unzipped.get(file).equals(content), `${name}: ${file} in the zip differs`);
  }
  return { linux, verdict, rows: [...rows.values()] };
}

// A name as a CSS attribute value inside double quotes.
function quoted(text) {
  return text.replace(/["\\]/g, '\\$&');
}

// The bytes of a hex dump's lines (offset, 16 bytes, their text).
export function hexOfDump(dump) {
  return dump.split('\n').filter(Boolean).map((line) =>
    line.slice(10, 10 + 50).replace(/ /g, '')).join('');
}
