// The page in a real headless Chromium, served on 127.0.0.1 by a static
// server of this test's own: libraries opened through the file input (and
// by drops, and once from a local file), the verdict, the table, the
// entry view and the comparison read from the page, the listings, files
// and zips downloaded, and all of it compared byte for byte with what the
// Linux build writes and reports.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import {
  buildDir, damagedLibrary, filesBelow, libraryBytes, linuxDrvlib, manyDrivers,
  notALibrary, randomLibrary, randomSource, run, sample, tempDir,
} from './support.mjs';
import { readZipStrictly } from './zipread.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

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

const baseOf = (name) => name.replace(/\.[^.]*$/, '') || name;

// What the Linux build gives for the page's runs over `bytes` named
// `name`: the library alone in a directory, the outputs in another.
function linuxRuns(name, bytes, extra = []) {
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
function linuxSelected(name, bytes, patterns) {
  const dir = tempDir('selected');
  fs.writeFileSync(path.join(dir, name), bytes);
  run([linuxDrvlib], ['-x', '-c', '-d', 'out', ...patterns.flatMap((p) => ['-e', p]), '--', name], dir);
  const written = filesBelow(path.join(dir, 'out'));
  fs.rmSync(dir, { recursive: true, force: true });
  return written;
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

const settled = 'body[data-state=shown], body[data-state=failed], body[data-state=ready]';

async function openThroughInput(page, files) {
  await page.setInputFiles('#library', files.map(({ name, bytes }) =>
    ({ name, mimeType: 'application/octet-stream', buffer: bytes })));
  await page.waitForSelector(settled, { timeout: 120000 });
}

// A drop of files (or of something that is a folder) on the page's box.
async function dropOn(page, files, folder = null) {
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
async function downloaded(page, selector, timeout = 5000) {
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

const textLines = (buffer) => buffer.toString('utf8').split('\n').filter((line) => line !== '');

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
async function checkLibrary(page, name, bytes, { force = false } = {}) {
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

describe('the page', () => {
  test('the sample as the Linux build gives it, a driver from its row, nothing requested after load', async () => {
    const { page, context, requests } = await freshPage();
    const { linux, rows } = await checkLibrary(page, 'TTTT.LBR', sample);
    assert.equal(rows.length, 6);
    const got = await downloaded(page, '#entries tbody tr[data-index="1"] button[data-download="HPLJ.DVR"]');
    assert.ok(got.bytes.equals(linux.written.get('HPLJ.DVR')));
    await page.click('#listings-box summary');
    await page.waitForSelector('pre[data-listing="TTTT.DBG"]');
    assert.equal(await page.textContent('pre[data-listing="TTTT.LST"]'),
      linux.written.get('TTTT.LST').toString('latin1').replaceAll('\r\n', '\n'));
    assert.deepEqual(requests.slice(requests.loaded).filter((url) => !/^(blob|data):/.test(url)), [],
      'no request after the page has loaded');
    await context.close();
  });

  test('generated libraries: every download is the Linux build\'s file', async () => {
    const { page, context } = await freshPage();
    const pick = randomSource(20261226);
    for (let round = 0; round < 12; ++round) {
      await checkLibrary(page, `GEN${round}.LBR`, randomLibrary(pick));
    }
    await checkLibrary(page, 'MANY.LBR', manyDrivers(300));
    await context.close();
  });

  test('a library keeps its own name, whatever it is: no output is ever named after it', async () => {
    const { page, context } = await freshPage();
    for (const name of ['out', '-', 'REPORT.DTA', 'TTTT.LBR.LST', '.LBR', 'listing.LST', 'stdout',
      `${'L'.repeat(251)}.LBR`, 'A'.repeat(255)]) {
      const { verdict } = await checkLibrary(page, name, sample);
      assert.match(verdict, /: OK, 6 drivers$/, name);
    }
    await context.close();
  });

  test('hostile texts stay text', async () => {
    const { page, context } = await freshPage();
    const hostile = libraryBytes([
      { name: '<b>x', bodyOffset: 164, driverLength: 70, shortText: '<img src=x onerror=1>', longText: '"><script>alert(1)</script>' },
      { name: '"><i>', bodyOffset: 164, driverLength: 66, shortText: '&amp;', longText: '<svg onload=1>' },
    ], Buffer.alloc(10, 65));
    const { rows } = await checkLibrary(page, '<img src=x>.LBR', hostile);
    assert.equal(rows[0][5], '<img src=x onerr');
    await page.click('#entries tbody tr[data-index="0"] td.text');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#entry-panes pre[data-complete=yes]');
    await openThroughInput(page, [{ name: '"><b>.LBR', bytes: hostile }, { name: 'TTTT.LBR', bytes: sample }]);
    await page.click('#compare-table tbody tr:first-child button');
    await page.waitForSelector('#entry-panes pre[data-complete=yes]');
    assert.equal(await page.$$eval('img, svg, i, b, script:not([src])', (found) => found.length), 0);
    await context.close();
  });

  test('a damaged library marks its rows; a file that is no library offers nothing but --force', async () => {
    const { page, context } = await freshPage();
    const duplicates = libraryBytes([
      { name: 'EPSON', bodyOffset: 324, driverLength: 84 }, { name: 'epson', bodyOffset: 334, driverLength: 84 },
      { name: 'A.B', bodyOffset: 324, driverLength: 69 }, { name: 'LONG', bodyOffset: 374, driverLength: 154 },
    ], Buffer.alloc(100, 7));
    const damaged = await checkLibrary(page, 'DUP.LBR', duplicates);
    assert.match(damaged.rows[0][7], /entries 1 \(EPSON\) and 2 \(epson\) unpack to one file/);
    assert.match(damaged.verdict, /^DUP\.LBR: 4 entries, 3 problems found$/);
    assert.equal(await page.getAttribute('#entries tbody tr[data-index="3"]', 'class'), 'damaged');
    for (const [name, bytes] of [['CUT.LBR', damagedLibrary()], ['passwd', notALibrary],
      ['EMPTY.LBR', Buffer.alloc(0)]]) {
      const refused = await checkLibrary(page, name, bytes);
      assert.equal(refused.verdict, `${name} is not a driver library`);
      assert.equal(await page.$$eval('button[data-download]:not([hidden])', (b) =>
        b.filter((x) => x.offsetParent !== null).length), 0, `${name}: something to download`);
      await checkLibrary(page, name, bytes, { force: true });
    }
    await context.close();
  });

  test('drops: a folder, three files, and two libraries compared', async () => {
    const { page, context } = await freshPage();
    await dropOn(page, [], 'ADIR.LBR');
    assert.equal(await page.getAttribute('body', 'data-state'), 'ready');
    assert.equal(await page.textContent('#status'),
      'ADIR.LBR is a folder: open a library file (.LBR), or two to compare.');
    const three = ['A.LBR', 'B.LBR', 'C.LBR'].map((name) => ({ name, bytes: sample }));
    await dropOn(page, three);
    assert.equal(await page.textContent('#status'), '3 files given: open one library, or two to compare.');
    assert.ok(await page.isHidden('#results'));
    await dropOn(page, [{ name: 'TTTT.LBR', bytes: sample }]);
    assert.equal(await page.getAttribute('body', 'data-state'), 'shown');
    assert.equal(await page.$$eval('#entries tbody tr[data-index]', (trs) => trs.length), 6);
    await dropOn(page, [{ name: 'OLD.LBR', bytes: sample }, { name: 'NEW.LBR', bytes: sample }]);
    assert.equal(await page.$$eval('#compare-table tbody tr', (trs) =>
      trs.filter((tr) => tr.dataset.status === 'identical').length), 6);
    await context.close();

    const local = await freshPage({ url: `file://${path.join(site, 'index.html')}` });
    await checkLibrary(local.page, 'TTTT.LBR', sample);
    await local.context.close();
  });

  test('32767 entries: the table at once, one list, no long task, every file in a zip with ZIP64 end records', async () => {
    const { page, context } = await freshPage({ viewport: { width: 1100, height: 800 } });
    const name = 'BIG.LBR';
    const bytes = manyDrivers(32767);
    // The time from the file given to the table in place, the best of
    // three openings (the first also waits for the module's compilation; the
    // machine may be busy with other work).
    const times = [];
    for (let round = 0; round < 3; ++round) {
      await openThroughInput(page, [{ name, bytes }]);
      times.push(Number(await page.getAttribute('#entries', 'data-shown-ms')));
    }
    if (process.env.DRVLIB_PAGE_TIMES) fs.appendFileSync(process.env.DRVLIB_PAGE_TIMES, `${times}\n`);
    assert.ok(Math.min(...times) <= 300, `the table took ${times} ms`);
    assert.equal(await page.textContent('#match-count'), '32767 entries');

    // Typing and scrolling: no task of 50 ms or more.
    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
        .observe({ type: 'longtask' });
    });
    await page.click('#filter');
    await page.keyboard.type('printer § 9', { delay: 15 });
    const linux = (args) => JSON.parse(run([linuxDrvlib], ['-j', ...args, '-'], tempDir('j'), bytes)
      .stdout.toString().split('\n')[0]).entries;
    const text = linux([]).filter((e) => `${e.name} ${e.storedShortText} ${e.storedLongText}`.toLowerCase().includes('printer § 9'));
    assert.equal(await page.textContent('#match-count'), `${text.length} of 32767 entries match`);
    await page.fill('#filter', '');
    await page.hover('#table-scroll');
    for (let k = 0; k < 40; ++k) await page.mouse.wheel(0, 4000);
    await page.keyboard.press('End');
    await page.$eval('#table-scroll', (s) => { s.scrollTop = s.scrollHeight; });
    await page.waitForSelector('#entries tbody tr[data-position="32766"]');
    assert.equal(await page.textContent('#entries tbody tr[data-position="32766"] td'), '32767');
    await page.$eval('#table-scroll', (s) => { s.scrollTop = s.scrollHeight / 2; });
    await page.waitForTimeout(200);
    const longTasks = await page.evaluate(() => window.longTasks);
    assert.deepEqual(longTasks.filter((d) => d >= 50), [], 'long tasks while typing and scrolling');

    // Sorted by name, the other way round.
    await page.click('th[data-key=name] button');
    await page.click('th[data-key=name] button');
    assert.equal(await page.getAttribute('th[data-key=name]', 'aria-sort'), 'descending');
    assert.equal(await page.textContent('#entries tbody tr[data-position="0"] td:nth-child(2)'), 'DRV32767');

    // The whole zip: 65537 files, which a reader of the end record finds.
    const zip = await downloaded(page, '#download-all', 240000);
    const read = readZipStrictly(zip.bytes);
    assert.equal(read.count, 65537);
    assert.ok(read.zip64);
    const expected = linuxRuns(name, bytes).written;
    assert.equal(read.files.size, expected.size);
    for (const [file, content] of expected) assert.ok(read.files.get(file)?.equals(content), file);
    await context.close();
  });

  test('filter, sort, select: the selected entries\' zip is what -x -c -e writes', async () => {
    const { page, context } = await freshPage();
    const name = 'MANY.LBR';
    const bytes = manyDrivers(300);
    await openThroughInput(page, [{ name, bytes }]);
    await page.waitForSelector('#entries[data-files=yes]');
    const linuxJson = (args) => JSON.parse(run([linuxDrvlib], ['-j', ...args, '-'], tempDir('j'), bytes)
      .stdout.toString().split('\n')[0]).entries;
    const visibleNumbers = () => page.$$eval('#entries tbody tr[data-index]', (trs) =>
      trs.map((tr) => Number(tr.cells[0].textContent)));
    const zipOf = async () => readZipStrictly((await downloaded(page, '#download-selected')).bytes).files;
    const sameFiles = (got, expected) => {
      assert.deepEqual([...got.keys()].sort(), [...expected.keys()].sort());
      for (const [file, content] of expected) assert.ok(got.get(file).equals(content), file);
    };

    // A pattern as -e takes it, in either case.
    await page.fill('#filter', 'drv0001?');
    const matching = linuxJson(['-e', 'drv0001?']);
    assert.equal(await page.textContent('#match-count'), `${matching.length} of 300 entries match`);
    assert.deepEqual(await visibleNumbers(), matching.map((e) => e.number));
    await page.click('#select-matching');
    assert.equal(await page.textContent('#download-selected'), `Download selected (${matching.length})`);
    sameFiles(await zipOf(), linuxSelected(name, bytes, ['drv0001?']));

    // Sorted by driver length; a click, a shift-click, and Space on a row
    // reached by the arrow keys.
    await page.click('#clear-selection');
    await page.fill('#filter', '');
    await page.click('th[data-key=driverLength] button');
    const byLength = linuxJson([]).sort((a, b) => a.driverLength - b.driverLength || a.number - b.number);
    assert.deepEqual((await visibleNumbers()).slice(0, 20), byLength.slice(0, 20).map((e) => e.number));
    await page.click('#entries tbody tr[data-position="0"] td.text');
    await page.click('#entries tbody tr[data-position="4"] td.text', { modifiers: ['Shift'] });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.position), '6');
    // Scrolled away from the focused row, the keys still move from it.
    await page.$eval('#table-scroll', (s) => { s.scrollTop = s.scrollHeight; });
    await page.waitForFunction(() => !document.querySelector('#entries tr[data-position="6"]'));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.position), '6');
    await page.keyboard.press(' ');
    const chosen = [0, 1, 2, 3, 4, 6].map((k) => byLength[k].name);
    assert.equal(await page.textContent('#download-selected'), 'Download selected (6)');
    sameFiles(await zipOf(), linuxSelected(name, bytes, chosen));

    // Two entries of one file: taking one takes what -e of its name takes.
    const duplicates = libraryBytes([
      { name: 'EPSON', bodyOffset: 244, driverLength: 84 }, { name: 'epson', bodyOffset: 254, driverLength: 90 },
      { name: 'HPLJ', bodyOffset: 260, driverLength: 70 }], Buffer.from([...Array(60).keys()]));
    await openThroughInput(page, [{ name: 'DUP.LBR', bytes: duplicates }]);
    await page.waitForSelector('#entries[data-files=yes]');
    await page.click('#entries tbody tr[data-position="0"] td.text');
    sameFiles(await zipOf(), linuxSelected('DUP.LBR', duplicates, ['EPSON']));
    await context.close();
  });

  test('an entry opened: its 80 bytes field by field, its body in hex and text, its files', async () => {
    const { page, context } = await freshPage({ viewport: { width: 1200, height: 900 } });
    await openThroughInput(page, [{ name: 'TTTT.LBR', bytes: sample }]);
    await page.waitForSelector('#entries[data-files=yes]');
    const linux = linuxRuns('TTTT.LBR', sample);
    await page.focus('#entries tbody tr[data-position="0"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#entry-panes pre[data-complete=yes]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'entry-heading');
    const fields = await page.$$eval('#entry-panes tr[data-field]', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    const stored = sample.subarray(4, 84);
    assert.equal(fields.map((f) => f[3].replaceAll(' ', '')).join(''), stored.toString('hex'));
    const byName = Object.fromEntries(fields.map((f) => [f[2], f]));
    for (const f of fields) {
      const at = Number(f[0]);
      assert.equal(f[1], at >= 16 ? String(at - 16) : '', `${f[2]}: its offset in the driver's header`);
    }
    assert.equal(byName['Driver length'][4], '1264');
    assert.equal(byName['Body offset'][4], '484');
    assert.equal(byName['Carried field (4 bytes)'][4], String(stored.readUInt32LE(18)));
    assert.equal(byName['Carried field (2 bytes)'][4], String(stored.readUInt16LE(22)));
    assert.equal(byName['Long text'][4], linux.entries[0].storedLongText);
    const dump = await page.textContent('#entry-panes pre[data-dump=body]');
    assert.equal(hexOfDump(dump), sample.subarray(484, 484 + 1200).toString('hex'));
    const got = await downloaded(page, '#entry-panes button[data-download="EPSON.COD"]');
    assert.ok(got.bytes.equals(linux.written.get('EPSON.COD')));
    if (process.env.DRVLIB_SCREENSHOTS) {
      await page.screenshot({ path: path.join(process.env.DRVLIB_SCREENSHOTS, 'page.png'), fullPage: true });
    }

    // The largest body the format allows, laid out without a long task.
    const body = Buffer.from(Array.from({ length: 32703 }, (_, i) => (i * 7) & 255));
    const largest = libraryBytes([{ name: 'HUGE', bodyOffset: 84, driverLength: 32767 }], body);
    await openThroughInput(page, [{ name: 'HUGE.LBR', bytes: largest }]);
    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
        .observe({ type: 'longtask' });
    });
    await page.dblclick('#entries tbody tr[data-position="0"] td.text');
    await page.waitForSelector('#entry-panes pre[data-complete=yes]', { timeout: 60000 });
    assert.equal(hexOfDump(await page.textContent('#entry-panes pre[data-dump=body]')), body.toString('hex'));
    assert.deepEqual((await page.evaluate(() => window.longTasks)).filter((d) => d >= 50), []);
    // Compared with itself but for its last byte: both sides laid out
    // whole, the one line that differs marked.
    const changed = Buffer.from(largest);
    changed[changed.length - 1] ^= 1;
    await openThroughInput(page, [{ name: 'HUGE.LBR', bytes: largest }, { name: 'HUGE2.LBR', bytes: changed }]);
    await page.click('#compare-table tr[data-status="body differs"] button');
    await page.waitForFunction(() => document.querySelectorAll('#entry-panes pre[data-complete=yes]').length === 2);
    const dumps = await page.$$eval('#entry-panes pre[data-dump=body]', (pres) => pres.map((p) => p.textContent));
    assert.deepEqual(dumps.map((d) => hexOfDump(d.replace(/^[≠ ] /gm, ''))),
      [body.toString('hex'), changed.subarray(84).toString('hex')]);
    assert.deepEqual(dumps.map((d) => d.split('\n').filter((line) => line.startsWith('≠')).length), [1, 1]);
    await context.close();
  });

  test('two libraries compared as two -j runs describe them, each difference opened on both sides', async () => {
    const { page, context } = await freshPage({ viewport: { width: 1200, height: 900 } });
    const changed = Buffer.from(sample);
    changed[484 + 10] ^= 0xff;                       // EPSON: a body byte
    changed[4 + 80 + 24] = 0x68;                     // HPLJ: its short text
    Buffer.from('HERC2\0\0\0').copy(changed, 4 + 80 * 3);  // HERC renamed
    await openThroughInput(page, [{ name: 'OLD.LBR', bytes: sample }, { name: 'NEW.LBR', bytes: changed }]);
    const describe = (bytes) => {
      const { entries } = linuxRuns('X.LBR', bytes);
      return new Map(entries.map((e) => [e.name.toUpperCase(), {
        number: e.number,
        header: ['driverLength', 'carriedLong', 'carriedWord', 'shortText', 'longText'].map((f) => e.raw[f]).join(''),
        body: bytes.subarray(e.bodyOffset, e.bodyOffset + e.bodyLength).toString('hex'),
      }]));
    };
    const a = describe(sample);
    const b = describe(changed);
    const expected = [];
    for (const [name, x] of a) {
      const y = b.get(name);
      if (!y) { expected.push([name, String(x.number), '', 'only in A']); continue; }
      const header = x.header !== y.header;
      const bodyDiffers = x.body !== y.body;
      expected.push([name, String(x.number), String(y.number), header && bodyDiffers ? 'header and body differ'
        : header ? 'header differs' : bodyDiffers ? 'body differs' : 'identical']);
    }
    for (const [name, y] of b) if (!a.has(name)) expected.push([name, '', String(y.number), 'only in B']);
    const rows = await page.$$eval('#compare-table tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].slice(0, 4).map((td) => td.textContent)));
    assert.deepEqual(rows, expected);
    assert.deepEqual(await page.$$eval('#compare-verdicts > li', (lis) => lis.map((li) => li.textContent)),
      ['A: OLD.LBR: OK, 6 drivers', 'B: NEW.LBR: OK, 6 drivers']);
    assert.equal(await page.textContent('#compare-summary'),
      'only in A: 1; only in B: 1; same name, different bytes: 2; identical: 3');

    await page.click('#compare-table tr[data-status="body differs"] button');
    await page.waitForSelector('#entry-panes .view:nth-child(2) pre[data-complete=yes]');
    const panes = await page.$$eval('#entry-panes .view', (views) => views.map((v) => v.dataset.library));
    assert.deepEqual(panes, ['OLD.LBR', 'NEW.LBR']);
    const dumps = await page.$$eval('#entry-panes pre[data-dump=body]', (pres) => pres.map((p) => p.textContent));
    assert.equal(hexOfDump(dumps[1].replace(/^[≠ ] /gm, '')), changed.subarray(484, 1684).toString('hex'));
    assert.deepEqual(dumps[0].split('\n').filter((line) => line.startsWith('≠')).length, 1);
    if (process.env.DRVLIB_SCREENSHOTS) {
      await page.screenshot({ path: path.join(process.env.DRVLIB_SCREENSHOTS, 'page-compare.png'), fullPage: true });
    }
    await page.click('#compare-table tr[data-status="header differs"] button');
    assert.deepEqual(await page.$$eval('#entry-panes .view:first-child tr.diff', (trs) =>
      trs.map((tr) => tr.dataset.field)), ['Short text']);
    await context.close();
  });

  test('keyboard first, named controls, a focus that is no field, 360 px wide, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const { page, context } = await freshPage({ viewport: { width: 360, height: 740 }, colorScheme });
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'library');
      await openThroughInput(page, [{ name: 'TTTT.LBR', bytes: sample }]);
      await page.waitForSelector('#entries[data-files=yes]');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'verdict');
      const look = await page.$eval('#verdict', (v) => {
        const style = getComputedStyle(v);
        return { ring: style.boxShadow, border: style.borderTopStyle, color: style.color,
          background: getComputedStyle(document.body).backgroundColor };
      });
      assert.notEqual(look.ring, 'none');
      assert.equal(look.border, 'none');
      assert.equal(look.color, colorScheme === 'light' ? 'rgb(27, 127, 59)' : 'rgb(126, 226, 160)');
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 360, `the page is ${width} px wide at 360`);
      const unnamed = await page.$$eval('button, input, [tabindex="0"]', (controls) => controls.filter((c) =>
        !(c.getAttribute('aria-label') || c.textContent.trim() || c.labels?.length ||
          c.getAttribute('aria-labelledby'))).map((c) => c.outerHTML));
      assert.deepEqual(unnamed, []);
      // From the verdict to a row by the keyboard, and the row opened.
      for (let k = 0; k < 30 && !(await page.evaluate(() => document.activeElement.matches('tr[data-index]'))); ++k) {
        await page.keyboard.press('Tab');
      }
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#entry-view:not([hidden])');
      assert.match(await page.textContent('#entry-heading'), /^Entry 2: HPLJ$/);
      await context.close();
    }
  });
});

// The bytes of a hex dump's lines (offset, 16 bytes, their text).
function hexOfDump(dump) {
  return dump.split('\n').filter(Boolean).map((line) =>
    line.slice(10, 10 + 50).replace(/ /g, '')).join('');
}
