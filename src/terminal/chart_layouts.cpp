// ChartModel statements of the chart list and its ordered writer.
#include "terminal/chart_layouts.h"

#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "concurrency/batch_queue.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "db/connection.h"
#include "db/query.h"

namespace {

// A queued statement: a save carries its change, a delete only the chart id.
struct LayoutWrite {
  // Exactly one of the two fields is used. When Save holds a value the entry is an update, and
  // DeleteId stays empty. Otherwise the entry is a delete of DeleteId.
  std::optional<ChartLayoutChange> Save;
  std::string DeleteId;
};

// Writes only the settings of ChartLayoutChange over the row matched by ChartId. Symbol, Scale and
// the other columns of the row keep their stored values.
void RunSave(db::Connection& connection, const ChartLayoutChange& change) {
  db::Query query(connection);
  query.SetSQL(statements::kChartModelUpdate);
  query.BindText("BullFillColor", change.BullFillColor);
  query.BindText("BearFillColor", change.BearFillColor);
  query.BindInteger("TimeFrame", change.TimeFrame);
  query.BindBoolean("ShiftFromEnd", change.ShiftFromEnd);
  query.BindBoolean("ScrollToEnd", change.ScrollToEnd);
  query.BindBoolean("ShowGridLine", change.ShowGridLine);
  query.BindInteger("ChartType", change.ChartType);
  query.BindText("ChartId", change.ChartId);
  query.ExecSQL();
}

// Only saves are logged. A delete that throws writes nothing, which is how a failed delete "ends
// quietly".
void LogSaveFailure(const LayoutWrite& write, const std::string& reason) {
  if (write.Save)
    GundraLog->WriteLine("Sarvelion", "Chart layout not saved (" + write.Save->ChartId + "): " + reason);
}

// Runs one batch on a connection opened for it. A delete that fails ends quietly.
void RunBatch(const std::deque<LayoutWrite>& batch) {
  // Each batch opens its own connection, so the pool task never shares the UI thread's main
  // connection. If opening fails, every save in the batch logs that reason and none of the batch
  // runs.
  std::unique_ptr<db::Connection> connection;
  try {
    connection = MakeOwnConnection();
    connection->Open();
  } catch (const std::exception& e) {
    for (const LayoutWrite& write : batch) LogSaveFailure(write, e.what());
    return;
  }
  // Entries run in queue order, each in its own try, so one failing statement does not stop the
  // entries after it.
  for (const LayoutWrite& write : batch) {
    try {
      if (write.Save) {
        RunSave(*connection, *write.Save);
      } else {
        connection->Execute(statements::kChartModelDelete, {{"ChartId", db::Value(write.DeleteId)}});
        GundraLog->WriteLine("Sarvelion", "Chart deleted successfully Id: " + write.DeleteId);
      }
    } catch (const std::exception& e) {
      LogSaveFailure(write, e.what());
    }
  }
}

// Never released: its pool task may still run while the process exits.
concurrency::BatchQueue<LayoutWrite>& Writes() {
  // The queue is built on first call from a function-local static, whose initialisation C++ makes
  // thread-safe.
  static auto* writes = new concurrency::BatchQueue<LayoutWrite>(RunBatch);
  return *writes;
}

// A save of a chart whose save still waits replaces that one.
void Enqueue(LayoutWrite write) {
  // The merge callback returns true only when the incoming save was copied over a queued one. The
  // loop does not stop at the first match, so every queued save of that chart takes the new
  // values. Deletes are never merged, and a save is never merged into a delete.
  Writes().Add(std::move(write), [](std::deque<LayoutWrite>& queued, LayoutWrite& write) {
    bool replaced = false;
    if (write.Save) {
      for (LayoutWrite& earlier : queued)
        if (earlier.Save && earlier.Save->ChartId == write.Save->ChartId) {
          earlier.Save = write.Save;
          replaced = true;
        }
    }
    return replaced;
  });
}

}  // namespace

// Runs synchronously on the calling thread. The query is declared after the session, so it is
// destroyed before the session ends.
std::vector<ChartLayoutRow> ReadChartLayouts(const std::string& brokerType) {
  MainDatabaseSession session;
  db::Query query(session.Connection());
  query.SetSQL(statements::kChartModelSelectByBroker);
  query.BindText("BrokerType", brokerType);
  std::vector<ChartLayoutRow> rows;
  for (query.Open(); !query.Eof(); query.Next()) {
    ChartLayoutRow row;
    row.Symbol = query.FieldByName("Symbol").AsString();
    row.SymbolValue = query.FieldByName("SymbolValue").AsString();
    row.Exchange = query.FieldByName("Exchange").AsString();
    row.BrokerType = query.FieldByName("BrokerType").AsString();
    // The integer columns are narrowed to int32_t with a plain cast, with no range check.
    row.TimeFrame = static_cast<int32_t>(query.FieldByName("TimeFrame").AsInteger());
    row.ChartId = query.FieldByName("ChartId").AsString();
    row.Digit = static_cast<int32_t>(query.FieldByName("Digit").AsInteger());
    row.Point = query.FieldByName("Point").AsFloat();
    row.BullFillColor = query.FieldByName("BullFillColor").AsString();
    row.BearFillColor = query.FieldByName("BearFillColor").AsString();
    row.ShiftFromEnd = query.FieldByName("ShiftFromEnd").AsBoolean();
    row.ScrollToEnd = query.FieldByName("ScrollToEnd").AsBoolean();
    row.Scale = query.FieldByName("Scale").AsFloat();
    row.ShowGridLine = query.FieldByName("ShowGridLine").AsBoolean();
    row.ChartType = static_cast<int32_t>(query.FieldByName("ChartType").AsInteger());
    rows.push_back(std::move(row));
  }
  return rows;
}

// The entry has Save engaged and an empty DeleteId.
void SaveChartLayout(ChartLayoutChange change) {
  Enqueue({std::move(change), {}});
}

void DeleteChartLayout(std::string chartId) {
  // A disengaged Save is what marks this entry as a delete in RunBatch.
  Enqueue({std::nullopt, std::move(chartId)});
}

bool ChartLayoutWritesPending() {
  // True from Add until the pool task has finished the last batch, as far as the queue's Busy
  // reports it.
  return Writes().Busy();
}
