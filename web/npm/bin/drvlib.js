#!/usr/bin/env node
// drvlib's command line under Node: the WebAssembly build reads and writes
// the host's own paths and ends with the program's exit status.
//
// The glue is compiled as Node compiles a module, inside the same wrapper,
// with V8's code for it from lib/drvlib.js.cache where the package has one:
// the code that web/assemble.mjs kept after a run of this Node's V8, which
// spares a run compiling the glue and the functions it calls. V8 takes the
// cache only for the same text, V8 and flags, and otherwise compiles the
// glue itself: the run is the same either way.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const lib = path.join(__dirname, '..', 'lib');
const glue = path.join(lib, 'drvlib.js');
let cachedData;
try {
  cachedData = fs.readFileSync(glue + '.cache');
} catch (error) {
  cachedData = undefined;
}
const script = new vm.Script(
  '(function (exports, require, module, __filename, __dirname) {' +
    fs.readFileSync(glue, 'utf8') + '\n})',
  { filename: glue, cachedData });
script.runInThisContext()(module.exports, require, module, glue, lib);
