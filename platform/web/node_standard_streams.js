// Standard input, output and error of a program built for Node.js, as the
// process's own descriptors, byte for byte: emscripten's console streams
// decode text line by line, and its reading of standard input needs a
// module that its loader has not yet required.
var nodeStandardStreams = (function () {
  var fs = require('fs');
  var input = null;
  var inputAt = 0;
  var pending = { 1: [], 2: [] };
  function flush(fd) {
    if (pending[fd].length) {
      fs.writeSync(fd, Buffer.from(pending[fd]));
      pending[fd] = [];
    }
  }
  function writer(fd) {
    return function (byte) {
      pending[fd].push(byte);
      if (byte === 10 || pending[fd].length >= 65536) flush(fd);
    };
  }
  process.on('exit', function () {
    flush(1);
    flush(2);
  });
  return {
    read: function () {
      if (input === null) {
        try {
          input = fs.readFileSync(0);
        } catch (e) {
          input = Buffer.alloc(0);
        }
      }
      return inputAt < input.length ? input[inputAt++] : null;
    },
    out: writer(1),
    err: writer(2),
  };
})();
Module['stdin'] = nodeStandardStreams.read;
Module['stdout'] = nodeStandardStreams.out;
Module['stderr'] = nodeStandardStreams.err;
