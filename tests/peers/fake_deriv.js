// Fake Deriv web-socket API for the feed's tests: answers authorize, active_symbols,
// trading_durations, trading_times, ticks_history (candles, and with "subscribe" a stream of
// ohlc messages; ticks as "history", and with "subscribe" a stream of tick messages; candle
// granularities the broker does not offer are refused with an error naming "granularity"), proposal, buy, proposal_open_contract,
// portfolio (the open contracts), profit_table (the settled ones, rows without a symbol, as the broker
// writes them) and transaction (subscribe) with replies
// shaped as the broker documents them: "msg_type", "echo_req", "req_id" and, for a refused
// request, an "error" object with "code" and "message". Proposals and buys are checked against the
// broker's schema (numbers where it wants numbers, a whole duration, a known unit); a buy whose
// "price" (the most the buyer pays) is below the contract's ask price is refused.
//
// Answers "time" with its clock's Unix second. Every contract carries the "app_id" of the
// connection that bought it (the endpoint's query key), as the broker's "portfolio" and
// "profit_table" rows do.
//
// Usage: node fake_deriv.js [--tls <cert.pem> <key.pem>] [--refuse] [--duplicate-sell]
//                           [--clock-ms <n>] [--web-trader-takes-lost-buys]
//   --refuse          answers every upgrade with "403 Forbidden"
//   --duplicate-sell  sends each settled contract's "sell" transaction twice
//   --clock-ms <n>    the broker's clock runs n ms ahead of the machine's (behind when negative)
//   --web-trader-takes-lost-buys  a buy lost on its way in (SIGHUP) is bought the moment after
//                     with the same terms on the broker's web trader (app_id 16929), as a trader
//                     pressing there would ("WEB TRADER BOUGHT <contract id>")
// Environment: FAKE_DERIV_TOKEN (the token that authorizes, default "good-token"),
//   FAKE_DERIV_CURRENCY (the account's currency in the authorize reply, default "USD"),
//   FAKE_DERIV_BALANCE (default 10000), FAKE_DERIV_OHLC_MS (default 50),
//   FAKE_DERIV_SETTLE_MS (time from a buy to its settlement; 0, the default, settles a contract
//   only when a test sends {"settle_contract": <contract id>}, which no broker knows).
// Prints its port on the first line, then "RECV <text>" for every message it receives and
// "SETTLED <contract id>" for every contract it settles.
// SIGUSR2 drops every open connection at once, as a network failure would, and prints "DROPPED <n>".
// SIGUSR1: the next buy is bought but its answer is lost ("HOLDING NEXT BUY ANSWER", then
// "BOUGHT UNANSWERED <contract id>"); SIGHUP: the next buy is lost on its way in ("DROPPING NEXT
// BUY", then "LOST BUY <req_id>"). SIGWINCH: from then on the answers of every connection open now
// are lost on their way out while the peer still reads and carries out what comes in, as a one-way
// network fault does ("LOSING ANSWERS <n>"; a buy read there prints "BOUGHT UNANSWERED <contract
// id>"); connections made later are answered. SIGTTIN: the buy answers held back by SIGUSR1 go
// out now, late, on connections still open ("SENT HELD ANSWERS <n>").
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
let tls = null;
const tlsAt = args.indexOf('--tls');
if (tlsAt >= 0) tls = { cert: fs.readFileSync(args[tlsAt + 1]), key: fs.readFileSync(args[tlsAt + 2]) };
const refuse = args.includes('--refuse');
const duplicateSell = args.includes('--duplicate-sell');
const clockAt = args.indexOf('--clock-ms');
const clockMs = clockAt >= 0 ? Number(args[clockAt + 1]) : 0;
const webTraderTakesLostBuys = args.includes('--web-trader-takes-lost-buys');
// The application id of the broker's own web trader.
const webTraderAppId = 16929;

