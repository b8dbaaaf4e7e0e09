// Local peers for the web-socket tests: ws servers (plain, TLS, TLS with an untrusted
// certificate, TLS with a certificate for another name), a socket.io server that admits engine.io 3 clients, and a raw TCP server that
// answers the opening handshake wrongly, sends frames a server must not send, or floods the client.
// Prints the ws port, a line "ports {...}" with every port, then one "event ..." line per thing a
// test may wait for. Ends on SIGTERM, or when the process that started it is gone.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const crypto = require('crypto');
const { WebSocketServer } = require('ws');
const { Server: SocketIoServer } = require('socket.io');

function arg(name) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : undefined;
}

function event(...words) {
  process.stdout.write('event ' + words.join(' ') + '\n');
}

function pattern(length, binary) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = binary ? i % 251 : 97 + (i % 26);
  return binary ? bytes : bytes.toString('latin1');
}

// Echoes every message with its own type. Texts starting with "!" are commands instead.
function serveWs(ws, request) {
  const url = new URL(request.url, 'http://localhost');
  const id = url.searchParams.get('id') || '-';
  event(id, 'open', url.pathname, 'origin=' + (request.headers.origin || ''),
        'agent=' + (request.headers['user-agent'] || '').length);
  ws.on('pong', (data) => event(id, 'pong', data.length, data.toString('hex')));
  ws.on('ping', (data) => event(id, 'ping', data.length));
  ws.on('close', (code) => event(id, 'close', code));
  ws.on('message', (data, isBinary) => {
    const text = isBinary ? '' : data.toString();
    if (!text.startsWith('!')) {
      event(id, isBinary ? 'binary' : 'text', data.length);
      ws.send(data, { binary: isBinary });
      return;
    }
    const [command, value] = text.slice(1).split(' ');
    if (command === 'text') ws.send(pattern(Number(value), false));
    else if (command === 'binary') ws.send(pattern(Number(value), true));
    else if (command === 'ping') ws.ping(value === undefined ? Buffer.alloc(0) : Buffer.from(value));
    else if (command === 'close') ws.close(1000, 'bye');
    else if (command === 'fragments') {
      ws.send('Hello, ', { fin: false });
      ws.ping('in-between');
      ws.send('fragmented ', { fin: false });
      ws.send('world', { fin: true });
      ws.send(Buffer.from([1, 2, 3]), { binary: true, fin: false });
      ws.send(Buffer.from([4, 5]), { binary: true, fin: true });
    } else if (command === 'stream') {
      // A stream for throughput figures: count messages of size bytes, then the text "done".
      const [, count, size, kind] = text.split(' ');
      streamTo(ws, Number(count), Number(size), kind === 'binary');
    }
  });
}

function streamTo(ws, count, size, binary) {
  const message = pattern(size, binary);
  let sent = 0;
  function more() {
    while (sent < count) {
      ws.send(message, { binary });
      sent++;
      if (ws.bufferedAmount > 4 * 1024 * 1024) {
        setImmediate(more);
        return;
      }
    }
    ws.send('done');
  }
  more();
}

// Raw scenarios, chosen by the request path.
function acceptFor(key) {
  return crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
}

function serverFrame(opcode, payload, options = {}) {
  const data = Buffer.from(payload);
  const head = [(options.fin === false ? 0 : 0x80) | opcode];
  const mask = options.masked ? 0x80 : 0;
  if (data.length < 126) head.push(mask | data.length);
  else if (data.length < 65536) head.push(mask | 126, data.length >> 8, data.length & 0xff);
  else head.push(mask | 127, 0, 0, 0, 0, (data.length >>> 24) & 0xff, (data.length >> 16) & 0xff,
                 (data.length >> 8) & 0xff, data.length & 0xff);
  if (!options.masked) return Buffer.concat([Buffer.from(head), data]);
  const key = Buffer.from([1, 2, 3, 4]);
  const masked = Buffer.from(data.map((b, i) => b ^ key[i % 4]));
  return Buffer.concat([Buffer.from(head), key, masked]);
}

