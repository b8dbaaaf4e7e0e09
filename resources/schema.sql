-- The tables of the database template (resource "data_1"). A new data.db is a copy of the
-- template, encrypted with the database key; tables added later are also created at each open.

-- Broker accounts of the users of this terminal; one row is the active account.
CREATE TABLE account (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  accountid TEXT,
  accountEmail TEXT,
  password TEXT,
  token TEXT,
  accountType TEXT,
  broker TEXT,
  brokeraccounttype TEXT,
  isActive BOOLEAN,
  currency TEXT,
  useremail TEXT
);

-- The remembered service login.
CREATE TABLE Login (
  UserId TEXT,
  Password TEXT,
  Name TEXT
);

-- Open chart tabs and their settings.
CREATE TABLE ChartModel (
  ChartId TEXT,
  ProfileId TEXT,
  Symbol TEXT,
  SymbolValue TEXT,
  TimeFrame INTEGER,
  ChartType INTEGER,
  BrokerType TEXT,
  BullFillColor TEXT,
  BearFillColor TEXT,
  ShiftFromEnd BOOLEAN,
  ScrollToEnd BOOLEAN,
  Scale REAL,
  ShowGridLine BOOLEAN,
  ShowPriceLine BOOLEAN,
  LineSelected TEXT,
  ElipseSelected TEXT,
  Digit INTEGER,
  Point REAL,
  Exchange TEXT
);

-- Cached candles of a chart, replaced whenever a fresh history arrives.
CREATE TABLE LiveChartCandle (
  Symbol TEXT,
  TimeFrame INTEGER,
  Broker TEXT,
  AccountType TEXT,
  Close REAL,
  High REAL,
  Epoch INTEGER,
  Low REAL,
  Open REAL
);
CREATE INDEX LiveChartCandleChart ON LiveChartCandle (Broker, Symbol, TimeFrame);

-- Outbox of service messages whose sending failed, sent again later.
CREATE TABLE LocalOrder (
  OrderId TEXT,
  IsPublisher BOOLEAN,
  Account TEXT,
  Broker TEXT,
  Message TEXT
);

-- Option tables: at most one row each, rewritten whole by the options window.
CREATE TABLE OptionsModel (
  AutoTradingEnabled BOOLEAN,
  DesktopNotificationEnabled BOOLEAN,
  SoundEnabled BOOLEAN
);

CREATE TABLE CopyTrade (
  CopyTradingEnabled BOOLEAN,
  SourcePublisher BOOLEAN
);

CREATE TABLE OptionsOwn (
  FixedAmountEnabled BOOLEAN,
  FixedAmount REAL,
  PercentageAmount REAL
);

CREATE TABLE Connector (
  ConnectorEnabled BOOLEAN,
  Strategy INTEGER,
  TradeAmountFromConnectorEnabled BOOLEAN,
  FixedAmountEnabled BOOLEAN,
  FixedAmount REAL,
  PercentageAmount REAL,
  SendOrderAutomatically BOOLEAN,
  MaxStep INTEGER,
  Factor REAL
);

CREATE TABLE Email (
  EmailEnabled BOOLEAN,
  To1 TEXT,
  ServerAddress TEXT,
  UserEmail TEXT,
  Password1 TEXT
);

-- Buys sent to a broker and not yet answered, looked up at the broker by the account's next
-- session. Created at each open when missing, so files made before it have it too; ConnectionEnd
-- (Unix ms, when the connection the buy went on ended, 0 until then) is added to those that lack it.
CREATE TABLE UnansweredBuy (
  RequestId TEXT,
  Broker TEXT,
  Account TEXT,
  AccountType TEXT,
  Request TEXT,
  Context TEXT,
  SentAt INTEGER,
  ConnectionEnd INTEGER DEFAULT 0
);
