// Fake Quotex for the tests: the web sign-in site over HTTPS and, on the same port, a socket.io
// server (Engine.IO 3 clients allowed) that plays the broker's side of the trading socket.
// Usage: node fake_quotex.js <cert.pem> <key.pem>; prints its port on the first line, then one
// line per thing it received ("GET ...", "POST {...}", "SOCKET <event> {...}").
// Test controls: POST /test/config (JSON merged into the configuration; "accounts" lists further
// accounts, each with its own email, password, sessionToken, userId and currencyCode), POST /test/close (closes
// every open order and sends the closed-order list), POST /test/drop (drops every socket),
// GET /test/state (open and closed orders, open sockets, sign-in pages served, the e-mails signed
// in, the socket authorizations with the account each was accepted for, and how many were left
// unanswered).
'use strict';
const https = require('https');
const fs = require('fs');
const crypto = require('crypto');
const { Server } = require('socket.io');

const [certFile, keyFile] = process.argv.slice(2);

const config = {
  email: 'trader@example.com',
  password: 'secret',
  sessionToken: 'qx-session-7f3a',
  userId: '31415926',
  currencyCode: 'USD',
  noFormToken: false, // the sign-in page carries no hidden "_token" input
  pin: null, // when set, the site asks for this code after the password
  noUserId: false, // the reply carries the session token but no quoted numeric "id"
  postStatus: 200, // status of the replies to the form posts
  tickMs: 100, // pause between two rounds of ticks
  refuseOrders: false, // order replies carry an "error"
  loseNextAnswer: false, // the next order is placed but not answered (once)
  demoBalance: 10000.5,
  liveBalance: 42.25,
  historyCandles: 5, // candles in each history reply
  silentAuthorization: false, // socket authorizations are recorded but never answered
  accounts: [], // further accounts: { email, password, sessionToken, userId, currencyCode }
};

// The account with that e-mail: the configuration's own or one of "accounts".
function accountByEmail(email) {
  if (email === config.email) return config;
  return config.accounts.find((a) => a.email === email) || null;
}

// The account whose current session token this is; a token the site no longer holds has none.
function accountBySession(token) {
  if (token === config.sessionToken) return config;
  return config.accounts.find((a) => a.sessionToken === token) || null;
}

const formToken = crypto.randomBytes(12).toString('hex');
// Browser sessions by their cookie value: the account signed in on each, or null.
const sessions = new Map();
const openOrders = [];
let signInPages = 0; // sign-in pages served: one per sign-in that reached the site
const signedIn = []; // e-mails of the successful sign-ins, in order
const authorizations = []; // { session, account }: each socket authorization, account null when refused
const closedOrders = [];
let unansweredAuthorizations = 0; // authorizations left unanswered (silentAuthorization)
const prices = { EURUSD: 1.1, EURUSD_otc: 1.2, GBPJPY: 190.123 };

function record(line) {
  process.stdout.write(line + '\n');
}

// Instrument rows as the broker lists them: element 1 code, 2 name, 4 decimals, 12 durations,
// 14 open, 18 and 19 payouts; 30 rows so that the list is recognised by its length.
function instrumentRows() {
  const row = (id, code, name, digits, open) => {
    const r = [id, code, name, 'currency', digits, 80, 60, 30, 3, 1, 0, 0,
      [[60], [120], [180], [300]], 0, open, 0, 0, 0, 85, 80, 0];
    return r;
  };
  const rows = [
    row(1, 'EURUSD', 'EUR/USD', 5, true),
    row(2, 'EURUSD_otc', 'EUR/USD (OTC)', 5, true),
    row(3, 'GBPJPY', 'GBP/JPY', 3, false),
  ];
  for (let i = rows.length; i < 30; i++) rows.push(row(i + 1, 'SYM' + i, 'SYM/' + i, 4, true));
  return rows;
}

// A closed order as the broker lists it: exactly 21 members.
function closedOrder(order, closePrice, profit, closeTimestamp) {
  return {
    id: order.id, uid: order.uid, asset: order.asset, command: order.command, amount: order.amount,
    openPrice: order.openPrice, closePrice, profit, percentProfit: 85, percentLoss: 100,
    openTime: new Date(order.purchaseTime * 1000).toISOString(), closeTime: new Date(closeTimestamp * 1000).toISOString(),
    openTimestamp: order.purchaseTime, closeTimestamp, isDemo: order.isDemo, tournamentId: 0,
    requestId: order.requestId, currency: config.currencyCode, accountBalance: config.demoBalance,
    optionType: order.optionType, copyTicket: '',
  };
}

