// Fake makers' service for the service link's tests: the web socket "/sarvelion" and the REST
// paths over HTTPS, answering as a per-test script says and recording what it received.
// Usage: node fake_service.js <cert.pem> <key.pem>; prints its port on the first line, then one
// line per message received: "WS <text>" or "HTTP <method> <path> <body>".
//
// Control (same server, paths under /__control/):
//   POST script   {"ws": {"<request type>": [reply, ...]}, "rest": {"<METHOD> <path>": {"status", "body"}}}
//                 merged into the script; an empty reply list leaves that request unanswered
//   POST reset    the default script, nothing received, socket up
//   POST push     a message object (or a list of them) sent to every open socket
//   POST down     {"down": true} closes every socket and refuses new ones; false lets them in
//   POST refuse   {"refuse": true} answers every login with IsSuccess false and every other request
//                 of a socket not logged in with {"Type", "IsSuccess": false, "Message": "Not
//                 authorized"}, recording none of them; false accepts logins again and closes every
//                 socket, as a restarted service would
//   GET  received {"ws": [texts], "http": [{"method", "path", "body"}], "recorded": [texts the
//                 service kept: those of logged-in sockets, or of any socket while not refusing],
//                 "logins": [{"login", "text"}: each socket text with the "Username" of the login
//                 its socket had when it came ("" before an accepted login)]}
//   GET  clients  {"open": number of open sockets}
//   POST delay    {"<request type>": ms, ...} merged: replies to that type (for REST, "<METHOD>
//                 <path>") are sent ms later (0 or a missing type: at once); reset clears every delay
//   GET  delay    {"waiting": number of delayed replies not sent yet}
//   POST cut      {"<request type>": n, ...} merged: each of the next n messages of that type ends its
//                 socket as it arrives, unanswered and not kept (received lists it, recorded does
//                 not), as a link dying under it would; reset clears it
//   POST lists    {"live": true} answers "getopenorder" with the orders of the request's "AccountId"
//                 whose open report it kept and whose closed report it has not, as they stand when
//                 the request arrives (a delayed reply still names an order closed meanwhile);
//                 false, and reset, go back to the scripted reply
'use strict';
const https = require('https');
const fs = require('fs');
const { WebSocketServer } = require('ws');

const [certFile, keyFile] = process.argv.slice(2);

function defaultScript() {
  return {
    ws: {
      authorize: [{ Type: 'authorize', IsSuccess: true }],
      addopenorder: [{ Type: 'addopenorder', IsSuccess: true }],
      sendmessagepublisher: [{ Type: 'sendmessagepublisher', IsSuccess: true }],
      getallcopyorders: [{ Type: 'getallcopyorders', IsSuccess: true, message1: [] }],
      getopenorder: [{ Type: 'getopenorder', IsSuccess: true, Message: '[]' }],
      gethistoryorder: [{ Type: 'gethistoryorder', IsSuccess: true, Message: '[]' }],
      ping: [{ Type: 'ping' }],
      addhistoryorder: [],
      updateopenorder: [],
    },
    rest: {
      'POST api/brelvoint/LoginUser1': { status: 200, body: { name: 'Service User' } },
      'POST api/brelvoint/GetAcc1': { status: 200, body: { isPublisher: false, accountId: '', copierCol: [] } },
      'POST api/brelvoint/AddNewBrokerAccount1': { status: 200, body: { isSuccess: true } },
      'GET checkversion': { status: 200, body: { Version: '1.0.0', URL: 'https://localhost/download' } },
    },
  };
}

// Reply delays: kept apart from the rest of the script so that other modes can sit beside them.
const replyDelay = {
  ms: {},
  waiting: 0,
  set(value) {
    Object.assign(this.ms, value);
  },
  clear() {
    this.ms = {};
  },
  // Runs send now or after the delay set for that request type.
  send(type, send) {
    const ms = Number(this.ms[type] || 0);
    if (ms <= 0) return send();
    this.waiting += 1;
    setTimeout(() => {
      this.waiting -= 1;
      send();
    }, ms);
  },
};

let script = defaultScript();
let received = { ws: [], http: [], recorded: [], logins: [] };
let down = false;
let refuse = false;
let liveLists = false;
let cuts = {};
const sockets = new Set();

function record(line) {
  process.stdout.write(line.replace(/\n/g, ' ') + '\n');
}

function sendJson(res, status, value) {
  res.statusCode = status;
  res.setHeader('Content-Type', 'application/json');
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
}

// The order reports the service kept, parsed: [{type, record}].
function keptReports() {
  const reports = [];
  for (const text of received.recorded) {
    try {
      const m = JSON.parse(text);
      if (m.Type === 'addopenorder' || m.Type === 'addhistoryorder') reports.push({ type: m.Type, record: JSON.parse(m.message) });
    } catch (e) {
      // not a report
    }
  }
  return reports;
}

// The "getopenorder" reply of a service that lists what it holds open for that account, in the
// keys of its lists.
function liveOpenList(account) {
  const reports = keptReports();
  const closed = new Set(reports.filter((r) => r.type === 'addhistoryorder').map((r) => r.record.OrderId));
  const open = new Map();
  for (const { type, record } of reports)
    if (type === 'addopenorder' && !closed.has(record.OrderId) && record.BrokerAccountId === account)
      open.set(record.OrderId, {
        OrderId: record.OrderId, Symbol: record.Symbol, Symbolvalue: record.SymbolValue, Type: record.Type,
        Direction: record.Direction, DO: record.StartTime, BrokerAccountId: record.BrokerAccountId,
        Amount: record.Amount, Identifier: record.Identifier, StategyId: record.StrategyId,
        StategyName: record.StrategyName, PublisherOrderId: record.PublisherOrderId, Source: record.Source,
        Step: record.Step, CustomOrderId: record.CustomOrderId, BrokerAcountType: record.BrokerAcountType,
        OrderStatus: record.OrderStatus,
      });
  return [{ Type: 'getopenorder', IsSuccess: true, Message: JSON.stringify([...open.values()]) }];
}

