// Loaded before the npm package's command by web/assemble.mjs (node -r):
// once the run is over, writes the code V8 holds for the glue, the
// functions the run called included, to DRVLIB_GLUE_CACHE, which the
// command hands back to V8 at its next start (bin/drvlib.js).
'use strict';
const fs = require('fs');
const vm = require('vm');

let glue = null;
vm.Script = class extends vm.Script {
  constructor(...rest) {
    super(...rest);
    glue = this;
  }
};
process.on('exit', () => {
  if (!glue) throw new Error('web/glue_cache.cjs: the command compiled no glue');
  fs.writeFileSync(process.env.DRVLIB_GLUE_CACHE, glue.createCachedData());
});
