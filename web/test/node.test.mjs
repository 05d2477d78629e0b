// The npm package: its tarball installed into a temporary prefix, and the
// `drvlib` command it gives run beside the Linux build, each in a fresh
// directory with the same files: standard output, standard error, every
// file written and the exit status equal byte for byte, for every option.
// And the equivalence of the two faces: over generated libraries, what the
// installed command writes is what the Linux build's dialogue writes. And
// the command line's rules on the host's own streams and names: standard
// output, error and input as the shell opened them, names of any bytes,
// the host's errors in the Linux build's words.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import {
  buildDir, damagedLibrary, filesBelow, libraryBytes, linuxDrvlib, manyDrivers,
  notALibrary, randomLibrary, randomSource, run, sample, tempDir,
} from './support.mjs';
import {
  asCreated, driverFileNames, isPlain, plainLibrary, withoutOffsets,
} from './round_trip.mjs';

let nodeDrvlib;
before(() => {
  // web/test.sh installs the tarball once for every runner.
  if (process.env.DRVLIB_NODE_PREFIX) {
    nodeDrvlib = path.join(process.env.DRVLIB_NODE_PREFIX, 'bin', 'drvlib');
    assert.ok(fs.existsSync(nodeDrvlib), 'the package installs a drvlib command');
    return;
  }
  const tarballs = fs.readdirSync(buildDir).filter((name) => /^drvlib-.*\.tgz$/.test(name));
  assert.equal(tarballs.length, 1, `one drvlib-X.Y.Z.tgz in ${buildDir}`);
  const prefix = tempDir('prefix');
  execFileSync('npm', ['install', '-g', '--no-audit', '--no-fund', '--prefix', prefix,
    path.join(buildDir, tarballs[0])], { stdio: ['ignore', 'ignore', 'inherit'] });
  nodeDrvlib = path.join(prefix, 'bin', 'drvlib');
  assert.ok(fs.existsSync(nodeDrvlib), 'the package installs a drvlib command');
});

// Runs both builds with `args` in fresh directories holding `files`
// (name to bytes, or null for a directory) and compares everything.
function compare(args, files = {}, input = '') {
  const results = [];
  for (const command of [[linuxDrvlib], [nodeDrvlib]]) {
    const dir = tempDir('case');
    for (const [name, bytes] of Object.entries(files)) {
      if (bytes === null) fs.mkdirSync(path.join(dir, name), { recursive: true });
      else fs.writeFileSync(path.join(dir, name), bytes);
    }
    const result = run(command, args, dir, input);
    result.files = filesBelow(dir);
    fs.rmSync(dir, { recursive: true, force: true });
    results.push(result);
  }
  const [linux, node] = results;
  const shown = `drvlib ${args.join(' ')}`;
  assert.equal(node.status, linux.status, `${shown}: exit status`);
  assert.ok(node.stdout.equals(linux.stdout), `${shown}: standard output\n${node.stdout}\n---\n${linux.stdout}`);
  assert.ok(node.stderr.equals(linux.stderr), `${shown}: standard error\n${node.stderr}\n---\n${linux.stderr}`);
  assert.deepEqual(node.files, linux.files, `${shown}: files written`);
  return linux;
}

// A name as its bytes: the tests spell names as latin1 strings, one
// character for each byte.
const bytesOf = (name) => Buffer.from(name, 'latin1');

