// The calls the Quotex road makes into windows and charts, as slots the main window fills, so
// that brokers/ reaches no window header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ChartEx;

// What the PIN box gave back: whether OK closed it, and the text of its edit box (UTF-8).
struct PinBoxAnswer {
  bool Accepted = false;
  std::string Code;
};

// Each slot is empty until its owner installs it, before the supervisor is resumed; an empty
// slot does nothing (an empty PIN box slot counts as Cancel).
struct QuotexHooks {
  // Asks for the code in a new PIN box and returns its answer; called on the signing-in thread,
  // which it holds until the box is answered (the UI thread stays free meanwhile). notice is empty
  // for the first ask, else why the code is asked again (the site refused the one typed).
  std::function<PinBoxAnswer(const std::string& notice)> ShowPinBox;
  // ChartEx::OnTick: one live price at a Unix second, for a chart whose instrument code
  // (ChartHook.ChartSymbolValue) is the price's.
  std::function<void(ChartEx* chart, int64_t time, double price)> ChartOnTick;
  // ChartEx::LoadChart: reloads the chart's history.
  std::function<void(ChartEx* chart)> ChartLoad;
  // TForm60::SendOrderGridInitilize: rebuilds the Quotex trade panel from SymbolCollection.
  std::function<void()> SendOrderGridInitilize;
};

extern QuotexHooks QuotexWindowHooks;
