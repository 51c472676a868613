// The packed assets go into the file system as soon as they arrive rather than once the program
// is compiled: emscripten holds the package's unpacking back to the start of the run, which waits
// for the program, and the sprites' pictures (svg-pictures.js) can be decoded only from the
// files. Only the package puts work in Module.preRun here; the file system is ready for it (as
// at the start of the run, it is not initialised yet, and need not be).
(function () {
  // Writing a file asks whether its bytes are the program's memory, which does not exist yet: an
  // empty stand-in answers no, until the memory replaces it.
  if (!HEAP8) HEAP8 = new Int8Array(0);
  var early = Module['preRun'] || [];
  Module['preRun'] = [];
  (typeof early === 'function' ? [early] : early).forEach(function (f) { f(); });
})();
