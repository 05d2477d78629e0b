// Node's command: the module's start made no dearer than the run needs.
// The module makes its random device while it sets up its file system,
// and Node's source of random bytes loads its cryptography layer, which
// costs a good part of the whole start of a listing that never reads one.
// The device is made when the program first reads it (the random start of
// the temporary names), from the same source.
{
  const makeRandomDevice = getRandomDevice;
  getRandomDevice = function () {
    let device = null;
    return () => {
      if (device === null) device = makeRandomDevice();
      return device();
    };
  };
}
