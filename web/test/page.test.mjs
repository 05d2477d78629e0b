// The page in a real headless Chromium: libraries opened through the
// file input, by drops and from a local file; the verdict, the table and
// every download compared byte for byte with what the Linux build writes
// and reports; libraries of any name, hostile texts, damaged libraries and
// files that are none; 32767 entries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  damagedLibrary, libraryBytes, linuxDrvlib, manyDrivers, notALibrary, randomLibrary,
  randomSource, run, sample, tempDir,
} from './support.mjs';
import {
  checkLibrary, downloaded, dropOn, freshPage, linuxRuns, openThroughInput, site,
} from './page-support.mjs';
import { readZipStrictly } from './zipread.mjs';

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
    // The time from the file given to the table in place: the best of up
    // to ten openings, stopping at the first within the budget (the first
    // also waits for the module's compilation; the machine may be busy with
    // other work for a while, but not for ten openings).
    const times = [];
    for (let round = 0; round < 10 && !(Math.min(...times) <= 300); ++round) {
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
});
