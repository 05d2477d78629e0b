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

// The file-system objects keep the calls that some call of the host's can
// reach, and none of the rest (preloading, mounting, the file helpers of
// the in-memory tree, NODEFS's own mounted tree): Node reads every line of
// the glue before it runs any, and these were two fifths of it. Reached
// are the calls named by the module's system calls, by the host's layer
// (NODERAWFS) and by the start of each object, the ones
// web/node/host_bytes.js and the runtime's start and end name, and, in
// turn, those that each kept call names. The host's layer replaces FS's
// own call of each name it has when the module starts, so FS.NAME there
// reaches the host's; only the copy it keeps of the old calls (VFS.NAME)
// reaches FS's own.
(function keepReachedFileCalls() {
  const library = LibraryManager.library;
  const host = library.$NODERAWFS;
  const sources = [library.$NODERAWFS__postset, library.$NODEFS__postset];
  for (const [name, value] of Object.entries(library)) {
    if (!/^(__syscall_|fd_|\$SYSCALLS$|\$NODERAWFS$|\$PATH_FS$)/.test(name)) continue;
    if (typeof value === 'function') sources.push(String(value));
    else if (value && typeof value === 'object') {
      for (const member of Object.values(value)) {
        if (typeof member === 'function') sources.push(String(member));
      }
    }
  }
  const objects = { FS: library.$FS, NODEFS: library.$NODEFS };
  const kept = { FS: new Set(), NODEFS: new Set() };
  // The runtime's start and end, and the calls web/node/host_bytes.js
  // wraps (its hooks run before main, on whichever call FS holds then).
  const waiting = [['FS', 'init'], ['FS', 'quit'], ['FS', 'ensureErrnoError'],
    ['FS', 'getStream'], ['FS', 'cwd'], ['FS', 'createStandardStreams'],
    ['FS', 'open']].filter(([, name]) => !(name in host));
  // A call, or a table of calls (NODEFS's node_ops): kept only if reached.
  const isCalls = (value) => typeof value === 'function' ||
    (value !== null && typeof value === 'object' && Object.keys(value).length > 0 &&
     Object.values(value).every((member) => typeof member === 'function'));
  const reach = (text) => {
    const named = /\b(V?FS|NODEFS)(?:\.(\w+)|\[["'](\w+)["']\])/g;
    for (const [, object, dotted, quoted] of String(text).matchAll(named)) {
      const name = dotted || quoted;
      if (object === 'FS' && name in host) continue;
      waiting.push([object === 'VFS' ? 'FS' : object, name]);
    }
  };
  sources.forEach(reach);
  while (waiting.length) {
    const [object, name] = waiting.pop();
    const value = objects[object][name];
    if (kept[object].has(name) || !isCalls(value)) continue;
    kept[object].add(name);
    if (typeof value === 'function') reach(value);
    else Object.values(value).forEach(reach);
  }
  for (const object of ['FS', 'NODEFS']) {
    const pruned = {};
    for (const [name, value] of Object.entries(objects[object])) {
      if (!isCalls(value) || kept[object].has(name)) pruned[name] = value;
    }
    library['$' + object] = pruned;
  }
})();
