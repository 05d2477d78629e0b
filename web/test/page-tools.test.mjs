// The page as a tool, in a real headless Chromium: filter, sort and
// select against -j -e and -x -c -e; an entry's bytes against the
// library's; two libraries compared against two -j runs; keyboard, names,
// focus, a phone's width, light and dark.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { libraryBytes, linuxDrvlib, manyDrivers, run, sample, tempDir } from './support.mjs';
import {
  downloaded, freshPage, hexOfDump, linuxRuns, linuxSelected, openThroughInput,
} from './page-support.mjs';
import { readZipStrictly } from './zipread.mjs';

describe('the page as a tool', () => {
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
      { name: 'EPSON', bodyOffset: 324, driverLength: 84 }, { name: 'epson', bodyOffset: 334, driverLength: 90 },
      { name: 'HPLJ', bodyOffset: 340, driverLength: 70 }, { name: 'A.B', bodyOffset: 340, driverLength: 70 }],
    Buffer.from([...Array(60).keys()]));
    await openThroughInput(page, [{ name: 'DUP.LBR', bytes: duplicates }]);
    await page.waitForSelector('#entries[data-files=yes]');
    await page.click('#entries tbody tr[data-position="0"] td.text');
    sameFiles(await zipOf(), linuxSelected('DUP.LBR', duplicates, ['EPSON']));
    // An entry that unpacks to no file: nothing to download, and said so.
    let downloads = 0;
    page.on('download', () => ++downloads);
    await page.click('#entries tbody tr[data-position="3"] td.text');
    await page.click('#download-selected');
    await page.waitForFunction(() => /nothing to download/.test(document.getElementById('status').textContent));
    assert.equal(downloads, 0);
    assert.equal(linuxSelected('DUP.LBR', duplicates, ['A.B']).size, 0);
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
