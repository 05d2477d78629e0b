// Node's command: the module's file system is the host's own (each call
// goes to Node's fs), so the in-memory tree that the module otherwise
// builds at its start (/dev with its devices and terminals, /tmp, /home,
// /proc/self/fd) is never looked at: every path, the standard streams
// included, is the host's. The start keeps only what the host's calls
// use, the error type and the table of open files, and the module carries
// neither the in-memory file system nor its terminal layer.
mergeInto(LibraryManager.library, {
  $FS__deps: ['$getRandomDevice', '$PATH', '$PATH_FS', '$asyncLoad',
    '$NODEFS', '$NODERAWFS'],
  $FS__postset: function () {
    addAtInit('if (!Module["noFSInit"] && !FS.init.initialized) FS.init();' +
      'FS.ignorePermissions = false;');
    addAtExit('FS.quit();');
    return 'FS.ensureErrnoError(); FS.nameTable = new Array(4096);';
  },
});

// The file-system object keeps the calls that some call of the host's can
// reach, and none of the rest (preloading, mounting, the file helpers of
// the in-memory tree): Node reads every line of the glue before it runs
// any, and this is a fifth of it. Reached are the calls named by the
// module's system calls and by the host's layer (NODERAWFS, NODEFS), the
// ones web/node/host_bytes.js and the runtime's start and end name, and,
// in turn, those that each kept call names. The host's layer replaces
// FS's own call of each name it has when the module starts, so FS.NAME
// there reaches the host's; only the copy it keeps of the old calls
// (VFS.NAME) reaches FS's own.
(function keepReachedFileCalls() {
  const library = LibraryManager.library;
  const own = library.$FS;
  const host = library.$NODERAWFS;
  const sources = [library.$NODERAWFS__postset];
  for (const [name, value] of Object.entries(library)) {
    if (!/^(__syscall_|fd_|\$SYSCALLS$|\$NODERAWFS$|\$NODEFS$|\$PATH_FS$)/.test(name)) continue;
    if (typeof value === 'function') sources.push(String(value));
    else if (value && typeof value === 'object') {
      for (const member of Object.values(value)) {
        if (typeof member === 'function') sources.push(String(member));
      }
    }
  }
  const kept = new Set();
  const waiting = ['init', 'quit', 'ensureErrnoError', 'getStream'];
  const reach = (text) => {
    for (const [, object, name] of String(text).matchAll(/\b(V?FS)\.(\w+)/g)) {
      if (object === 'FS' && name in host) continue;
      waiting.push(name);
    }
  };
  sources.forEach(reach);
  while (waiting.length) {
    const name = waiting.pop();
    if (kept.has(name) || typeof own[name] !== 'function') continue;
    kept.add(name);
    reach(own[name]);
  }
  const pruned = {};
  for (const [name, value] of Object.entries(own)) {
    if (typeof value !== 'function' || kept.has(name)) pruned[name] = value;
  }
  library.$FS = pruned;
})();