function serveRaw(socket) {
  let request = Buffer.alloc(0);
  let upgraded = false;
  let frames = Buffer.alloc(0);
  let id = '-';
  let onText = null;  // what a scenario sends once the client sent a text
  socket.on('error', () => {});
  socket.on('data', (chunk) => {
    if (upgraded) {
      frames = Buffer.concat([frames, chunk]);
      frames = readClientFrames(frames, (opcode, payload) => {
        event(id, 'raw-frame', opcode, payload.length);
        if (opcode === 8) socket.end();
        if (opcode === 1 && onText) socket.write(onText);
      });
      return;
    }
    request = Buffer.concat([request, chunk]);
    const end = request.indexOf('\r\n\r\n');
    if (end < 0) return;
    const head = request.slice(0, end).toString();
    const rest = request.slice(end + 4);
    const [, target] = head.split('\r\n')[0].split(' ');
    const url = new URL(target, 'http://localhost');
    id = url.searchParams.get('id') || '-';
    event(id, 'raw-request', JSON.stringify(head));
    const key = (/sec-websocket-key:\s*(\S+)/i.exec(head) || [])[1] || '';
    const ok = 'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n';
    const scenario = url.pathname.slice(1);
    upgraded = true;
    frames = rest;
    if (scenario === 'status404') socket.write('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
    else if (scenario === 'badaccept') socket.write(ok + 'Sec-WebSocket-Accept: d3JvbmcgYWNjZXB0IGtleQ==\r\n\r\n');
    else if (scenario === 'hangup') socket.destroy();
    else if (scenario === 'noaccept') socket.write(Buffer.concat([Buffer.from(ok + '\r\n'), serverFrame(1, 'no accept')]));
    else if (scenario === 'endlesshandshake') flood(socket, id, Buffer.from(ok + 'X-Filler: '));
    else if (scenario === 'hugeframe') {
      // A binary frame that claims 2^62 bytes.
      const head = Buffer.from([0x82, 127, 0x40, 0, 0, 0, 0, 0, 0, 0]);
      flood(socket, id, Buffer.concat([Buffer.from(ok + 'Sec-WebSocket-Accept: ' + acceptFor(key) + '\r\n\r\n'), head]));
    }
    else {
      const reply = Buffer.from(ok + 'Sec-WebSocket-Accept: ' + acceptFor(key) + '\r\n\r\n');
      let after = {
        masked: () => serverFrame(1, 'masked', { masked: true }),
        bigcontrol: () => serverFrame(9, Buffer.alloc(126)),
        reserved: () => serverFrame(3, 'x'),
        orphan: () => serverFrame(0, 'continued'),
        pingempty: () => Buffer.concat([serverFrame(9, ''), serverFrame(1, 'after ping')]),
        closeframe: () => serverFrame(8, Buffer.from([0x03, 0xe8])),
        // 1000 messages in one write: texts "m<i>", every third a binary <i & 255, i >> 8>, the
        // 500th a binary larger than a read buffer; then a close frame.
        burst: () => Buffer.concat([...Array.from({ length: 1000 }, (_, i) => {
          if (i === 500) return serverFrame(2, pattern(70000, true));
          return i % 3 === 2 ? serverFrame(2, Buffer.from([i & 0xff, i >> 8])) : serverFrame(1, 'm' + i);
        }), serverFrame(8, Buffer.from([0x03, 0xe8]))]),
      }[scenario];
      // A whole message, then a message of which the rest comes only once the client sent a text.
      const second = serverFrame(1, 'second');
      if (scenario === 'stall') {
        after = () => Buffer.concat([serverFrame(1, 'first'), second.slice(0, 4)]);
        onText = second.slice(4);
      } else if (scenario === 'stallfragment') {
        after = () => Buffer.concat([serverFrame(1, 'first'), serverFrame(1, 'sec', { fin: false })]);
        onText = serverFrame(0, 'ond');
      }
      socket.write(after ? Buffer.concat([reply, after()]) : reply);
      if (scenario === 'stream') rawStream(socket, url.searchParams);
      if (scenario === 'dropafter') setTimeout(() => socket.destroy(), 100);
    }
  });
}

// Writes start, then filler for as long as the client reads (up to 64 MiB), and reports how much
// went out once the client stopped it: "<id> flood-end <bytes> closed|complete".
function flood(socket, id, start) {
  const limit = 64 * 1024 * 1024;
  const filler = Buffer.alloc(64 * 1024, 'a');
  let written = start.length;
  let ended = false;
  const end = (how) => {
    if (ended) return;
    ended = true;
    event(id, 'flood-end', written, how);
    socket.destroy();
  };
  // The client's FIN, or its reset, ends the flood; what is still queued will never be read.
  socket.on('end', () => end('closed'));
  socket.on('close', () => end('closed'));
  socket.write(start);
  function pump() {
    while (!ended && !socket.destroyed) {
      if (written >= limit) {
        end('complete');
        return;
      }
      written += filler.length;
      if (!socket.write(filler)) {
        socket.once('drain', pump);
        return;
      }
    }
  }
  pump();
}

// A stream for throughput figures without the server as the bottleneck: count frames of size
// bytes written about a MiB at a time, then the text "done".
function rawStream(socket, params) {
  const count = Number(params.get('count'));
  const binary = params.get('kind') === 'binary';
  const frame = serverFrame(binary ? 2 : 1, pattern(Number(params.get('size')), binary));
  const batch = Math.max(1, Math.floor((1 << 20) / frame.length));
  const chunk = Buffer.concat(Array(batch).fill(frame));
  let sent = 0;
  function pump() {
    while (sent < count) {
      const n = Math.min(batch, count - sent);
      sent += n;
      if (!socket.write(n === batch ? chunk : Buffer.concat(Array(n).fill(frame)))) {
        socket.once('drain', pump);
        return;
      }
    }
    socket.write(serverFrame(1, 'done'));
  }
  pump();
}

function readClientFrames(buffer, onFrame) {
  for (;;) {
    if (buffer.length < 2) return buffer;
    let length = buffer[1] & 0x7f;
    let at = 2;
    if (length === 126) {
      if (buffer.length < 4) return buffer;
      length = buffer.readUInt16BE(2);
      at = 4;
    } else if (length === 127) {
      if (buffer.length < 10) return buffer;
      length = Number(buffer.readBigUInt64BE(2));
      at = 10;
    }
    const masked = (buffer[1] & 0x80) !== 0;
    const total = at + (masked ? 4 : 0) + length;
    if (buffer.length < total) return buffer;
    const key = masked ? buffer.slice(at, at + 4) : Buffer.alloc(4);
    const payload = Buffer.from(buffer.slice(total - length, total).map((b, i) => b ^ key[i % 4]));
    onFrame(buffer[0] & 0x0f, payload);
    buffer = buffer.slice(total);
  }
}

// A plain HTTP request gets 100 000 bytes, for tests of the stream underneath.
function serveHttp(request, response) {
  response.end(pattern(100000, false));
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

async function main() {
  const ports = {};
  const plain = http.createServer(serveHttp);
  new WebSocketServer({ server: plain }).on('connection', serveWs);
  ports.ws = await listen(plain);

  if (arg('cert')) {
    const secure = https.createServer({ cert: fs.readFileSync(arg('cert')), key: fs.readFileSync(arg('key')) },
                                      serveHttp);
    new WebSocketServer({ server: secure }).on('connection', serveWs);
    ports.wss = await listen(secure);
    const untrusted = https.createServer({
      cert: fs.readFileSync(arg('other-cert')),
      key: fs.readFileSync(arg('other-key')),
    });
    new WebSocketServer({ server: untrusted }).on('connection', serveWs);
    ports.untrusted = await listen(untrusted);
    const wrongName = https.createServer({
      cert: fs.readFileSync(arg('wrong-name-cert')),
      key: fs.readFileSync(arg('wrong-name-key')),
    });
    new WebSocketServer({ server: wrongName }).on('connection', serveWs);
    ports.wrongname = await listen(wrongName);
  }

  ports.raw = await listen(net.createServer(serveRaw));

  const ioHttp = http.createServer();
  const io = new SocketIoServer(ioHttp, { allowEIO3: true, transports: ['websocket'] });
  io.on('connection', (socket) => {
    event('io', 'connection');
    socket.on('want-binary', () => socket.emit('bin', { kind: 'attachment' }, Buffer.from([0x00, 0x7f, 0xff])));
    socket.on('hello', (value) => socket.emit('hello-back', value));
  });
  ports.io = await listen(ioHttp);

  process.stdout.write(ports.ws + '\nports ' + JSON.stringify(ports) + '\n');
}

const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) process.exit(0);
}, 500).unref();
main();
