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