function signInPage() {
  const token = config.noFormToken ? '' : `<input type="hidden" name="_token" value="${formToken}">`;
  return `<!doctype html><html><body><form method="post" action="/en/sign-in">${token}
<input name="email"><input name="password" type="password"></form></body></html>`;
}

// The code page; after a wrong code the site says so above the same form.
function codePage(wrongCode) {
  const error = wrongCode ? '<p class="error">The code is incorrect.</p>' : '';
  return `<!doctype html><html><body>${error}<p>Enter 6-digit code</p><form method="post"><input name="code"></form></body></html>`;
}

function tradePage(account) {
  const id = config.noUserId ? `"id": ${account.userId}` : `"id": "${account.userId}"`;
  return `<!doctype html><html><script>window.settings = {"token": "${account.sessionToken}", ${id},
"currencyCode": "${account.currencyCode}", "isDemo": 1};</script></html>`;
}

// The browser session a request's laravel_session cookie names, or undefined.
function sessionCookie(req) {
  const match = /(?:^|;\s*)laravel_session=([0-9a-f]+)/.exec(req.headers.cookie || '');
  return match && sessions.has(match[1]) ? match[1] : undefined;
}

function readBody(req, done) {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => done(body));
}

function handleSignIn(req, res, body) {
  if (req.method === 'GET') {
    record('GET ' + JSON.stringify({ headers: req.headers }));
    signInPages += 1;
    let cookie = sessionCookie(req);
    if (!cookie) {
      cookie = crypto.randomBytes(8).toString('hex');
      sessions.set(cookie, null);
    }
    res.setHeader('Set-Cookie', 'laravel_session=' + cookie + '; Path=/; HttpOnly');
    res.setHeader('Content-Type', 'text/html');
    return res.end(signInPage());
  }
  const fields = Object.fromEntries(new URLSearchParams(body));
  record('POST ' + JSON.stringify({ fields, body, headers: req.headers }));
  res.setHeader('Content-Type', 'text/html');
  if (config.postStatus !== 200) {
    res.statusCode = config.postStatus;
    return res.end('refused');
  }
  const cookie = sessionCookie(req);
  if (!cookie || fields._token !== formToken) {
    res.statusCode = 419;
    return res.end('Page expired');
  }
  const account = accountByEmail(fields.email);
  if (!account || fields.password !== account.password) {
    return res.end(signInPage());
  }
  if (config.pin !== null) {
    if (fields.code === undefined) return res.end(codePage());
    if (fields.code !== config.pin || fields.keep_code !== '1') return res.end(codePage(true));
  }
  // A signed-in browser is sent on to the trading page.
  sessions.set(cookie, account);
  signedIn.push(account.email);
  record('SIGNED IN ' + account.email);
  res.statusCode = 302;
  res.setHeader('Location', '/en/trade');
  return res.end();
}

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  readBody(req, (body) => {
    const url = new URL(req.url, 'https://localhost');
    if (url.pathname === '/en/sign-in') return handleSignIn(req, res, body);
    if (url.pathname === '/en/trade') {
      res.setHeader('Content-Type', 'text/html');
      return res.end(tradePage(sessions.get(sessionCookie(req)) || config));
    }
    if (url.pathname === '/test/config') {
      Object.assign(config, JSON.parse(body || '{}'));
      return res.end('ok');
    }
    if (url.pathname === '/test/close') return res.end(JSON.stringify(closeOpenOrders()));
    if (url.pathname === '/test/drop') {
      io.disconnectSockets(true);
      return res.end('ok');
    }
    if (url.pathname === '/test/state') {
      return res.end(JSON.stringify({
        openOrders, closedOrders, sockets: io.of('/').sockets.size, signInPages, signedIn, authorizations,
        unansweredAuthorizations,
      }));
    }
    res.statusCode = 404;
    return res.end('not found');
  });
});

