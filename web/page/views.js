// What the page shows of a library: its verdict, its rows, an entry or a
// pair of entries opened, and the comparison of two libraries.
/* global entryPane, compareLibraries, fileNameOf, table, libs */
'use strict';

const $ = (id) => document.getElementById(id);

function element(tag, properties = {}, text) {
  const made = document.createElement(tag);
  Object.assign(made, properties);
  if (text !== undefined) made.textContent = text;
  return made;
}

function lines(text) {
  return text.split('\n').filter((line) => line !== '');
}

// Each entry's problems in -t's words, from the lines that name it: an
// entry, two entries that unpack to one file, or entries past the end.
function markProblems(lib) {
  const byNumber = new Map();
  for (let i = 0; i < lib.count; ++i) byNumber.set(lib.numbers[i], i);
  const note = (number, text, kind) => {
    const i = byNumber.get(number);
    if (i === undefined) return;
    lib.problemTexts[i] = lib.problemTexts[i] ? `${lib.problemTexts[i]}; ${text}` : text;
    lib.damaged[i] |= kind;
  };
  for (const line of lib.problems) {
    const pair = /: (entries (\d+) \(.*\) and (\d+) \(.*\) unpack to one file)$/.exec(line);
    const one = /: (entry (\d+) \(.*)$/.exec(line);
    const span = /: (entries (\d+) to (\d+) lie past the end of the file)$/.exec(line);
    if (pair) {
      note(Number(pair[2]), pair[1], 2);
      note(Number(pair[3]), pair[1], 2);
    } else if (span) {
      for (let n = Number(span[2]); n <= Number(span[3]); ++n) note(n, span[1], 1);
    } else if (one) {
      note(Number(one[2]), one[1], 1);
    }
  }
}

// The verdict in one line: -t's own for a sound library; for another,
// whether it is a library at all and how many problems -t found.
function verdictText(lib) {
  if (lib.test.status === 0 && lib.problems.length === 0) return lib.verdictLine || `${lib.name}: OK`;
  if (!lib.isLibrary || lib.force && /not a driver library/.test(lib.problems[0] ?? '')) {
    return `${lib.name} is not a driver library${lib.force ? ': read anyway, as the dialogue would' : ''}`;
  }
  const n = lib.problems.length;
  return `${lib.name}: ${lib.count} entries, ${n} ${n === 1 ? 'problem' : 'problems'} found`;
}

function showVerdict(lib) {
  $('library-name').textContent = lib.name;
  const verdict = $('verdict');
  if (!lib.test) {
    verdict.textContent = `${lib.name}: checking`;
    verdict.className = '';
    $('problems-box').hidden = true;
    $('force-box').hidden = true;
    return;
  }
  const text = verdictText(lib);
  verdict.textContent = text;
  verdict.className = lib.test.status === 0 ? 'ok' : 'bad';
  verdict.dataset.status = String(lib.test.status);
  const list = $('problems');
  list.replaceChildren(...lib.problems.map((line) => element('li', {}, line)));
  $('problems-box').hidden = lib.problems.length === 0;
  $('problems-box').open = lib.problems.length <= 5;
  $('problems-summary').textContent = `${lib.problems.length} ${lib.problems.length === 1 ? 'problem' : 'problems'}, as drvlib -t reports them`;
  $('force-box').hidden = lib.isLibrary || lib.force;
  $('download-all').textContent = `Download all as ${lib.base}.zip`;
}

function fileNames(lib, i) {
  return ['DVR', 'COD'].map((extension) => fileNameOf(lib.names[i], extension));
}

function renderRow(index) {
  const lib = table.lib;
  const tr = element('tr');
  const cell = (text, className = '') => element('td', { className }, String(text));
  const problem = lib.problemTexts[index];
  if (lib.damaged[index] & 1) tr.classList.add('damaged');
  if (lib.damaged[index] & 2) tr.classList.add('shared');
  const check = cell(problem || 'OK', 'problem');
  if (problem) check.title = problem;
  const buttons = element('td');
  for (const name of fileNames(lib, index)) {
    const button = element('button', { type: 'button', tabIndex: -1,
      disabled: !(lib.files && lib.files.unpacked.has(name)) }, name.slice(-3));
    button.dataset.download = name;
    button.dataset.slot = lib.slot;
    button.setAttribute('aria-label', `Download ${name}`);
    buttons.append(button);
  }
  tr.append(cell(lib.numbers[index], 'number select'), cell(lib.names[index], 'text'),
    cell(lib.driverLength[index], 'number'), cell(lib.bodyLength[index], 'number'),
    cell(lib.bodyOffset[index], 'number'), cell(lib.shortTexts[index], 'text'),
    cell(lib.longTexts[index], 'text'), check, buttons);
  return tr;
}

function openEntry(index, other) {
  const lib = table.lib;
  ++entryPane.generation;
  const panes = [];
  if (index >= 0) {
    panes.push(entryPane(lib, index, { files: lib.files?.unpacked,
      other: other && other.index >= 0 ? { lib: other.lib, index: other.index } : null,
      title: other ? `A, ${lib.name}: entry ${lib.numbers[index]} (${lib.names[index]})` : undefined }));
  }
  if (other && other.index >= 0) {
    const o = other.lib;
    panes.push(entryPane(o, other.index, { files: o.files?.unpacked,
      other: index >= 0 ? { lib, index } : null,
      title: `B, ${o.name}: entry ${o.numbers[other.index]} (${o.names[other.index]})` }));
  }
  $('entry-panes').replaceChildren(...panes);
  // A pair opens under the comparison it was chosen from, an entry under
  // the table.
  (other ? $('compare-view') : $('table-box')).after($('entry-view'));
  const name = index >= 0 ? lib.names[index] : other.lib.names[other.index];
  $('entry-heading').textContent = !other ? `Entry ${lib.numbers[index]}: ${name}`
    : index >= 0 && other.index >= 0 ? `${name} in both libraries`
      : `${name}, only in ${index >= 0 ? 'A' : 'B'}`;
  $('entry-view').hidden = false;
  $('entry-heading').focus();
  $('entry-view').scrollIntoView({ block: 'start' });
}

// Each library's verdict beside the comparison, once it has come.
function showCompareVerdicts() {
  const list = $('compare-verdicts');
  list.replaceChildren(...[libs.a, libs.b].map((lib) => {
    const item = element('li', {}, `${lib.label}: ${lib.test ? verdictText(lib) : `${lib.name}: checking`}`);
    if (!lib.test) return item;
    item.className = lib.test.status === 0 ? 'ok' : 'bad';
    // The first library's problems are listed under its verdict above.
    if (lib.slot === 'b' && lib.problems.length) {
      const problems = element('ul');
      problems.append(...lib.problems.map((line) => element('li', {}, line)));
      item.append(problems);
    }
    return item;
  }));
}

function showComparison() {
  const view = $('compare-view');
  const a = libs.a;
  const b = libs.b;
  view.hidden = !b;
  if (!b) return;
  const rows = compareLibraries(a, b);
  $('compare-heading').textContent = `A: ${a.name} and B: ${b.name}`;
  showCompareVerdicts();
  const counts = {};
  for (const row of rows) {
    const kind = row.status.startsWith('only') ? row.status : row.status === 'identical' ? 'identical' : 'different';
    counts[kind] = (counts[kind] ?? 0) + 1;
  }
  $('compare-summary').textContent = [`only in A: ${counts['only in A'] ?? 0}`,
    `only in B: ${counts['only in B'] ?? 0}`, `same name, different bytes: ${counts.different ?? 0}`,
    `identical: ${counts.identical ?? 0}`].join('; ');
  const body = $('compare-table').tBodies[0];
  body.replaceChildren(...rows.map((row) => {
    const tr = element('tr');
    tr.dataset.status = row.status;
    tr.append(element('td', { className: 'text' }, row.name),
      element('td', { className: 'number' }, row.a >= 0 ? String(a.numbers[row.a]) : ''),
      element('td', { className: 'number' }, row.b >= 0 ? String(b.numbers[row.b]) : ''),
      element('td', { className: `status ${row.status === 'identical' ? 'ok' : 'bad'}` }, row.status));
    const cell = element('td');
    const button = element('button', { type: 'button' }, 'Open');
    button.setAttribute('aria-label', `Open ${row.name} (${row.status})`);
    button.addEventListener('click', () => openEntry(row.a, { lib: b, index: row.b }));
    cell.append(button);
    tr.append(cell);
    return tr;
  }));
}
