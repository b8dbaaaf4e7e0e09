// The npm ws client reading a stream from ws_peer.js, for comparison with the terminal's client.
// Usage: node ws_client_bench.js <url of the stream>
// Prints "<messages> <bytes> <seconds>" for the messages before the closing "done".
'use strict';
const path = require('path');
const WebSocket = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'ws'));

const ws = new WebSocket(process.argv[2]);
let messages = 0;
let bytes = 0;
let start;
ws.on('open', () => {
  start = process.hrtime.bigint();
});
ws.on('message', (data, isBinary) => {
  if (!isBinary && data.length === 4 && data.toString() === 'done') {
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    process.stdout.write(`${messages} ${bytes} ${seconds}\n`);
    ws.close();
    return;
  }
  messages++;
  bytes += data.length;
});
