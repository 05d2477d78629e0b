#!/usr/bin/env node
// drvlib's command line under Node: the WebAssembly build reads and writes
// the host's own paths and ends with the program's exit status.
'use strict';
require('../lib/drvlib.js');
