// Every statement the terminal runs against the local database, with named parameters for
// its values. No value is ever joined into these texts.
#pragma once

#include <string_view>

namespace statements {

// account. The engine underneath knows no TRUE/FALSE keywords, so the flag is written 1/0. Every
// statement that changes rows names the service user (useremail) whose rows they are: another
// user's rows stay as they are whatever this one adds, activates or deletes.
inline constexpr std::string_view kAccountClearActive =
    "UPDATE account SET isActive = 0 WHERE isActive = 1 AND useremail=:useremail";
inline constexpr std::string_view kAccountDeleteByAccountId =
    "DELETE FROM account WHERE accountid==:accountid AND useremail==:useremail";
// A Quotex login is registered twice, as a Demo and a Real account with the same account id; an
// add replaces only the row of the type it registered.
inline constexpr std::string_view kAccountDeleteByAccountIdAndType =
    "DELETE FROM account WHERE accountid==:accountid AND accountType==:accountType AND useremail==:useremail";
inline constexpr std::string_view kAccountInsert =
    "INSERT INTO account "
    "(accountid,accountEmail,password,token,accountType,broker,brokeraccounttype,isActive,"
    "currency,useremail) VALUES "
    "(:accountid,:accountEmail,:password,:token,:accountType,:broker,'None',:isActive,"
    ":currency,:useremail);";
inline constexpr std::string_view kAccountActivate =
    "UPDATE account SET isActive = 1 WHERE Id=:id AND useremail=:useremail";
inline constexpr std::string_view kAccountDeleteById =
    "Delete from account WHERE id==:id AND useremail==:useremail";
inline constexpr std::string_view kAccountSelectAll = "SELECT * FROM account";
inline constexpr std::string_view kAccountSelectByUser = "SELECT * FROM account where useremail=:useremail ";

// Login
inline constexpr std::string_view kLoginDeleteAll = "DELETE FROM Login;";
inline constexpr std::string_view kLoginInsert =
    "INSERT INTO Login (UserId,Password) VALUES (:UserId,:Password);";
inline constexpr std::string_view kLoginUpdateName = "UPDATE Login SET Name = :Name WHERE UserId = :UserId;";
inline constexpr std::string_view kLoginSelectAll = "SELECT * FROM Login";

// ChartModel
inline constexpr std::string_view kChartModelInsert =
    "INSERT INTO ChartModel (ChartId, ProfileId, Symbol, SymbolValue, TimeFrame,ChartType, BrokerType, "
    "BullFillColor, BearFillColor,ShiftFromEnd, ScrollToEnd, Scale, ShowGridLine,ShowPriceLine, "
    "LineSelected, "
    "ElipseSelected, Digit, Point,Exchange) VALUES (:ChartId, :ProfileId, :Symbol, :SymbolValue, "
    ":TimeFrame,:ChartType, :BrokerType, :BullFillColor, :BearFillColor,:ShiftFromEnd, :ScrollToEnd, :Scale, "
    ":ShowGridLine,:ShowPriceLine, :LineSelected, :ElipseSelected, :Digit, :Point, :Exchange)";
inline constexpr std::string_view kChartModelUpdate =
    "UPDATE ChartModel SET BullFillColor = :BullFillColor, BearFillColor = :BearFillColor, TimeFrame = "
    ":TimeFrame, ShiftFromEnd = :ShiftFromEnd, ScrollToEnd = :ScrollToEnd, ShowGridLine = :ShowGridLine, "
    "ChartType = :ChartType WHERE ChartId = :ChartId";
inline constexpr std::string_view kChartModelDelete = "DELETE FROM ChartModel WHERE Chartid==:ChartId";
inline constexpr std::string_view kChartModelSelectByBroker =
    "SELECT * FROM ChartModel WHERE BrokerType=:BrokerType";

// LiveChartCandle: the broker word is part of the text, as the history load of each broker
// writes its own.
inline constexpr std::string_view kLiveChartCandleDeleteBinary =
    "delete from LiveChartCandle where Broker='Binary' and Symbol=:Symbol and TimeFrame=:TimeFrame ";
inline constexpr std::string_view kLiveChartCandleDeleteQuotex =
    "delete from LiveChartCandle where Broker='Quotex' and Symbol=:Symbol and TimeFrame=:TimeFrame ";
inline constexpr std::string_view kLiveChartCandleInsertBinary =
    "INSERT INTO LiveChartCandle (Symbol, TimeFrame, Broker, AccountType, Close, High, Epoch, Low, Open) "
    "VALUES "
    "(:Symbol,:TimeFrame,'Binary',:AccountType,:Close,:High,:Epoch,:Low,:Open);";
inline constexpr std::string_view kLiveChartCandleInsertQuotex =
    "INSERT INTO LiveChartCandle (Symbol, TimeFrame, Broker, AccountType, Close, High, Epoch, Low, Open) "
    "VALUES "
    "(:Symbol,:TimeFrame,'Quotex',:AccountType,:Close,:High,:Epoch,:Low,:Open);";
inline constexpr std::string_view kLiveChartCandleSelect =
    "SELECT * FROM LiveChartCandle WHERE Broker=:Broker and Symbol=:Symbol and TimeFrame=:TimeFrame ";

// LocalOrder: the outbox of service messages.
inline constexpr std::string_view kLocalOrderSelectOne =
    "SELECT * FROM LocalOrder WHERE OrderId=:OrderId AND Broker=:Broker AND Account=:Account AND "
    "IsPublisher=:IsPublisher";
inline constexpr std::string_view kLocalOrderInsert =
    "INSERT INTO LocalOrder (OrderId, IsPublisher, Account, Broker, Message) VALUES (:OrderId, :IsPublisher, "
    ":Account, :Broker, :Message)";
inline constexpr std::string_view kLocalOrderSelectByAccount =
    "SELECT * FROM LocalOrder WHERE Broker=:Broker AND Account=:Account";
// One row only: a report and a signal of the same order, or the same order id under another
// account, are rows of their own and stay until they are sent themselves.
inline constexpr std::string_view kLocalOrderDelete =
    "Delete from LocalOrder WHERE OrderId = :OrderId AND Broker=:Broker AND Account=:Account AND "
    "IsPublisher=:IsPublisher";

// UnansweredBuy: the buys sent and not yet answered (brokers/unanswered_buys.h).
inline constexpr std::string_view kUnansweredBuyCreate =
    "CREATE TABLE IF NOT EXISTS UnansweredBuy (RequestId TEXT, Broker TEXT, Account TEXT, AccountType TEXT, "
    "Request TEXT, Context TEXT, SentAt INTEGER, ConnectionEnd INTEGER DEFAULT 0)";
// Created at each open when missing, so that a file made by an earlier version has them too.
inline constexpr std::string_view kTablesAddedLater[] = {kUnansweredBuyCreate};
// A column added to a table after the table was first made: added at each open when missing.
struct AddedColumn {
  std::string_view Table;
  std::string_view Column;
  std::string_view Add;
};
inline constexpr AddedColumn kColumnsAddedLater[] = {
    {"UnansweredBuy", "ConnectionEnd",
     "ALTER TABLE UnansweredBuy ADD COLUMN ConnectionEnd INTEGER DEFAULT 0"}};

// Option tables: each holds at most one row, rewritten by a delete and one insert.
inline constexpr std::string_view kOptionsModelDelete = "DELETE FROM OptionsModel;";
inline constexpr std::string_view kOptionsModelInsert =
    "INSERT INTO OptionsModel (AutoTradingEnabled, DesktopNotificationEnabled, SoundEnabled) VALUES "
    "(:AutoTradingEnabled, :DesktopNotificationEnabled, :SoundEnabled);";
inline constexpr std::string_view kOptionsModelSelect = "SELECT * FROM OptionsModel;";

inline constexpr std::string_view kCopyTradeDelete = "DELETE FROM CopyTrade;";
inline constexpr std::string_view kCopyTradeInsert =
    "INSERT INTO CopyTrade (CopyTradingEnabled, SourcePublisher) VALUES (:CopyTradingEnabled, "
    ":SourcePublisher);";
inline constexpr std::string_view kCopyTradeSelect = "SELECT * FROM CopyTrade;";

inline constexpr std::string_view kOptionsOwnDelete = "DELETE FROM OptionsOwn;";
inline constexpr std::string_view kOptionsOwnInsert =
    "INSERT INTO OptionsOwn (FixedAmountEnabled, FixedAmount, PercentageAmount) VALUES (:FixedAmountEnabled, "
    ":FixedAmount,:PercentageAmount);";
inline constexpr std::string_view kOptionsOwnSelect = "SELECT * FROM OptionsOwn;";

// The connector strategy is always written as 0.
inline constexpr std::string_view kConnectorDelete = "DELETE FROM Connector;";
inline constexpr std::string_view kConnectorInsert =
    "INSERT INTO Connector (ConnectorEnabled, Strategy, TradeAmountFromConnectorEnabled, FixedAmountEnabled, "
    "FixedAmount, PercentageAmount, SendOrderAutomatically, MaxStep, Factor) VALUES (:ConnectorEnabled, 0, "
    ":TradeAmountFromConnectorEnabled, :FixedAmountEnabled, :FixedAmount, :PercentageAmount, "
    ":SendOrderAutomatically, :MaxStep, :Factor);";
inline constexpr std::string_view kConnectorSelect = "SELECT * FROM Connector;";

inline constexpr std::string_view kEmailDelete = "DELETE FROM Email;";
inline constexpr std::string_view kEmailInsert =
    "INSERT INTO Email (EmailEnabled, To1, ServerAddress, UserEmail, Password1) VALUES (:EmailEnabled, :To1, "
    ":ServerAddress, :UserEmail, :Password1);";
inline constexpr std::string_view kEmailSelect = "SELECT * FROM Email;";

}  // namespace statements