const token = process.env.FAKE_DERIV_TOKEN || 'good-token';
const accountCurrency = process.env.FAKE_DERIV_CURRENCY || 'USD';
let balance = Number(process.env.FAKE_DERIV_BALANCE || 10000);
const ohlcMs = Number(process.env.FAKE_DERIV_OHLC_MS || 50);
const settleMs = Number(process.env.FAKE_DERIV_SETTLE_MS || 0);

const symbols = [
  { allow_forward_starting: 0, display_name: 'EUR/USD', display_order: 1, exchange_is_open: 1, is_trading_suspended: 0,
    market: 'forex', market_display_name: 'Forex', pip: 0.00001, subgroup: 'none', subgroup_display_name: 'None',
    submarket: 'major_pairs', submarket_display_name: 'Major Pairs', symbol: 'frxEURUSD', symbol_type: 'forex',
    price: 1.08123 },
  { allow_forward_starting: 1, display_name: 'Volatility 100 Index', display_order: 2, exchange_is_open: 1,
    is_trading_suspended: 0, market: 'synthetic_index', market_display_name: 'Derived', pip: 0.01, subgroup: 'synthetics',
    subgroup_display_name: 'Synthetics', submarket: 'random_index', submarket_display_name: 'Continuous Indices',
    symbol: 'R_100', symbol_type: 'stockindex', price: 1234.56 },
];
const granularities = [60, 120, 180, 300, 600, 900, 1800, 3600, 7200, 14400, 28800, 86400];
const contractTypes = { CALL: 1.95, PUT: 1.95, CALLE: 1.9, PUTE: 1.9 };

let nextContractId = 250000000001;
// Set by SIGUSR1: the next buy is bought but not answered. Set by SIGHUP: the next buy is neither.
let holdNextBuyAnswer = false;
let dropNextBuy = false;
process.on('SIGUSR1', () => {
  holdNextBuyAnswer = true;
  process.stdout.write('HOLDING NEXT BUY ANSWER\n');
});
// The answers SIGUSR1 held back, each with the connection it belongs to.
const heldAnswers = [];
process.on('SIGTTIN', () => {
  let sent = 0;
  for (const held of heldAnswers.splice(0)) {
    if (held.ws.readyState !== held.ws.OPEN) continue;
    held.send();
    sent += 1;
  }
  process.stdout.write('SENT HELD ANSWERS ' + sent + '\n');
});
process.on('SIGHUP', () => {
  dropNextBuy = true;
  process.stdout.write('DROPPING NEXT BUY\n');
});
let nextTransactionId = 500000000001;
const contracts = new Map();
const transactionStreams = new Set();

function decimals(pip) {
  return Math.max(0, Math.round(-Math.log10(pip)));
}
function priceText(symbol, value) {
  return value.toFixed(decimals(symbol.pip));
}
function now() {
  return Math.floor((Date.now() + clockMs) / 1000);
}
function reply(ws, request, msgType, body) {
  const message = Object.assign({ echo_req: request }, body, { msg_type: msgType });
  if (request.req_id !== undefined) message.req_id = request.req_id;
  ws.send(JSON.stringify(message));
}
function refuseRequest(ws, request, msgType, code, message) {
  reply(ws, request, msgType, { error: { code, message } });
}
// The price i candles before the newest one: a fixed wander around the instrument's price that
// ends at it, so that charts look like a market and every run sees the same candles.
function wander(symbol, i) {
  return symbol.price + Math.round(40 * Math.sin(i / 11) + 17 * Math.sin(i / 4.3) + 6 * Math.sin(i * 1.7)) * symbol.pip;
}
function findSymbol(code) {
  return symbols.find((s) => s.symbol === code);
}
// What the contract of these parameters costs, as its proposal's "ask_price" says: the stake, or
// for a payout basis the stake that buys that payout.
function askPrice(p, rate) {
  return p.basis === 'payout' ? Math.round((p.amount / rate) * 100) / 100 : p.amount;
}
// The broker's schema for the contract parameters of a proposal or a buy: the first member that
// breaks it, or null.
function invalidParameter(p) {
  if (typeof p.amount !== 'number' || !(p.amount > 0)) return 'amount';
  if (!['stake', 'payout'].includes(p.basis)) return 'basis';
  if (typeof p.currency !== 'string' || !/^[A-Z]{3}$/.test(p.currency)) return 'currency';
  if (!Number.isInteger(p.duration) || p.duration < 1) return 'duration';
  if (!['d', 'h', 'm', 's', 't'].includes(p.duration_unit)) return 'duration_unit';
  if (typeof p.symbol !== 'string') return 'symbol';
  return null;
}