function broadcast(messages) {
  for (const m of Array.isArray(messages) ? messages : [messages]) {
    const text = typeof m === 'string' ? m : JSON.stringify(m);
    for (const ws of sockets) ws.send(text);
  }
}

function control(req, res, path, body) {
  const value = body ? JSON.parse(body) : {};
  if (req.method === 'POST' && path === 'script') {
    Object.assign(script.ws, value.ws || {});
    Object.assign(script.rest, value.rest || {});
    return sendJson(res, 200, { ok: true });
  }
  if (req.method === 'POST' && path === 'reset') {
    script = defaultScript();
    received = { ws: [], http: [], recorded: [], logins: [] };
    down = false;
    refuse = false;
    liveLists = false;
    cuts = {};
    replyDelay.clear();
    return sendJson(res, 200, { ok: true });
  }
  if (req.method === 'POST' && path === 'delay') {
    replyDelay.set(value);
    return sendJson(res, 200, { ok: true });
  }
  if (req.method === 'POST' && path === 'cut') {
    Object.assign(cuts, value);
    return sendJson(res, 200, { ok: true });
  }
  if (req.method === 'POST' && path === 'lists') {
    liveLists = Boolean(value.live);
    return sendJson(res, 200, { live: liveLists });
  }
  if (req.method === 'GET' && path === 'delay') return sendJson(res, 200, { waiting: replyDelay.waiting });
  if (req.method === 'POST' && path === 'push') {
    broadcast(value);
    return sendJson(res, 200, { sent: sockets.size });
  }
  if (req.method === 'POST' && path === 'down') {
    down = Boolean(value.down);
    if (down) for (const ws of sockets) ws.terminate();
    return sendJson(res, 200, { down });
  }
  if (req.method === 'POST' && path === 'refuse') {
    const was = refuse;
    refuse = Boolean(value.refuse);
    if (was && !refuse) for (const ws of sockets) ws.terminate();
    return sendJson(res, 200, { refuse });
  }
  if (req.method === 'GET' && path === 'received') return sendJson(res, 200, received);
  if (req.method === 'GET' && path === 'clients') return sendJson(res, 200, { open: sockets.size });
  return sendJson(res, 404, { error: 'unknown control' });
}

function rest(req, res, path, body) {
  received.http.push({ method: req.method, path, body });
  record(`HTTP ${req.method} ${path} ${body}`);
  const reply = script.rest[`${req.method} ${path}`];
  if (!reply) {
    // Further calls of the REST client are answered with the body they sent.
    if (req.method === 'POST' && /^api\/(brelvoint|signals)\//.test(path)) return sendJson(res, 200, body || '{}');
    return sendJson(res, 404, { error: 'not found' });
  }
  return replyDelay.send(`${req.method} ${path}`, () =>
    sendJson(res, reply.status || 200, reply.body === undefined ? '' : reply.body));
}

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    const path = new URL(req.url, 'https://localhost').pathname.replace(/^\//, '');
    try {
      if (path.startsWith('__control/')) return control(req, res, path.slice('__control/'.length), body);
      return rest(req, res, path, body);
    } catch (e) {
      return sendJson(res, 500, { error: String(e) });
    }
  });
});

const wss = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => {
  const path = new URL(req.url, 'https://localhost').pathname;
  if (path !== '/sarvelion' || down) {
    socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    let loggedIn = false;
    // The user the socket is logged in as: the last login the service accepted on it.
    let login = '';
    sockets.add(ws);
    ws.on('close', () => sockets.delete(ws));
    ws.on('error', () => sockets.delete(ws));
    ws.on('message', (data) => {
      const text = data.toString('utf8');
      received.ws.push(text);
      received.logins.push({ login, text });
      record(`WS ${text}`);
      let type = '';
      try {
        const m = JSON.parse(text);
        type = m.Type || m.type || '';
      } catch (e) {
        return;
      }
      if (cuts[type] > 0) {
        cuts[type] -= 1;
        return ws.terminate();
      }
      if (refuse && type === 'authorize') {
        loggedIn = false;
        return ws.send(JSON.stringify({ Type: 'authorize', IsSuccess: false }));
      }
      if (refuse && !loggedIn) {
        return ws.send(JSON.stringify({ Type: type, IsSuccess: false, Message: 'Not authorized' }));
      }
      if (type === 'authorize') loggedIn = true;
      received.recorded.push(text);
      let replies = script.ws[type] || [];
      if (type === 'authorize') {
        const accepted = replies.length > 0 && typeof replies[0] === 'object' && replies[0].IsSuccess === true;
        try {
          login = accepted ? String(JSON.parse(text).Username || '') : '';
        } catch (e) {
          login = '';
        }
      }
      if (liveLists && type === 'getopenorder') replies = liveOpenList(JSON.parse(text).AccountId);
      replyDelay.send(type, () => {
        if (ws.readyState !== ws.OPEN) return;
        for (const reply of replies) ws.send(typeof reply === 'string' ? reply : JSON.stringify(reply));
      });
    });
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
