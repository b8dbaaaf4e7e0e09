// The recorded buys (table UnansweredBuy) and the late-answer records of the pending table.
#include "brokers/unanswered_buys.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
#include "brokers/quotex_broker.h"
#include "concurrency/batch_queue.h"
#include "concurrency/event.h"
#include "core/crash_points.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "sys/clock.h"

namespace {

using Json = nlohmann::json;

constexpr std::string_view kInsert =
    "INSERT INTO UnansweredBuy (RequestId, Broker, Account, AccountType, Request, Context, SentAt, "
    "ConnectionEnd) "
    "VALUES (:RequestId, :Broker, :Account, :AccountType, :Request, :Context, :SentAt, :ConnectionEnd)";
constexpr std::string_view kDelete =
    "DELETE FROM UnansweredBuy WHERE RequestId=:RequestId AND Broker=:Broker";
constexpr std::string_view kSelect =
    "SELECT * FROM UnansweredBuy WHERE Broker=:Broker AND Account=:Account ORDER BY SentAt, rowid";
// The row of a buy sent on a connection that has ended, unless it has its end already.
constexpr std::string_view kEndConnection =
    "UPDATE UnansweredBuy SET ConnectionEnd=:ConnectionEnd WHERE Broker=:Broker AND RequestId=:RequestId AND "
    "(ConnectionEnd IS NULL OR ConnectionEnd=0)";

std::mutex& SettledHookUse() {
  static std::mutex use;
  return use;
}
std::function<void(const unanswered::SettledBuy&)>& SettledHookSlot() {
  static std::function<void(const unanswered::SettledBuy&)> hook;
  return hook;
}

std::string ContextText(const Result& request) {
  Json context;
  context["Source"] = request.Source;
  context["Identifier"] = request.Identifier;
  context["Step"] = request.Step;
  context["StrategyId"] = request.StrategyId;
  context["StrategyName"] = request.StrategyName;
  context["PublisherOrderId"] = request.PublisherOrderId;
  context["LogSource"] = request.LogSource;
  context["BrokerAccountType"] = request.BrokerAccountType;
  return context.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The account type of a row written before rows named it ("None"): a Quotex order says it in its
// "isDemo"; a Deriv account id names one account of one type, so its rows match either.
std::string TypeOfEarlierRow(const std::string& broker, const std::string& request) {
  if (broker != "Quotex") return {};
  const auto isDemo = jsonread::ReadInt32(QuotexEventArgument(request), "isDemo");
  return isDemo && *isDemo == 0 ? "Real" : "Demo";
}

// One writer takes every record, removal and reading of the table, in the order they were asked
// for, on a connection of its own: a buy never waits behind the main connection's lock (a chart's
// candle cache, the outbox), and a removal never overtakes the record it removes.
using Step = std::function<void(db::Connection* connection, const std::string& failure)>;

// The writer's connection: never one that makes a data.db the start has not prepared.
std::unique_ptr<db::Connection> OpenWriterConnection() {
  auto connection = MakeOwnConnection();
  connection->Params().Set("OpenMode", "ReadWrite");
  connection->Open();
  return connection;
}

// Each batch runs on a connection opened for it.
void RunSteps(std::deque<Step>& batch) {
  std::unique_ptr<db::Connection> connection;
  std::string failure;
  try {
    connection = OpenWriterConnection();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (const Step& step : batch) step(connection.get(), failure);
}

void Queue(Step step) {
  // Never released: its pool task may still run while the process exits.
  static auto* steps = new concurrency::BatchQueue<Step>(RunSteps);
  steps->Add(std::move(step));
}

db::Connection& Usable(db::Connection* connection, const std::string& failure) {
  if (!connection) throw db::Error(failure);
  return *connection;
}

}  // namespace

std::shared_ptr<Result> UnansweredBuy::Context() const {
  auto result = std::make_shared<Result>();
  const Json context = Json::parse(ContextText, nullptr, false);
  result->Source = jsonread::ReadInt32(context, "Source").value_or(UserOrder);
  result->Identifier = jsonread::ReadInt32(context, "Identifier").value_or(0);
  result->Step = jsonread::ReadInt32(context, "Step").value_or(1);
  result->StrategyId = jsonread::ReadText(context, "StrategyId").value_or("");
  result->StrategyName = jsonread::ReadText(context, "StrategyName").value_or("");
  result->PublisherOrderId = jsonread::ReadUInt64(context, "PublisherOrderId").value_or(0);
  result->LogSource = jsonread::ReadText(context, "LogSource").value_or("Sarvelion");
  result->Request = Request;
  result->RequestId = RequestId;
  result->BrokerAccountId = Account;
  result->BrokerAccountType = jsonread::ReadText(context, "BrokerAccountType").value_or("");
  result->AccountType = AccountType;
  return result;
}

namespace unanswered {

UnansweredBuy Of(const std::string& broker, uint64_t requestId, const Result& request) {
  UnansweredBuy buy;
  buy.RequestId = requestId;
  buy.Broker = broker;
  buy.Account = request.BrokerAccountId;
  buy.AccountType = request.AccountType;
  buy.Request = request.Request;
  buy.SentAt = static_cast<int64_t>(sys::UnixMilliseconds());
  buy.ContextText = ContextText(request);
  return buy;
}

bool Record(const UnansweredBuy& buy, BrokerSession* session) {
  struct Outcome {
    concurrency::Event done;
    std::atomic<bool> failed{false};
  };
  auto outcome = std::make_shared<Outcome>();
  const auto write = [&buy, &outcome](int64_t connectionEnd) {
    Queue([buy, outcome, connectionEnd](db::Connection* connection, const std::string& failure) {
      std::string reason;
      try {
        Usable(connection, failure)
            .Execute(kInsert, {{"RequestId", std::to_string(buy.RequestId)},
                               {"Broker", buy.Broker},
                               {"Account", buy.Account},
                               {"AccountType", buy.AccountType},
                               {"Request", buy.Request},
                               {"Context", buy.ContextText},
                               {"SentAt", buy.SentAt},
                               {"ConnectionEnd", connectionEnd}});
      } catch (const std::exception& e) {
        reason = e.what();
        outcome->failed = true;
      }
      // The buy is told before the log line goes to the UI thread.
      outcome->done.Set();
      if (outcome->failed)
        GundraLog->WriteLine(
            "Sarvelion", "SendOrder request " + std::to_string(buy.RequestId) + " not recorded: " + reason);
    });
  };
  // Queued under the connection's guard: its end reaches the row whether it comes before or after.
  if (session) {
    session->AddBuy(buy.RequestId, write);
  } else {
    write(buy.ConnectionEnd);
  }
  outcome->done.WaitFor(kRecordWait);
  return !outcome->failed;
}

void Forget(const std::string& broker, uint64_t requestId) {
  Queue([broker, requestId](db::Connection* connection, const std::string& failure) {
    try {
      Usable(connection, failure)
          .Execute(kDelete, {{"RequestId", std::to_string(requestId)}, {"Broker", broker}});
      crashpoints::Reached(crashpoints::Point::BuyRecordRemoved);
    } catch (...) {
      // A row that stays is looked up once more by the next session, which finds it answered.
    }
  });
}

std::optional<std::string> ForgetWith(const std::string& broker, uint64_t requestId,
                                      const std::function<void(db::Connection&)>& keep) {
  struct Outcome {
    concurrency::Event done;
    std::optional<std::string> failure;
  };
  auto outcome = std::make_shared<Outcome>();
  // On the table's writer, behind the buy's record: the removal never comes before it.
  Queue([broker, requestId, &keep, outcome](db::Connection* connection, const std::string& failure) {
    try {
      db::Connection& usable = Usable(connection, failure);
      db::Transaction transaction(usable);
      keep(usable);
      usable.Execute(kDelete, {{"RequestId", std::to_string(requestId)}, {"Broker", broker}});
      transaction.Commit();
    } catch (const std::exception& e) {
      outcome->failure = e.what();
    } catch (...) {
      outcome->failure = "unknown error";
    }
    outcome->done.Set();
  });
  // keep is the caller's: the step runs before this returns.
  outcome->done.Wait();
  if (!outcome->failure) crashpoints::Reached(crashpoints::Point::BuyRecordRemoved);
  return outcome->failure;
}

std::vector<UnansweredBuy> Recorded(const std::string& broker, const std::string& account,
                                    const std::string& accountType) {
  struct Reading {
    concurrency::Event done;
    std::vector<UnansweredBuy> buys;
  };
  auto reading = std::make_shared<Reading>();
  Queue([=](db::Connection* connection, const std::string& failure) {
    try {
      db::Query query(Usable(connection, failure));
      query.SetSQL(kSelect);
      query.BindText("Broker", broker);
      query.BindText("Account", account);
      for (query.Open(); !query.Eof(); query.Next()) {
        UnansweredBuy buy;
        const std::string id = query.FieldByName("RequestId").AsString();
        try {
          buy.RequestId = std::stoull(id);
        } catch (const std::exception&) {
          continue;
        }
        buy.Broker = broker;
        buy.Account = account;
        buy.AccountType = query.FieldByName("AccountType").AsString();
        buy.Request = query.FieldByName("Request").AsString();
        buy.ContextText = query.FieldByName("Context").AsString();
        buy.SentAt = query.FieldByName("SentAt").AsInteger();
        buy.ConnectionEnd = query.FieldByName("ConnectionEnd").AsInteger();
        Json context = Json::parse(buy.ContextText, nullptr, false);
        if (!jsonread::ReadText(context, "BrokerAccountType")) {
          // A row written before rows named the account's type: AccountType held the type the
          // service is told, which its context keeps from now on.
          const std::string type = TypeOfEarlierRow(broker, buy.Request);
          if (!type.empty() && type != accountType) continue;
          if (context.is_object()) {
            context["BrokerAccountType"] = buy.AccountType;
            buy.ContextText = context.dump(-1, ' ', false, Json::error_handler_t::replace);
          }
          buy.AccountType = accountType;
        } else if (buy.AccountType != accountType) {
          continue;
        }
        reading->buys.push_back(std::move(buy));
      }
      query.Close();
    } catch (...) {
      reading->buys.clear();
    }
    reading->done.Set();
  });
  reading->done.Wait();
  return std::move(reading->buys);
}

bool KeepWaitingForAnswer(uint64_t requestId, const std::shared_ptr<Result>& request) {
  auto late = std::make_shared<Result>();
  late->Source = request->Source;
  late->Identifier = request->Identifier;
  late->Step = request->Step;
  late->StrategyId = request->StrategyId;
  late->StrategyName = request->StrategyName;
  late->PublisherOrderId = request->PublisherOrderId;
  late->LogSource = request->LogSource;
  late->Request = request->Request;
  late->BrokerAccountId = request->BrokerAccountId;
  late->BrokerAccountType = request->BrokerAccountType;
  late->AccountType = request->AccountType;
  late->RequestId = request->RequestId;
  late->Session = request->Session;
  late->Unanswered = true;
  return myclass->PendingRequests.ReplaceIf(requestId, request, std::move(late));
}

void AnswerTaken(const std::string& broker, uint64_t requestId, const std::shared_ptr<Result>& record) {
  myclass->PendingRequests.EraseIf(requestId, record);
  if (!record->ReportTakesRecord) Forget(broker, requestId);
  SettledByLateAnswer(broker, requestId, *record);
}

bool StopWaitingForAnswer(uint64_t requestId) {
  const auto pending = myclass->PendingRequests.Find(requestId);
  if (!pending || !(*pending)->Unanswered) return true;
  // A reply handler claims before it writes: one that got there first is writing the answer in.
  if (!ClaimResult(**pending)) return false;
  // A Quotex handler takes the entry out instead: one that did is completing the record.
  return myclass->PendingRequests.EraseIf(requestId, *pending);
}

void ConnectionEnded(const std::string& broker, const std::set<uint64_t>& requestIds, int64_t endedAt) {
  // Behind the records still being written, on the table's own writer.
  Queue([=](db::Connection* connection, const std::string& failure) {
    try {
      db::Connection& usable = Usable(connection, failure);
      for (const uint64_t id : requestIds)
        usable.Execute(kEndConnection,
                       {{"ConnectionEnd", endedAt}, {"Broker", broker}, {"RequestId", std::to_string(id)}});
    } catch (...) {
      // Rows without an end are looked up in the window a connection can have carried them.
    }
  });
}

void SettledByLateAnswer(const std::string& broker, uint64_t requestId, const Result& record) {
  if (record.Success) {
    Settled({broker, requestId, BuyOutcome::Bought, ""});
  } else {
    Settled({broker, requestId, BuyOutcome::Refused, record.Error});
  }
}

void SetSettledHook(std::function<void(const SettledBuy&)> hook) {
  std::lock_guard use(SettledHookUse());
  SettledHookSlot() = std::move(hook);
}

void Settled(const SettledBuy& settled) {
  std::function<void(const SettledBuy&)> hook;
  {
    std::lock_guard use(SettledHookUse());
    hook = SettledHookSlot();
  }
  if (hook) hook(settled);
}

}  // namespace unanswered