// A contract bought now with the parameters p through the application appId.
function openContract(symbol, p, rate, appId) {
  const amount = Number(p.amount);
  const start = now();
  const contract = { id: nextContractId++, symbol: symbol.symbol, type: p.contract_type, buyPrice: amount,
    payout: Math.round(amount * rate * 100) / 100, start, expiry: start + 60, entrySpot: symbol.price,
    status: 'open', longcode: 'Win payout if ' + symbol.display_name + ' rises.', transactionId: nextTransactionId,
    appId };
  contract.shortcode = [p.contract_type, symbol.symbol.toUpperCase(), contract.payout.toFixed(2), start, start + 60,
    'S0P', 0].join('_');
  contracts.set(contract.id, contract);
  return contract;
}

function sendTransaction(body) {
  for (const stream of transactionStreams) {
    if (stream.ws.readyState !== stream.ws.OPEN) continue;
    const message = { echo_req: stream.request, msg_type: 'transaction', subscription: { id: stream.id },
      transaction: body };
    if (stream.request.req_id !== undefined) message.req_id = stream.request.req_id;
    stream.ws.send(JSON.stringify(message));
  }
}

function settle(contract) {
  if (contract.status !== 'open') return;
  const symbol = findSymbol(contract.symbol);
  const up = contract.type.startsWith('CALL');
  contract.exitSpot = contract.entrySpot + (up ? symbol.pip * 7 : -symbol.pip * 7);
  contract.status = 'won';
  contract.profit = contract.payout - contract.buyPrice;
  balance += contract.payout;
  process.stdout.write('SETTLED ' + contract.id + '\n');
  const body = { action: 'sell', amount: contract.payout, balance, contract_id: contract.id, currency: 'USD',
    display_name: symbol.display_name, id: 'tx-stream', longcode: contract.longcode, symbol: symbol.symbol,
    transaction_id: nextTransactionId++, transaction_time: now() };
  sendTransaction(body);
  if (duplicateSell) sendTransaction(body);
}

// The "ticks" style: the last ticks as "history" (prices and times), and with "subscribe" a
// stream of "tick" messages, one a second as the broker sends them (FAKE_DERIV_OHLC_MS here).
function sendTicks(ws, session, request, symbol) {
  const count = Math.min(Number(request.count) || 1, 5000);
  const last = now();
  const quote = (k) => Number(priceText(symbol, symbol.price + (k % 7) * symbol.pip));
  const prices = [];
  const times = [];
  for (let i = count - 1; i >= 0; --i) {
    prices.push(quote(i));
    times.push(last - i);
  }
  const body = { history: { prices, times }, pip_size: decimals(symbol.pip) };
  if (request.subscribe !== 1) {
    reply(ws, request, 'history', body);
    return;
  }
  const id = 'tick-' + symbol.symbol + '-' + Math.random().toString(16).slice(2);
  body.subscription = { id };
  reply(ws, request, 'history', body);
  let epoch = last;
  const timer = setInterval(() => {
    if (ws.readyState !== ws.OPEN) return clearInterval(timer);
    epoch += 1;
    const price = quote(epoch);
    const message = { echo_req: request, msg_type: 'tick', subscription: { id }, tick: { ask: price, bid: price,
      epoch, id, pip_size: decimals(symbol.pip), quote: price, symbol: symbol.symbol } };
    if (request.req_id !== undefined) message.req_id = request.req_id;
    ws.send(JSON.stringify(message));
  }, ohlcMs);
  session.timers.push(timer);
}

