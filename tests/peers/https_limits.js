// HTTPS peer that tries the HTTP client's limits: a 307 redirect to any address, a body that
// never ends, a body announced longer than any reply should be.
// Usage: node https_limits.js <cert.pem> <key.pem>; prints its port on the first line, then
// "event endless <bytes>" when a client stops reading an endless body.
'use strict';
const https = require('https');
const fs = require('fs');

const [certFile, keyFile] = process.argv.slice(2);
const chunk = Buffer.alloc(64 * 1024, 'x');

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  req.resume();
  req.on('end', () => {
    const url = new URL(req.url, 'https://localhost');
    if (url.pathname === '/redirect307') {
      res.statusCode = 307;
      res.setHeader('Location', url.searchParams.get('to'));
      res.end();
    } else if (url.pathname === '/endless') {
      let sent = 0;
      let stopped = false;
      const stop = () => {
        if (stopped) return;
        stopped = true;
        process.stdout.write('event endless ' + sent + '\n');
      };
      res.on('close', stop);
      const more = () => {
        while (!stopped && !res.destroyed) {
          sent += chunk.length;
          if (!res.write(chunk)) {
            res.once('drain', more);
            return;
          }
        }
      };
      more();
    } else if (url.pathname === '/announced') {
      res.setHeader('Content-Length', url.searchParams.get('bytes'));
      res.write('only this');
    } else {
      res.statusCode = 404;
      res.end('not found');
    }
  });
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
