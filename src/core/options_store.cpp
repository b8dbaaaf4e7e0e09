// The option tables of the local database and the options of the session state.
#include "core/options_store.h"

#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/static.h"
#include "db/query.h"

namespace {

// Runs a table's select and calls readRow for each row; returns whether there was a row.
template <class ReadRow>
bool ReadTable(db::Connection& connection, std::string_view sql, ReadRow readRow) {
  // The session comes before the query, so the query is destroyed first and the session closes the
  // connection only after the query is gone; it also makes this call wait for a running
  // MainDatabasePreparation.
  MainDatabaseSession session(connection);
  db::Query query(connection);
  query.SetSQL(sql);
  query.Open();
  // Stays false only for a table without rows, which makes the caller fall back to defaults.
  bool any = false;
  // readRow runs for every row and overwrites the same fields, so with two rows the second row's
  // values are the ones kept.
  for (; !query.Eof(); query.Next()) {
    readRow(query);
    any = true;
  }
  query.Close();
  return any;
}

// Runs the delete and the insert inside one session and one transaction on the main connection.
void RewriteTable(db::Connection& connection, std::string_view deleteSql, std::string_view insertSql,
                  const db::Bindings& values) {
  MainDatabaseSession session(connection);
  // The commit comes only after both statements; if either throws, Commit is skipped and the
  // transaction is left uncommitted.
  db::Transaction transaction(connection);
  connection.Execute(deleteSql);
  connection.Execute(insertSql, values);
  transaction.Commit();
}

}  // namespace

// Each table has its own ReadTable call and its own defaults, so an empty table resets only its
// own options and leaves the other tables' values as read.
void ReadOptions(db::Connection& connection, Static& state) {
  // The helpers read columns by name; a name missing from a select makes FieldByName fail, not
  // give a default.
  auto flag = [](const db::Query& q, std::string_view name) { return q.FieldByName(name).AsBoolean(); };
  auto number = [](const db::Query& q, std::string_view name) { return q.FieldByName(name).AsFloat(); };
  auto text = [](const db::Query& q, std::string_view name) { return q.FieldByName(name).AsString(); };

  if (!ReadTable(connection, statements::kOptionsModelSelect, [&](const db::Query& q) {
        state.AutoTradingEnabled = flag(q, "AutoTradingEnabled");
        state.DesktopNotificationEnabled = flag(q, "DesktopNotificationEnabled");
        state.SoundEnabled = flag(q, "SoundEnabled");
      })) {
    state.AutoTradingEnabled = false;
    state.DesktopNotificationEnabled = true;
    state.SoundEnabled = true;
  }

  if (!ReadTable(connection, statements::kCopyTradeSelect, [&](const db::Query& q) {
        state.CopyTradingEnabled = flag(q, "CopyTradingEnabled");
        state.SourcePublisher = flag(q, "SourcePublisher");
      })) {
    state.CopyTradingEnabled = false;
    state.SourcePublisher = true;
  }

  if (!ReadTable(connection, statements::kOptionsOwnSelect, [&](const db::Query& q) {
        state.FixedAmountEnabled = flag(q, "FixedAmountEnabled");
        state.FixedAmount = number(q, "FixedAmount");
        state.PercentageAmount = number(q, "PercentageAmount");
      })) {
    // Example: an OptionsOwn table without rows gives FixedAmountEnabled true, FixedAmount 10.0
    // and PercentageAmount 2.0.
    state.FixedAmountEnabled = true;
    state.FixedAmount = 10.0;
    state.PercentageAmount = 2.0;
  }

  if (!ReadTable(connection, statements::kConnectorSelect, [&](const db::Query& q) {
        state.ConnectorEnabled = flag(q, "ConnectorEnabled");
        state.TradeAmountFromConnectorEnabled = flag(q, "TradeAmountFromConnectorEnabled");
        // The Connector table uses the same column names as OptionsOwn, but its values go to the
        // Connector-prefixed fields of the state.
        state.ConnectorFixedAmountEnabled = flag(q, "FixedAmountEnabled");
        state.ConnectorFixedAmount = number(q, "FixedAmount");
        state.ConnectorPercentageAmount = number(q, "PercentageAmount");
        state.SendOrderAutomatically = flag(q, "SendOrderAutomatically");
        // MaxStep is written as int64_t and read back narrowed to int32_t.
        state.MaxStep = static_cast<int32_t>(q.FieldByName("MaxStep").AsInteger());
        state.Factor = number(q, "Factor");
      })) {
    state.ConnectorEnabled = false;
    state.TradeAmountFromConnectorEnabled = true;
    state.ConnectorFixedAmountEnabled = true;
    state.ConnectorFixedAmount = 10.0;
    state.ConnectorPercentageAmount = 2.0;
    state.SendOrderAutomatically = false;
    state.MaxStep = 5;
    state.Factor = 2.0;
  }

  if (!ReadTable(connection, statements::kEmailSelect, [&](const db::Query& q) {
        state.EmailEnabled = flag(q, "EmailEnabled");
        state.To1 = text(q, "To1");
        state.ServerAddress = text(q, "ServerAddress");
        state.UserEmail = text(q, "UserEmail");
        state.Password1 = text(q, "Password1");
      })) {
    state.EmailEnabled = false;
    state.To1 = std::string();
    state.ServerAddress = std::string();
    state.UserEmail = std::string();
    state.Password1 = std::string();
  }
}

// Each table gets its own session and transaction, so a failure on a later table leaves the tables
// before it already committed.
void WriteOptions(db::Connection& connection, const Static& state) {
  // Each load reads one field on its own, so the values of a row are not taken together as one
  // snapshot while other threads change them.
  RewriteTable(connection, statements::kOptionsModelDelete, statements::kOptionsModelInsert,
               {{"AutoTradingEnabled", state.AutoTradingEnabled.load()},
                {"DesktopNotificationEnabled", state.DesktopNotificationEnabled.load()},
                {"SoundEnabled", state.SoundEnabled.load()}});
  RewriteTable(connection, statements::kCopyTradeDelete, statements::kCopyTradeInsert,
               {{"CopyTradingEnabled", state.CopyTradingEnabled.load()},
                {"SourcePublisher", state.SourcePublisher.load()}});
  RewriteTable(connection, statements::kOptionsOwnDelete, statements::kOptionsOwnInsert,
               {{"FixedAmountEnabled", state.FixedAmountEnabled.load()},
                {"FixedAmount", state.FixedAmount.load()},
                {"PercentageAmount", state.PercentageAmount.load()}});
  RewriteTable(connection, statements::kConnectorDelete, statements::kConnectorInsert,
               {{"ConnectorEnabled", state.ConnectorEnabled.load()},
                {"TradeAmountFromConnectorEnabled", state.TradeAmountFromConnectorEnabled.load()},
                {"FixedAmountEnabled", state.ConnectorFixedAmountEnabled.load()},
                {"FixedAmount", state.ConnectorFixedAmount.load()},
                {"PercentageAmount", state.ConnectorPercentageAmount.load()},
                {"SendOrderAutomatically", state.SendOrderAutomatically.load()},
                {"MaxStep", static_cast<int64_t>(state.MaxStep.load())},
                {"Factor", state.Factor.load()}});
  // The e-mail fields, the password included, are written as the text that Get returns.
  RewriteTable(connection, statements::kEmailDelete, statements::kEmailInsert,
               {{"EmailEnabled", state.EmailEnabled.load()},
                {"To1", state.To1.Get()},
                {"ServerAddress", state.ServerAddress.Get()},
                {"UserEmail", state.UserEmail.Get()},
                {"Password1", state.Password1.Get()}});
}