const io = new Server(server, { allowEIO3: true, pingInterval: 60000, pingTimeout: 60000 });

// Binary attachments go out after their text packet, as the broker sends them.
function sendBinary(socket, event, value) {
  socket.emit(event, Buffer.from(JSON.stringify(value), 'utf8'));
}

function closeOpenOrders() {
  const now = Math.floor(Date.now() / 1000);
  const closed = openOrders.splice(0).map((order) => {
    const closePrice = prices[order.asset];
    const won = order.command === 0 ? closePrice > order.openPrice : closePrice < order.openPrice;
    return closedOrder(order, closePrice, won ? order.profit : -order.amount, now);
  });
  closedOrders.push(...closed);
  for (const socket of io.of('/').sockets.values()) sendBinary(socket, 'orders/closed', closedOrders);
  return closed;
}

function openOrder(socket, request) {
  const price = prices[request.asset];
  const now = Math.floor(Date.now() / 1000);
  const order = {
    id: crypto.randomUUID(), uid: 700000000 + openOrders.length + closedOrders.length + 1,
    requestId: request.requestId, asset: request.asset, command: request.action === 'call' ? 0 : 1,
    amount: request.amount, profit: Math.round(request.amount * 85) / 100, purchaseTime: now,
    openPrice: price, closeTimestamp: request.optionType === 100 ? now + request.time : request.time,
    isDemo: request.isDemo, optionType: request.optionType, tournamentId: 0, currency: config.currencyCode,
    accountBalance: config.demoBalance, percentProfit: 85, percentLoss: 100, openTimestamp: now,
    closeTime: '', openTime: new Date(now * 1000).toISOString(), copyTicket: '', closePrice: 0, uid2: 0,
  };
  if (config.refuseOrders) {
    delete order.uid2;
    order.error = 'Not enough money';
    sendBinary(socket, 's_orders/open', order);
    return;
  }
  openOrders.push(order);
  // An order placed whose answer is lost on its way out.
  if (config.loseNextAnswer) {
    config.loseNextAnswer = false;
    record('SOCKET unanswered ' + order.id);
    return;
  }
  sendBinary(socket, 's_orders/open', order);
}

io.on('connection', (socket) => {
  record('SOCKET connect ' + JSON.stringify({ origin: socket.handshake.headers.origin || '' }));
  let authorized = false;
  let ticker = null;
  socket.onAny((event, ...args) => {
    record('SOCKET ' + event + ' ' + JSON.stringify(args));
  });
  socket.on('authorization', (data) => {
    if (config.silentAuthorization) {
      unansweredAuthorizations += 1;
      return;
    }
    const account = data ? accountBySession(data.session) : null;
    authorizations.push({ session: data ? data.session : null, account: account ? account.email : null });
    if (!account) {
      record('SOCKET refused ' + JSON.stringify(data));
      return socket.disconnect(true);
    }
    record('SOCKET accepted ' + account.email);
    authorized = true;
    socket.emit('s_authorization');
    sendBinary(socket, 'instruments/list', instrumentRows());
    sendBinary(socket, 'orders/closed', closedOrders);
    ticker = setInterval(() => {
      for (const asset of Object.keys(prices)) {
        prices[asset] = Math.round((prices[asset] + 0.00001) * 100000) / 100000;
        sendBinary(socket, 'quotes/stream', [[asset, Date.now() / 1000, prices[asset], 0]]);
      }
    }, config.tickMs);
  });
  socket.on('balance/list', () => {
    if (authorized) sendBinary(socket, 'balance/list', { demoBalance: config.demoBalance, liveBalance: config.liveBalance });
  });
  socket.on('orders/open', (request) => {
    if (authorized && request) openOrder(socket, request);
  });
  socket.on('instruments/update', (request) => {
    if (!authorized || !request) return;
    const now = Math.floor(Date.now() / 1000);
    const candles = [];
    for (let i = config.historyCandles; i > 0; i--) candles.push([now - i * request.period, 1.1, 1.1001, 1.1002, 1.0999]);
    sendBinary(socket, 'history/list/v2', { asset: request.asset, period: request.period, history: [], candles });
  });
  socket.on('disconnect', () => {
    if (ticker) clearInterval(ticker);
    record('SOCKET disconnect');
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
