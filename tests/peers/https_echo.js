// HTTPS peer for the HTTP client's tests: echoes requests, sets and checks cookies, redirects
// (also with 307 to any address), and sends bodies longer than a client should take.
// Usage: node https_echo.js <cert.pem> <key.pem>; prints its port on the first line, then
// "event endless <bytes>" when a client stops reading an endless body.
'use strict';
const https = require('https');
const fs = require('fs');

const [certFile, keyFile] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    const url = new URL(req.url, 'https://localhost');
    if (url.pathname === '/echo') {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ method: req.method, headers: req.headers, body }));
    } else if (url.pathname === '/set-cookie') {
      res.setHeader('Set-Cookie', 'session=abc123; Path=/');
      res.end('set');
    } else if (url.pathname === '/redirect') {
      res.statusCode = 302;
      res.setHeader('Location', '/echo');
      res.end();
    } else if (url.pathname === '/redirect307') {
      res.statusCode = 307;
      res.setHeader('Location', url.searchParams.get('to'));
      res.end();
    } else if (url.pathname === '/endless') {
      sendEndless(res);
    } else if (url.pathname === '/announced') {
      res.setHeader('Content-Length', url.searchParams.get('bytes'));
      res.write('only this');
    } else if (url.pathname.startsWith('/status/')) {
      res.statusCode = Number(url.pathname.slice(8));
      res.end('status body');
    } else {
      res.statusCode = 404;
      res.end('not found');
    }
  });
});
// Writes 64 KiB chunks for as long as the client reads.
function sendEndless(res) {
  const chunk = Buffer.alloc(64 * 1024, 'x');
  let sent = 0;
  let stopped = false;
  res.on('close', () => {
    stopped = true;
    process.stdout.write('event endless ' + sent + '\n');
  });
  const more = () => {
    while (!stopped) {
      sent += chunk.length;
      if (!res.write(chunk)) {
        res.once('drain', more);
        return;
      }
    }
  };
  more();
}

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
