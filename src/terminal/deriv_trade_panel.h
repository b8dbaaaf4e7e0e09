// TFrame65: the Deriv Rise/Fall panel of the trade area (duration, amount, Allow Equal), its
// debounced price proposals and its proposal and buy requests.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/wait_seam.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

// A round of proposals waits this long after its input change and goes out only when no later
// change came meanwhile.
inline constexpr std::chrono::milliseconds kProposalDelay{1050};
// Tests shorten it through this seam.
WaitSeam& ProposalWaits();

class TFrame65 : public QWidget {
 public:
  explicit TFrame65(QWidget* parent = nullptr);
  // Waits for the rounds asking the broker, whose waits it ends; none asks afterwards.
  ~TFrame65() override;

  QTabWidget* DurationTab = nullptr;
  QComboBox* ComboBox1 = nullptr;  // duration unit
  QLineEdit* Edit2 = nullptr;      // duration count
  QDateEdit* DateEdit1 = nullptr;
  QTimeEdit* TimeEdit1 = nullptr;
  QTabWidget* TabControl4 = nullptr;
  QLineEdit* Edit1 = nullptr;  // stake
  QCheckBox* CheckBoxAllowEqual = nullptr;
  // Unix milliseconds of the last Send; read and written on the UI thread only.
  int64_t LastSendTime = 0;

  // The payout labels over the window's Up and Down buttons, which the proposals write.
  void BindPayoutLabels(QLabel* riseLabel, QLabel* fallLabel);
  // Fills the duration units with the "rise_fall" units of the instrument (display name). With
  // keepTerms (the panel is built again for the account and instrument it shows) the unit the
  // trader chose stays chosen, and Edit2 as it is, when the new list still offers it; otherwise the
  // first unit is chosen and its smallest count written into Edit2.
  void FillDurationUnits(const std::string& symbol, bool keepTerms = false);

  // Starts one debounced round of proposals; nothing while Static.UiReady is false or the account
  // is not a Deriv one.
  void Send(bool);
  // A round still waiting changes no button or label when it ends (the account changed, or the
  // terminal is closing), and its wait ends at once.
  void EndRounds();
  void AllowForward(bool enabled);
  // The proposal request for the shown chart's instrument and the account's currency. Raises
  // std::invalid_argument with the reason when the inputs cannot be used. UI thread.
  std::string Command(uint64_t reqId, const std::string& contractType) const;
  // Adds the contract parameters to request and returns its text; raises as Command does.
  std::string Command1(const std::string& symbol, const std::string& contractType,
                       nlohmann::ordered_json& request) const;
  // Builds the buy from the panel and sends it; a wait for the reply runs off the UI thread.
  // False when nothing was sent, with the reason in whyNotSent when given; otherwise answered runs
  // once the broker answered or the wait ended (on the thread of the wait), with the request's
  // record (null when it was not made).
  bool SendOrder(const std::string& symbol, const std::string& contractType,
                 std::function<void(std::shared_ptr<Result> answer)> answered = {},
                 std::string* whyNotSent = nullptr);

  // Why the inputs cannot be used; empty when they can. UI thread.
  std::string Unusable() const;

 private:
  struct Inputs {
    int32_t Duration = 0;
    std::string Unit;
    double Amount = 0;
  };
  std::optional<Inputs> ReadInputs(std::string& why) const;
  nlohmann::ordered_json Parameters(const std::string& symbol, const std::string& contractType) const;
  // One round: the wait, then both proposals unless a later Send started another (pool thread).
  struct RoundClock;
  static void ProposalRound(QPointer<TFrame65> self, std::shared_ptr<RoundClock> clock, uint64_t round);
  // Numbers the next round and wakes the rounds still waiting: they would change nothing now.
  uint64_t NextRound();
  // Both payout labels at once (the reason the inputs cannot be used).
  void ShowOnBothLabels(const std::string& text);

  // The number of the last Send's round (UI thread): calls within one millisecond still leave
  // one round.
  uint64_t lastRound_ = 0;
  // The unit the trader chose, kept while a rebuild finds no units to offer (a reconnect that has
  // not listed them yet).
  QString chosenUnit_;
  // The last round's number as the waiting rounds see it on their pool threads.
  std::shared_ptr<RoundClock> rounds_;
  QPointer<QLabel> riseLabel_, fallLabel_;
};

// Ends the main window's proposal rounds still waiting out their delay (the exit starts).
void EndProposalRounds();
