// Live updates of a chart: Quotex prices on the socket thread and Deriv bars on the UI thread,
// folded into the newest candle or opening a new one.
#include "chart/chart_ex.h"
#include "core/static.h"

void ChartEx::OnTick(int64_t epoch, double price) {
  if (!Loaded) return;
  const int32_t timeFrame = TimeFrame;
  // A chart without a bar length cannot tell one period from the next.
  if (timeFrame <= 0) return;
  const bool changed = WithCandles([&] {
    if (Candles.empty()) return false;
    Candle& last = Candles.back();
    if (epoch < static_cast<int64_t>(last.Epoch) + timeFrame) {
      if (price > last.High) last.High = static_cast<float>(price);
      if (price < last.Low) last.Low = static_cast<float>(price);
      last.Close = static_cast<float>(price);
    } else {
      Candle opened;
      opened.Epoch = static_cast<int32_t>(epoch / timeFrame * timeFrame);
      opened.Open = price;
      opened.Close = opened.High = opened.Low = static_cast<float>(price);
      Candles.push_back(opened);
      ClampFirstVisibleLocked();
    }
    return true;
  });
  // The socket thread never waits for a paint: the repaint is queued and folded with others.
  if (changed && Active) QueueRepaint(ScrollToEnd);
}

void ChartEx::OnTick(Ohlc bar, bool) {
  if (!Loaded || myclass->BrokerType.Get() != "Binary") return;
  enum class Change { None, Updated, Opened };
  const Change change = WithCandles([&] {
    if (Candles.empty()) return Change::None;
    const int32_t newest = Candles.back().Epoch;
    // Candles stay oldest first: a bar older than the newest candle is a late one.
    if (bar.OpenTime < newest) return Change::None;
    const bool opens = bar.OpenTime != newest;
    if (opens) {
      Candles.emplace_back().Epoch = bar.OpenTime;
      ClampFirstVisibleLocked();
    }
    Candle& target = Candles.back();
    target.Open = bar.Open;
    target.High = static_cast<float>(bar.High);
    target.Low = static_cast<float>(bar.Low);
    target.Close = static_cast<float>(bar.Close);
    return opens ? Change::Opened : Change::Updated;
  });
  if (change != Change::None && Active) SynchronizeRepaint(change == Change::Opened);
}