function handle(ws, session, text) {
  process.stdout.write('RECV ' + text + '\n');
  let request;
  try {
    request = JSON.parse(text);
  } catch (e) {
    ws.send(JSON.stringify({ error: { code: 'InputValidationFailed', message: 'Input validation failed' },
      msg_type: 'error' }));
    return;
  }
  const needsAuthorization = (msgType) => {
    if (session.authorized) return false;
    refuseRequest(ws, request, msgType, 'AuthorizationRequired', 'Please log in.');
    return true;
  };

  if (request.authorize !== undefined) {
    if (request.authorize !== token) {
      refuseRequest(ws, request, 'authorize', 'InvalidToken', 'The token is invalid.');
      return;
    }
    session.authorized = true;
    reply(ws, request, 'authorize', { authorize: { account_list: [], balance, country: 'id', currency: accountCurrency,
      email: 'trader@example.com', fullname: '', is_virtual: 1, landing_company_fullname: 'Deriv Limited',
      landing_company_name: 'virtual', local_currencies: {}, loginid: 'VRTC1234567', preferred_language: 'EN',
      scopes: ['read', 'trade'], upgradeable_landing_companies: [], user_id: 42 } });
  } else if (request.active_symbols !== undefined) {
    reply(ws, request, 'active_symbols', { active_symbols: symbols.map(({ price, ...s }) => s) });
  } else if (request.trading_durations !== undefined) {
    reply(ws, request, 'trading_durations', { trading_durations: [
      { data: [{ market: { display_name: 'Forex', name: 'forex' },
        submarket: { display_name: 'Major Pairs', name: 'major_pairs' },
        symbol: [{ display_name: 'EUR/USD', name: 'frxEURUSD' }, { display_name: 'GBP/USD', name: 'frxGBPUSD' }],
        trade_durations: [{ durations: [{ display_name: 'Ticks', max: 10, min: 1, name: 't' },
          { display_name: 'Minutes', max: 1440, min: 1, name: 'm' }],
        trade_type: { display_name: 'Rise/Fall', name: 'rise_fall' } }] }],
      market: { display_name: 'Forex', name: 'forex' }, submarket: { display_name: 'Major Pairs', name: 'major_pairs' } },
      { data: [{ market: { display_name: 'Derived', name: 'synthetic_index' },
        submarket: { display_name: 'Continuous Indices', name: 'random_index' },
        symbol: [{ display_name: 'Volatility 100 Index', name: 'R_100' }],
        trade_durations: [{ durations: [{ display_name: 'Ticks', max: 10, min: 5, name: 't' },
          { display_name: 'Minutes', max: 1440, min: 1, name: 'm' }],
        trade_type: { display_name: 'Rise/Fall', name: 'rise_fall' } }] }],
      market: { display_name: 'Derived', name: 'synthetic_index' },
      submarket: { display_name: 'Continuous Indices', name: 'random_index' } },
    ] });
  } else if (request.trading_times !== undefined) {
    reply(ws, request, 'trading_times', { trading_times: { markets: [{ name: 'Forex', submarkets: [{ name: 'Major Pairs',
      symbols: [{ name: 'EUR/USD', symbol: 'frxEURUSD', events: [], times: { open: ['00:00:00'], close: ['23:59:59'],
        settlement: '23:59:59' }, trading_days: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri'] }] }] }] } });
  } else if (request.ticks_history !== undefined) {
    const symbol = findSymbol(request.ticks_history);
    if (!symbol) {
      refuseRequest(ws, request, 'ticks_history', 'MarketIsClosed', 'This market is presently closed.');
      return;
    }
    if (request.style === 'candles' && !granularities.includes(request.granularity)) {
      refuseRequest(ws, request, 'ticks_history', 'InputValidationFailed', 'Input validation failed: granularity');
      return;
    }
    if (request.style !== 'candles') {
      sendTicks(ws, session, request, symbol);
      return;
    }
    const granularity = request.granularity || 60;
    const count = Math.min(Number(request.count) || 1, 5000);
    const last = Math.floor(now() / granularity) * granularity;
    const candles = [];
    for (let i = count - 1; i >= 0; --i) {
      const open = wander(symbol, i + 1);
      const close = wander(symbol, i);
      const at = (value) => Number(priceText(symbol, value));
      candles.push({ close: at(close), epoch: last - i * granularity,
        high: at(Math.max(open, close) + (1 + (i % 3)) * symbol.pip), low: at(Math.min(open, close) - (1 + (i % 4)) * symbol.pip),
        open: at(open) });
    }
    const body = { candles, pip_size: decimals(symbol.pip) };
    if (request.subscribe === 1) {
      const id = 'ohlc-' + symbol.symbol + '-' + granularity + '-' + Math.random().toString(16).slice(2);
      body.subscription = { id };
      reply(ws, request, 'candles', body);
      let step = 0;
      const timer = setInterval(() => {
        if (ws.readyState !== ws.OPEN) return clearInterval(timer);
        step += 1;
        const close = symbol.price + Math.round(6 * Math.sin(step / 4)) * symbol.pip;
        const epoch = now();
        const message = { echo_req: request, msg_type: 'ohlc', ohlc: { close: priceText(symbol, close), epoch,
          granularity, high: priceText(symbol, close + symbol.pip), id, low: priceText(symbol, close - symbol.pip),
          open: priceText(symbol, symbol.price), open_time: Math.floor(epoch / granularity) * granularity,
          pip_size: decimals(symbol.pip), symbol: symbol.symbol }, subscription: { id } };
        if (request.req_id !== undefined) message.req_id = request.req_id;
        ws.send(JSON.stringify(message));
      }, ohlcMs);
      session.timers.push(timer);
    } else {
      reply(ws, request, 'candles', body);
    }
  } else if (request.proposal !== undefined) {
    const invalid = invalidParameter(request);
    if (invalid) {
      refuseRequest(ws, request, 'proposal', 'InputValidationFailed', 'Input validation failed: ' + invalid);
      return;
    }
    const symbol = findSymbol(request.symbol);
    const rate = contractTypes[request.contract_type];
    if (!symbol || !rate) {
      refuseRequest(ws, request, 'proposal', 'ContractBuyValidationError', 'Trading is not offered for this asset.');
      return;
    }
    const amount = Number(request.amount);
    const payout = Math.round(amount * rate * 100) / 100;
    reply(ws, request, 'proposal', { proposal: { ask_price: askPrice(request, rate), date_expiry: now() + 60, date_start: now(),
      display_value: amount.toFixed(2), id: 'prop-' + Math.random().toString(16).slice(2),
      longcode: 'Win payout if the price rises.', payout, spot: symbol.price, spot_time: now() } });
  } else if (request.buy !== undefined) {
    if (needsAuthorization('buy')) return;
    // A buy lost on its way in: nothing bought, nothing answered.
    if (dropNextBuy) {
      dropNextBuy = false;
      process.stdout.write('LOST BUY ' + request.req_id + '\n');
      if (webTraderTakesLostBuys) {
        const p = request.parameters || {};
        setTimeout(() => {
          const symbol = findSymbol(p.symbol);
          const rate = contractTypes[p.contract_type];
          if (!symbol || !rate) return;
          balance -= Number(p.amount);
          const contract = openContract(symbol, p, rate, webTraderAppId);
          process.stdout.write('WEB TRADER BOUGHT ' + contract.id + '\n');
          if (settleMs > 0) setTimeout(() => settle(contract), settleMs);
        }, 300);
      }
      return;
    }
    const p = request.parameters || {};
    const invalid = typeof request.price !== 'number' ? 'price' : invalidParameter(p);
    if (invalid) {
      refuseRequest(ws, request, 'buy', 'InputValidationFailed', 'Input validation failed: ' + invalid);
      return;
    }
    const symbol = findSymbol(p.symbol);
    const rate = contractTypes[p.contract_type];
    if (!symbol || !rate) {
      refuseRequest(ws, request, 'buy', 'ContractBuyValidationError', 'Trading is not offered for this asset.');
      return;
    }
    if (askPrice(p, rate) > request.price) {
      refuseRequest(ws, request, 'buy', 'ContractBuyValidationError',
        'Contract\'s stake amount is more than the maximum purchase price.');
      return;
    }
    const amount = Number(p.amount);
    if (!(amount > 0) || amount > balance) {
      refuseRequest(ws, request, 'buy', 'InsufficientBalance', 'Your account balance (' + balance.toFixed(2) +
        ' USD) is insufficient to buy this contract (' + amount.toFixed(2) + ' USD).');
      return;
    }
    balance -= amount;
    const contract = openContract(symbol, p, rate, session.appId);
    const start = contract.start;
    // A buy whose answer is lost on its way out: bought all the same.
    const answer = !holdNextBuyAnswer;
    holdNextBuyAnswer = false;
    if (!answer || ws.answersLost) process.stdout.write('BOUGHT UNANSWERED ' + contract.id + '\n');
    const answerBuy = ((balanceAfter, transactionId) => () => reply(ws, request, 'buy', { buy: {
      balance_after: balanceAfter, buy_price: contract.buyPrice, contract_id: contract.id, longcode: contract.longcode,
      payout: contract.payout, purchase_time: start, shortcode: contract.shortcode, start_time: start,
      transaction_id: transactionId } }))(balance, nextTransactionId++);
    if (answer) answerBuy();
    else heldAnswers.push({ ws, send: answerBuy });
    sendTransaction({ action: 'buy', amount: -amount, balance, contract_id: contract.id, currency: 'USD',
      display_name: symbol.display_name, id: 'tx-stream', longcode: contract.longcode, symbol: symbol.symbol,
      transaction_id: nextTransactionId++, transaction_time: start });
    if (settleMs > 0) setTimeout(() => settle(contract), settleMs);
  } else if (request.proposal_open_contract !== undefined) {
    if (needsAuthorization('proposal_open_contract')) return;
    const contract = contracts.get(Number(request.contract_id));
    if (!contract) {
      reply(ws, request, 'proposal_open_contract', { proposal_open_contract: {} });
      return;
    }
    const symbol = findSymbol(contract.symbol);
    const poc = { buy_price: contract.buyPrice, contract_id: contract.id, contract_type: contract.type,
      currency: 'USD', date_expiry: contract.expiry, date_start: contract.start,
      entry_spot: contract.entrySpot, entry_tick: contract.entrySpot,
      entry_tick_display_value: priceText(symbol, contract.entrySpot), entry_tick_time: contract.start + 1,
      is_expired: contract.status === 'open' ? 0 : 1, is_sold: contract.status === 'open' ? 0 : 1,
      payout: contract.payout, purchase_time: contract.start, status: contract.status,
      underlying: contract.symbol };
    if (contract.status !== 'open') {
      poc.profit = contract.profit;
      poc.sell_price = contract.payout;
      poc.sell_spot = contract.exitSpot;
      poc.sell_spot_display_value = priceText(symbol, contract.exitSpot);
    } else {
      poc.profit = 0;
    }
    reply(ws, request, 'proposal_open_contract', { proposal_open_contract: poc });
  } else if (request.portfolio !== undefined) {
    // The account's open contracts, as the broker lists them.
    if (needsAuthorization('portfolio')) return;
    const open = [...contracts.values()].filter((c) => c.status === 'open');
    reply(ws, request, 'portfolio', { portfolio: { contracts: open.map((c) => ({ app_id: c.appId, buy_price: c.buyPrice,
      contract_id: c.id, contract_type: c.type, currency: 'USD', date_start: c.start, expiry_time: c.expiry,
      longcode: c.longcode, payout: c.payout, purchase_time: c.start, symbol: c.symbol,
      transaction_id: c.transactionId })) } });
  } else if (request.profit_table !== undefined) {
    // The account's sold contracts since "date_from", in the published reply's shape: a row names
    // neither symbol nor contract type, and carries its short code (and long code) only when the
    // request asked for "description": 1. "sort" (default "DESC") and "limit" (default 50) hold.
    if (needsAuthorization('profit_table')) return;
    const from = Number(request.date_from || 0);
    const limit = request.limit === undefined ? 50 : Number(request.limit);
    const sold = [...contracts.values()].filter((c) => c.status !== 'open' && c.start >= from);
    sold.sort((a, b) => (request.sort === 'ASC' ? a.start - b.start : b.start - a.start));
    const rows = sold.slice(0, limit).map((c) => {
      const row = { app_id: c.appId, buy_price: c.buyPrice, contract_id: c.id, duration_type: 'minutes',
        payout: c.payout, purchase_time: c.start, sell_price: c.payout, sell_time: c.expiry,
        transaction_id: c.transactionId };
      if (request.description === 1) Object.assign(row, { longcode: c.longcode, shortcode: c.shortcode });
      return row;
    });
    reply(ws, request, 'profit_table', { profit_table: { count: rows.length, transactions: rows } });
  } else if (request.transaction !== undefined) {
    if (needsAuthorization('transaction')) return;
    const id = 'tx-' + Math.random().toString(16).slice(2);
    transactionStreams.add({ ws, request, id });
    reply(ws, request, 'transaction', { subscription: { id }, transaction: { id } });
  } else if (request.settle_contract !== undefined) {
    const contract = contracts.get(Number(request.settle_contract));
    if (contract) settle(contract);
  } else if (request.time !== undefined) {
    reply(ws, request, 'time', { time: now() });
  } else if (request.ping !== undefined) {
    reply(ws, request, 'ping', { ping: 'pong' });
  } else {
    refuseRequest(ws, request, 'error', 'UnrecognisedRequest', 'Unrecognised request');
  }
}

const server = tls ? https.createServer(tls) : http.createServer();
if (refuse) {
  server.on('upgrade', (req, socket) => {
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  });
} else {
  const wss = new WebSocketServer({ server, path: '/websockets/v3' });
  process.on('SIGUSR2', () => {
    let dropped = 0;
    for (const ws of wss.clients) {
      ws.terminate();
      dropped += 1;
    }
    process.stdout.write('DROPPED ' + dropped + '\n');
  });
  process.on('SIGWINCH', () => {
    let muted = 0;
    for (const ws of wss.clients) {
      ws.answersLost = true;
      muted += 1;
    }
    process.stdout.write('LOSING ANSWERS ' + muted + '\n');
  });
  wss.on('connection', (ws, req) => {
    process.stdout.write('CONNECT ' + req.url + '\n');
    // The application the connection goes under, as its address names it.
    const appId = Number(new URL(req.url, 'wss://localhost').searchParams.get('app_id')) || 0;
    const session = { authorized: false, timers: [], appId };
    // Everything this connection sends goes through these two (the library's own answer to a
    // ping too), so a lost answer loses all of it.
    for (const name of ['send', 'pong']) {
      const write = ws[name].bind(ws);
      ws[name] = (...args) => {
        if (!ws.answersLost) write(...args);
      };
    }
    ws.on('message', (data, isBinary) => {
      if (!isBinary) handle(ws, session, data.toString('utf8'));
    });
    ws.on('close', () => {
      session.timers.forEach(clearInterval);
      for (const stream of transactionStreams) if (stream.ws === ws) transactionStreams.delete(stream);
    });
  });
}
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
