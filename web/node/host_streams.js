// Node's command: fstat describes the open file itself. The module's own
// fstat looks its path up again, which for the standard streams names
// nothing (they are the host's descriptors 0, 1 and 2, opened by the shell)
// and for any other file names whatever has the name now. What Node says of
// the descriptor (device, inode, kind) is what the rules need that keep two
// outputs from being one file and standard output from being a library.
mergeInto(LibraryManager.library, {
  __syscall_fstat64__deps: ['$SYSCALLS', '$FS', '$ERRNO_CODES'],
  __syscall_fstat64: function (fd, buf) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.nfd === undefined || stream.stream_ops) {
        return SYSCALLS.doStat(FS.stat, stream.path, buf);
      }
      return SYSCALLS.doStat(function () {
        try {
          return fs.fstatSync(stream.nfd);
        } catch (e) {
          if (e.code) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
          throw e;
        }
      }, stream.path, buf);
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },
});