// Every entry below `root` by the bytes of its name (a latin1 string), to
// its bytes, '<dir>' or '<link>'.
function entriesBelow(root, prefix = '', found = new Map()) {
  for (const entry of fs.readdirSync(root, { encoding: 'buffer' })) {
    const full = Buffer.concat([root, Buffer.from('/'), entry]);
    const name = prefix + entry.toString('latin1');
    const info = fs.lstatSync(full);
    if (info.isSymbolicLink()) {
      found.set(name, '<link>');
    } else if (info.isDirectory()) {
      found.set(name, '<dir>');
      entriesBelow(full, `${name}/`, found);
    } else {
      found.set(name, fs.readFileSync(full));
    }
  }
  return new Map([...found].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

// Runs `script` under bash with "$0" the build, in a fresh directory
// holding `files` (names as bytes), and compares both builds as compare()
// does; gives the Linux build's result.
function compareShell(script, files = {}) {
  const results = [];
  for (const drvlib of [linuxDrvlib, nodeDrvlib]) {
    const dir = bytesOf(tempDir('shell'));
    for (const [name, bytes] of Object.entries(files)) {
      const full = Buffer.concat([dir, Buffer.from('/'), bytesOf(name)]);
      if (bytes === null) fs.mkdirSync(full, { recursive: true });
      else fs.writeFileSync(full, bytes);
    }
    const result = run(['bash', '-c', script, drvlib], [], dir.toString('latin1'));
    result.files = entriesBelow(dir);
    fs.rmSync(dir.toString('latin1'), { recursive: true, force: true });
    results.push(result);
  }
  const [linux, node] = results;
  assert.equal(node.status, linux.status, `${script}: exit status`);
  assert.ok(node.stdout.equals(linux.stdout), `${script}: standard output\n${node.stdout}\n---\n${linux.stdout}`);
  assert.ok(node.stderr.equals(linux.stderr), `${script}: standard error\n${node.stderr}\n---\n${linux.stderr}`);
  assert.deepEqual(node.files, linux.files, `${script}: files written`);
  return linux;
}

const libraries = {
  'TTTT.LBR': sample,
  'CUT.LBR': damagedLibrary(),
  'LETTER.TXT': notALibrary,
  'MANY.LBR': manyDrivers(200),
};

describe('the installed npm package', () => {
  test('every option, on good, damaged and foreign files', () => {
    const cases = [
      ['--help'], ['--version'], ['--bogus'], ['-d'], ['-o'],
      ['TTTT.LBR'], ['-l', 'TTTT.LBR'], ['-j', 'TTTT.LBR'], ['-t', 'TTTT.LBR'],
      ['-t', 'CUT.LBR'], ['-t', 'LETTER.TXT'], ['-j', 'CUT.LBR'], ['LETTER.TXT'],
      ['CUT.LBR', 'TTTT.LBR'], ['-t', 'TTTT.LBR', 'CUT.LBR', 'MISSING.LBR'],
      ['-x', 'TTTT.LBR'], ['-x', '-c', '-d', 'out/deep', 'TTTT.LBR'],
      ['-x', '-c', '-v', '-d', 'out', 'MANY.LBR'],
      ['-x', '-n', '-v', '-d', 'kept', 'TTTT.LBR'],
      ['-x', '-c', '-d', 'out', 'CUT.LBR'],
      ['-e', 'E*', '-e', 'h?lj', 'TTTT.LBR'], ['-j', '-e', 'tosh', 'TTTT.LBR'],
      ['-o', 'OUT.LST', '--comma=OUT.DTA', '--debug=OUT.DBG', 'TTTT.LBR'],
      ['--comma=-', '--debug=-', '-q', 'TTTT.LBR'], ['--target=R2XX', 'TTTT.LBR'],
      ['-q', 'TTTT.LBR'], ['-o', 'TTTT.LBR', 'TTTT.LBR'],
      ['-x', '-d', 'file', 'TTTT.LBR'], ['-o', 'nodir/OUT.LST', 'TTTT.LBR'],
      ['MISSING.LBR'], ['-j', 'out'], ['--', '-x'],
      ['-o', 'kept/EPSON.DVR', '-x', '-c', '-d', 'kept', 'TTTT.LBR'],
      ['-o', '\x1b[1mL', '--comma=\x1b[1mL', 'TTTT.LBR'], ['-e', '\x1b[', 'TTTT.LBR'],
    ];
    const files = { ...libraries, kept: null, 'kept/EPSON.DVR': Buffer.from('old'), file: Buffer.from('x') };
    for (const args of cases) compare(args, files);
  });

  test('the standard streams the shell opened: never a library, never another output', () => {
    const files = { 'TTTT.LBR': sample, 'CUT.LBR': damagedLibrary(), kept: null };
    const cases = [
      // Refused before anything is written: the library stays whole.
      ['"$0" -l TTTT.LBR 1<> TTTT.LBR', 2],
      ['"$0" -j TTTT.LBR >> TTTT.LBR', 2],
      ['"$0" -t CUT.LBR 2>> CUT.LBR', 2],
      ['"$0" -x -d kept CUT.LBR TTTT.LBR 2>> TTTT.LBR', 2],
      ['"$0" -o /dev/stdout --comma=- TTTT.LBR > x', 2],
      ['"$0" -l - < TTTT.LBR 1<> TTTT.LBR', 2],
      // Standard error that is a file is an output too.
      ['"$0" -o X nothere.lbr TTTT.LBR 2> X', 2],
      // Standard input is '-', a pipe or the file itself.
      ['cat TTTT.LBR | "$0" -l -', 0],
      ['cat CUT.LBR | "$0" -t - TTTT.LBR', 1],
      ['"$0" -x -c -d kept - < TTTT.LBR', 0],
    ];
    for (const [script, status] of cases) {
      assert.equal(compareShell(script, files).status, status, script);
    }
  });

  test('names of any bytes reach their own file, and no other', () => {
    // Where a name that is not UTF-8 is read as one, the replacement
    // characters (U+FFFD, bytes EF BF BD) name another file.
    const replaced = '\xef\xbf\xbd\xef\xbf\xbd.LBR';
    const files = {
      'TTTT.LBR': sample, '\xff\xfe.LBR': sample, [replaced]: damagedLibrary(),
      out: null, 'out/\xe9\xff': Buffer.from('kept'),
    };
    const cases = [
      ["\"$0\" -t $'\\xff\\xfe.LBR'", 0],
      ["\"$0\" -t $'\\xfe\\xff.LBR'", 1],
      ["\"$0\" -x -d $'o\\xff' TTTT.LBR", 0],
      ["\"$0\" -x -c -v -d out $'\\xff\\xfe.LBR'", 0],
      ["\"$0\" -o $'\\xff.LST' --comma=$'o\\xff/\\xfe.DTA' TTTT.LBR", 1],
      ["\"$0\" -o $'\\xff.LST' --debug=$'\\xfe.DBG' - < $'\\xff\\xfe.LBR'", 0],
    ];
    for (const [script, status] of cases) {
      assert.equal(compareShell(script, files).status, status, script);
    }
    // '..' after a symbolic link is the parent of what the link names.
    const linked = { real: null, 'real/sub': null, 'real/TTTT.LBR': sample, 'TTTT.LBR': notALibrary };
    const script = 'ln -s real/sub lnk; "$0" -x -c -d lnk/../new lnk/../TTTT.LBR';
    const written = compareShell(script, linked).files;
    assert.ok(written.has('real/new/EPSON.DVR') && !written.has('new'), script);
  });

  test('where the kernel keeps no bytes of the arguments, a name that is not UTF-8 is refused', (t) => {
    // /proc hidden in a mount namespace of its own (as root).
    const hide = ['unshare', '-m', '--propagation', 'private', 'bash', '-c'];
    if (spawnSync(hide[0], [...hide.slice(1), 'mount -t tmpfs none /proc']).status !== 0) {
      t.skip('needs unshare -m');
      return;
    }
    const dir = tempDir('noproc');
    fs.writeFileSync(path.join(dir, 'TTTT.LBR'), sample);
    const script = `mount -t tmpfs none /proc && "$0" -x -d $'o\\xff' TTTT.LBR; echo "status $?"`;
    const refused = run([...hide, script, nodeDrvlib], [], dir);
    const left = fs.readdirSync(dir);
    fs.rmSync(dir, { recursive: true, force: true });
    assert.equal(refused.stdout.toString(), 'status 2\n');
    assert.equal(refused.stderr.toString(), 'drvlib: argument 3 (o?): its bytes are not UTF-8, ' +
      'and Node gives drvlib other ones on this system; nothing done\n');
    assert.deepEqual(left, ['TTTT.LBR']);
  });

  test("the host's errors in the Linux build's words", () => {
    const files = { 'TTTT.LBR': sample, file: Buffer.from('x'), dir: null };
    const cases = [
      [`"$0" -x -d d/${'a'.repeat(300)} TTTT.LBR`, 2],
      [`"$0" -o ${'o'.repeat(300)}.LST TTTT.LBR`, 2],
      ['ln -s LOOP LOOP; "$0" -t LOOP TTTT.LBR', 1],
      ['ln -s LOOP LOOP; "$0" -x -d LOOP/x TTTT.LBR', 1],
      ['"$0" -t dir', 1],
      ['"$0" -o file/OUT.LST TTTT.LBR', 1],
      ['"$0" -x -d file/x TTTT.LBR', 1],
      ['"$0" -j TTTT.LBR > /dev/full', 1],
    ];
    for (const [script, status] of cases) {
      assert.equal(compareShell(script, files).status, status, script);
    }
  });

  test('a dangling link is the file it would create: two outputs of one file are refused', () => {
    for (const command of [[linuxDrvlib], [nodeDrvlib]]) {
      const dir = tempDir('link');
      fs.writeFileSync(path.join(dir, 'L'), sample);
      fs.mkdirSync(path.join(dir, 'sub'));
      fs.symlinkSync('NEWF', path.join(dir, 'DG'));
      fs.symlinkSync('../sub/NEWF', path.join(dir, 'sub', 'HOP'));
      fs.symlinkSync('sub/HOP', path.join(dir, 'CHAIN'));
      for (const [args, line] of [
        [['-o', 'DG', '--comma=NEWF', 'L'], 'DG: is also the comma-delimited listing (NEWF)'],
        [['-q', '--debug=CHAIN', '--comma=sub/NEWF', 'L'], 'sub/NEWF: is also the debug listing (CHAIN)'],
      ]) {
        const result = run(command, args, dir);
        const shown = `${command[0]} ${args.join(' ')}`;
        assert.equal(result.status, 2, shown);
        assert.equal(result.stderr.toString(), `drvlib: ${line}\n`, shown);
        assert.ok(!fs.existsSync(path.join(dir, 'NEWF')), shown);
        assert.ok(!fs.existsSync(path.join(dir, 'sub', 'NEWF')), shown);
      }
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('without arguments: one line saying the dialogue needs a native build, status 2', () => {
    const dir = tempDir('bare');
    const result = run([nodeDrvlib], [], dir, 'r200\ntttt\n');
    fs.rmSync(dir, { recursive: true, force: true });
    assert.equal(result.status, 2);
    assert.equal(result.stdout.length, 0);
    const lines = result.stderr.toString().split('\n');
    assert.equal(lines.length, 2);
    assert.match(lines[0], /^drvlib: .*native build/);
  });


  test('the glue starts from the code V8 kept for it when the package was built', () => {
    // The Node that built the package takes its cache; a cache it refused
    // (another wrapper text, a glue changed after it) would cost every
    // start the glue's compilation again, with no other sign.
    const dir = tempDir('cache');
    const probe = path.join(dir, 'probe.cjs');
    const seen = path.join(dir, 'seen');
    fs.writeFileSync(probe, `const vm = require('vm'); let glue = null;
vm.Script = class extends vm.Script { constructor(...rest) { super(...rest); glue = this; } };
process.on('exit', () => require('fs').writeFileSync(${JSON.stringify(seen)},
  glue ? String(glue.cachedDataRejected) : 'none'));\n`);
    fs.writeFileSync(path.join(dir, 'TTTT.LBR'), sample);
    const result = run([process.execPath, '-r', probe, nodeDrvlib], ['-j', 'TTTT.LBR'], dir);
    const rejected = fs.readFileSync(seen, 'utf8');
    fs.rmSync(dir, { recursive: true, force: true });
    assert.equal(result.status, 0, result.stderr.toString());
    assert.equal(rejected, 'false');
  });
  test('generated libraries: the installed command writes what the dialogue writes', () => {
    const pick = randomSource(20261224);
    const args = ['-x', '-c', '-d', 'r200', '--target=r200', '-o', 'REP.LST',
      '--comma=REP.DTA', '--debug=REP.DBG', 'TTTT.LBR'];
    for (let round = 0; round < 60; ++round) {
      const files = { 'TTTT.LBR': randomLibrary(pick), r200: null };
      const linux = compare(args, files);
      // The dialogue's files are the command line's for a library that -t
      // passes; one it fails unpacks with status 1.
      const checkDir = tempDir('check');
      fs.writeFileSync(path.join(checkDir, 'TTTT.LBR'), files['TTTT.LBR']);
      const tested = run([linuxDrvlib], ['-t', '-q', 'TTTT.LBR'], checkDir);
      fs.rmSync(checkDir, { recursive: true, force: true });
      if (tested.status !== 0) {
        assert.equal(linux.status, 1, `round ${round}: a library -t fails`);
        continue;
      }
      const dir = tempDir('dialogue');
      fs.mkdirSync(path.join(dir, 'r200'));
      fs.writeFileSync(path.join(dir, 'TTTT.LBR'), files['TTTT.LBR']);
      const asked = run([linuxDrvlib], [], dir, 'r200\ntttt\nrep\ny\ny\ny\ny\n');
      const written = filesBelow(dir);
      fs.rmSync(dir, { recursive: true, force: true });
      assert.deepEqual(linux.files, written, `round ${round}: the dialogue's files`);
      assert.equal(asked.status, linux.status, `round ${round}: exit status`);
    }
  });

  test('a pipe whose reader waits gets every byte, and a closed one ends the run quietly', () => {
    const dir = tempDir('pipe');
    fs.writeFileSync(path.join(dir, 'MANY.LBR'), manyDrivers(4000));
    const shell = (command) => run(['sh', '-c', command], [], dir);
    for (const drvlib of [nodeDrvlib, linuxDrvlib]) {
      const slow = shell(`"${drvlib}" -j MANY.LBR | (sleep 1; cat)`);
      const direct = run([linuxDrvlib], ['-j', 'MANY.LBR'], dir);
      assert.ok(slow.stdout.equals(direct.stdout), `${drvlib}: the slow reader's bytes`);
    }
    // A reader gone ends both quietly, with the status a shell shows for
    // SIGPIPE.
    for (const drvlib of [nodeDrvlib, linuxDrvlib]) {
      const closed = run(['bash', '-c',
        `"${drvlib}" -j MANY.LBR | head -c 10 >/dev/null; echo "\${PIPESTATUS[0]}"`], [], dir);
      assert.equal(closed.stderr.toString(), '', `${drvlib}: nothing on standard error`);
      assert.equal(closed.stdout.toString(), '141\n', `${drvlib}: the status of SIGPIPE`);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a break: SIGINT and SIGTERM end the command by the signal, every name whole', async () => {
    const dir = tempDir('break');
    fs.writeFileSync(path.join(dir, 'BIG.LBR'), manyDrivers(32767));
    assert.equal(run([linuxDrvlib], ['-x', '-c', '-d', 'ref', 'BIG.LBR'], dir).status, 0);
    for (const signal of ['SIGINT', 'SIGTERM']) {
      const out = path.join(dir, `out-${signal}`);
      const child = spawn(nodeDrvlib, ['-x', '-c', '-d', out, 'BIG.LBR'], { cwd: dir, stdio: 'ignore' });
      await new Promise((resolve) => setTimeout(resolve, 300));
      child.kill(signal);
      const [code, got] = await new Promise((resolve) => child.on('exit', (...end) => resolve(end)));
      assert.equal(code, null);
      assert.equal(got, signal);
      // Node ends the process between any two calls: the temporary file
      // being written may stay, under its own name; every other name holds
      // its whole file.
      for (const name of fs.existsSync(out) ? fs.readdirSync(out) : []) {
        if (/^\.drvlib-[A-Za-z0-9]{6}\.tmp$/.test(name)) continue;
        assert.ok(fs.readFileSync(path.join(out, name)).equals(fs.readFileSync(path.join(dir, 'ref', name))),
          `${signal}: ${name}`);
      }
    }
    fs.rmSync(dir, { recursive: true, force: true });
  });
});

// A script that runs "$0" with `args`, held for two seconds by strace as
// it enters its first call of one of `calls` (system call numbers
// `numbers` of x86-64, as grep -E alternatives); `action` runs while it is
// held (a bounded wait of 20 s for the moment). Its status is the run's.
function heldAt(calls, numbers, args, action) {
  return `setsid strace -f -o /dev/null -e inject=${calls}:delay_enter=2s:when=1 "$0" ${args} ` +
    '2> errors & tracer=$!; n=0; until run=$(pgrep -P $tracer) && ' +
    `grep -Eq '^(${numbers}) ' /proc/$run/syscall 2>/dev/null || [ $n -ge 2000 ]; ` +
    `do sleep 0.01; n=$((n+1)); done; ${action}; wait $tracer; s=$?; cat errors >&2; rm errors; exit $s`;
}

// pwrite64, pwritev; linkat, renameat2, link, rename.
const writes = ['pwrite64,pwritev', '18|296'];
const placings = ['linkat,renameat2,link,rename', '265|316|86|82'];

describe('the installed npm package beside another program in DIR', () => {
  const traced = () => process.arch === 'x64' &&
    spawnSync('strace', ['-f', '-o', '/dev/null', 'true']).status === 0;

  test('a temporary name swapped for a link is neither followed nor placed', (t) => {
    if (!traced()) return t.skip('needs strace on x86-64');
    const swap = 'for t in out/.drvlib-*.tmp; do ln -s ../outside/secret x && mv -f x "$t"; done';
    for (const drvlib of [linuxDrvlib, nodeDrvlib]) {
      for (const [args, file] of [['-q -x -d out TTTT.LBR', 'EPSON.DVR'],
        ['--create out/NEW.LBR in/EPSON.DVR', 'NEW.LBR']]) {
        const shown = `${drvlib} ${args}`;
        const dir = tempDir('swap');
        for (const sub of ['out', 'outside']) fs.mkdirSync(path.join(dir, sub));
        fs.writeFileSync(path.join(dir, 'TTTT.LBR'), sample);
        assert.equal(run([linuxDrvlib], ['-q', '-x', '-d', 'in', 'TTTT.LBR'], dir).status, 0);
        fs.writeFileSync(path.join(dir, 'out', file), 'old');
        fs.writeFileSync(path.join(dir, 'outside', 'secret'), 'secret', { mode: 0o600 });
        const result = run(['bash', '-c', heldAt(...writes, args, swap), drvlib], [], dir);
        assert.equal(result.status, 1, shown);
        assert.match(result.stderr.toString(), new RegExp(`^drvlib: out/${file.replace('.', '\\.')}: ` +
          'not written: another program replaced its temporary file out/\\.drvlib-[A-Za-z0-9]{6}\\.tmp\\n$'), shown);
        assert.equal(fs.statSync(path.join(dir, 'outside', 'secret')).mode & 0o7777, 0o600, shown);
        assert.equal(fs.readFileSync(path.join(dir, 'outside', 'secret'), 'latin1'), 'secret', shown);
        assert.equal(fs.readFileSync(path.join(dir, 'out', file), 'latin1'), 'old', shown);
        const left = fs.readdirSync(path.join(dir, 'out')).filter((name) => name.startsWith('.drvlib-'));
        assert.equal(left.length, 1, shown);
        assert.ok(fs.lstatSync(path.join(dir, 'out', left[0])).isSymbolicLink(), shown);
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
  });

  test('every temporary name is drawn afresh', (t) => {
    if (!traced()) return t.skip('needs strace on x86-64');
    for (const drvlib of [linuxDrvlib, nodeDrvlib]) {
      const dir = tempDir('names');
      fs.writeFileSync(path.join(dir, 'MANY.LBR'), manyDrivers(200));
      // Files that are there already are written under a temporary name.
      assert.equal(run([linuxDrvlib], ['-q', '-x', '-d', 'out', 'MANY.LBR'], dir).status, 0);
      run(['strace', '-f', '-e', 'trace=openat', '-o', 'trace', drvlib, '-q', '-x', '-d', 'out', 'MANY.LBR'], [], dir);
      const trace = fs.readFileSync(path.join(dir, 'trace'), 'latin1');
      const names = [...trace.matchAll(/\.drvlib-([A-Za-z0-9]{6})\.tmp"/g)].map((found) => found[1]);
      fs.rmSync(dir, { recursive: true, force: true });
      assert.equal(names.length, 200, drvlib);
      assert.equal(new Set(names).size, names.length, drvlib);
      // Names counted on from one another share most of their six
      // letters; random ones four or more about once in a million pairs.
      const alike = names.slice(1).filter((name, i) =>
        [...name].filter((c, k) => c === names[i][k]).length >= 4).length;
      assert.equal(alike, 0, drvlib);
    }
  });

  test('a twin made in another case and a library cut short are reported as on Linux', (t) => {
    if (!traced()) return t.skip('needs strace on x86-64');
    // 40 entries of 30000 bytes, each body its own: more than one read of
    // bodies takes in, so that the later ones are read after the cut.
    const start = 4 + 80 * 40;
    const entries = Array.from({ length: 40 }, (_, i) => ({
      name: `N${i}`, bodyOffset: start + 30000 * i, driverLength: 64 + 30000,
    }));
    const files = { 'TTTT.LBR': sample, 'R.LBR': libraryBytes(entries, Buffer.alloc(40 * 30000, 'n')), out: null };
    const cases = [
      [heldAt(...placings, '-q -x -d out TTTT.LBR', 'echo theirs > out/epson.dvr'), 1],
      [heldAt(...placings, '-q -x -n -d out TTTT.LBR', 'echo theirs > out/epson.dvr'), 1],
      [heldAt(...writes, '-q -x -d out R.LBR', `truncate -s ${start + 36 * 30000 + 15000} R.LBR`), 1],
    ];
    for (const [script, status] of cases) {
      assert.equal(compareShell(script, files).status, status, script);
    }
  });

  test('a FIFO library named as an output is refused, never waited on', () => {
    const script = 'mkfifo F; (cat TTTT.LBR > F) & timeout 20 "$0" -o F F; s=$?; kill $! 2>/dev/null; ' +
      'wait; rm F; exit $s';
    assert.equal(compareShell(script, { 'TTTT.LBR': sample }).status, 2);
  });
});

describe('--create in the installed npm package', () => {
  // For every library -t passes: in the plain layout, -j, -x and --create
  // --from-json give it back byte for byte; in any layout, --create from
  // its driver files gives one that -t passes and that lists, describes
  // and unpacks as the original does, but for what driver files cannot
  // carry.
  test('gives back every sound library', () => {
    const pick = randomSource(33);
    let plain = 0;
    for (let round = 0; round < 30; ++round) {
      const library = round % 2 === 0 ? plainLibrary(pick) : randomLibrary(pick);
      const dir = tempDir('create');
      for (const sub of ['D', 'again', 'kept']) fs.mkdirSync(path.join(dir, sub));
      fs.writeFileSync(path.join(dir, 'TTTT.LBR'), library);
      fs.writeFileSync(path.join(dir, 'kept', 'TTTT.LBR'), asCreated(library));
      const drvlib = (where, args) => run([nodeDrvlib], args, path.join(dir, where));
      if (drvlib('.', ['-t', '-q', 'TTTT.LBR']).status !== 0) {
        fs.rmSync(dir, { recursive: true, force: true });
        continue;
      }
      const context = `round ${round}`;
      fs.writeFileSync(path.join(dir, 'L.json'), drvlib('.', ['-j', 'TTTT.LBR']).stdout);
      assert.equal(drvlib('.', ['-x', '-c', '-d', 'D', 'TTTT.LBR']).status, 0, context);
      if (isPlain(library)) {
        ++plain;
        const made = drvlib('.', ['--create', 'again/N.LBR', '--from-json', 'L.json', 'D']);
        assert.equal(made.status, 0, `${context}: ${made.stderr}`);
        assert.ok(fs.readFileSync(path.join(dir, 'again', 'N.LBR')).equals(library), context);
      }
      const names = driverFileNames(library).map((name) => `D/${name}`);
      if (names.length > 0) {
        const made = drvlib('.', ['--create', 'again/TTTT.LBR', ...names]);
        assert.equal(made.status, 0, `${context}: ${made.stderr}`);
        assert.equal(drvlib('again', ['-t', '-q', 'TTTT.LBR']).status, 0, context);
        assert.equal(drvlib('again', ['-x', '-c', '-d', 'D', 'TTTT.LBR']).status, 0, context);
        assert.deepEqual(filesBelow(path.join(dir, 'again', 'D')),
          filesBelow(path.join(dir, 'D')), context);
        assert.ok(drvlib('again', ['-l', 'TTTT.LBR']).stdout
          .equals(drvlib('kept', ['-l', 'TTTT.LBR']).stdout), context);
        assert.equal(withoutOffsets(drvlib('again', ['-j', 'TTTT.LBR']).stdout),
          withoutOffsets(drvlib('kept', ['-j', 'TTTT.LBR']).stdout), context);
      }
      fs.rmSync(dir, { recursive: true, force: true });
    }
    assert.ok(plain > 6, `plain libraries met: ${plain}`);
  });
});
