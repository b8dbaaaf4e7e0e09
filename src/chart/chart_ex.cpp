// ChartEx's construction, its repaint hand-overs, the scroll-to-end and price-format rules, the
// series and time-frame changes, and the date and exchange helpers.
#include "chart/chart_ex.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "text/time_format.h"
#include "ui/canvas.h"
#include "ui/dispatch.h"

// The repaint requests waiting for the UI thread. Shared with the queued hand-over, so that one
// arriving after the chart was deleted (on the UI thread) finds it gone.
struct ChartEx::Pending {
  std::atomic<bool> queued{false};
  std::atomic<bool> scroll{false};
};

ChartEx::ChartEx() : CrossHairObject(std::make_unique<ChartObject>()), pending_(std::make_shared<Pending>()) {
  BullBrush.Color = BullFillColor;
  BearBrush.Color = BearFillColor;
}

ChartEx::~ChartEx() = default;

void ChartEx::QueueRepaint(bool scroll) {
  if (scroll) pending_->scroll = true;
  if (pending_->queued.exchange(true)) return;
  std::weak_ptr<Pending> weak = pending_;
  ui::Queue([this, weak] {
    const auto pending = weak.lock();
    if (!pending) return;
    // Cleared before the work, so a request made meanwhile queues a repaint of its own.
    pending->queued = false;
    RepaintNow(pending->scroll.exchange(false));
  });
}

void ChartEx::RepaintNow(bool scroll) {
  if (scroll) ApplyScrollToEnd();
  if (Active && PaintBox) PaintBox->Repaint();
}

void ChartEx::SynchronizeRepaint(bool scroll) {
  ui::Synchronize([this, scroll] { RepaintNow(scroll); });
}

void ChartEx::ApplyScrollToEnd() {
  if (!ScrollToEnd || !PaintBox) return;
  const std::string sample = WithCandles([this] { return WidthSample; });
  const ui::Canvas measure;
  const int room = static_cast<int>(PaintBox->Width() - measure.TextWidth(sample) - 15 - Shift);
  const int slots = static_cast<int>(room / CandleStep);
  WithCandles([&] { FirstVisible = std::max(0, static_cast<int>(Candles.size()) - slots + 1); });
}

void ChartEx::ApplyPriceFormat(const std::string& openText) {
  WithCandles([&] { ApplyPriceFormatLocked(openText); });
}

void ChartEx::ApplyPriceFormatLocked(const std::string& openText) {
  PriceFormat = "##########.";
  HeightSample.clear();
  WidthSample.clear();
  const std::size_t point = openText.find('.');
  const std::size_t integerPart = point == std::string::npos ? openText.size() : point + 1;
  for (std::size_t i = 0; i < integerPart; ++i) {
    HeightSample += '0';
    WidthSample = HeightSample + '0';
  }
  for (int32_t i = 0; i < Digit; ++i) {
    PriceFormat += '0';
    HeightSample += '0';
    WidthSample = HeightSample + '0';
  }
}

void ChartEx::TakeCandlesLocked(std::vector<Candle> candles, const std::string& openText) {
  Candles = std::move(candles);
  ApplyPriceFormatLocked(openText);
  ClampFirstVisibleLocked();
}

bool ChartEx::SetLoadedCandles(uint64_t request, int32_t timeFrame, std::vector<Candle> candles,
                               const std::string& openText) {
  return WithCandles([&] {
    // Checked under the guard, so a newer load's candles can never be replaced by an older reply.
    if (request != loadRequests_ || timeFrame != TimeFrame) return false;
    TakeCandlesLocked(std::move(candles), openText);
    ++loadedSets_;
    ++cacheWritesBehind_[timeFrame];
    return true;
  });
}

bool ChartEx::SetCachedCandles(uint64_t readFrom, int32_t timeFrame, std::vector<Candle> candles,
                               const std::string& openText) {
  return WithCandles([&] {
    if (timeFrame != TimeFrame || loadedSets_ != readFrom || cacheWritesBehind_[timeFrame] > 0) return false;
    TakeCandlesLocked(std::move(candles), openText);
    return true;
  });
}

void ChartEx::ClampFirstVisibleLocked() {
  const int32_t count = static_cast<int32_t>(Candles.size());
  // Before the first paint VisibleCount is 0: then at least the newest candle stays in view.
  const int32_t last = std::max(0, count - std::max<int32_t>(VisibleCount - 1, 1));
  FirstVisible = std::clamp(FirstVisible, 0, last);
}

void ChartEx::ChangeSeriesType(int type) {
  SeriesType = static_cast<ChartType>(type);
  if (PaintBox) PaintBox->Repaint();
}

int64_t ChartEx::stringToEpoch(const std::string& text, const std::string& format) {
  std::optional<std::tm> calendar = text::ParseTime(text, format);
  if (!calendar) throw std::invalid_argument("Failed to parse date time string");
  // The texts are Indian Standard Time; the conversion normalises the shifted fields.
  calendar->tm_hour -= 5;
  calendar->tm_min -= 30;
  const std::optional<int64_t> seconds = text::LocalTimeToUnix(*calendar);
  if (!seconds) throw std::runtime_error("Failed to convert tm to epoch time");
  return *seconds;
}

int ExchangeEnum(const std::string& text) {
  struct Code {
    const char* name;
    int value;
  };
  static constexpr Code kCodes[] = {{"NSE", 1}, {"NFO", 2}, {"BSE", 3}, {"BFO", 4},
                                    {"MCX", 5}, {"NCO", 7}, {"CDS", 13}};
  for (const Code& code : kCodes)
    if (text == code.name) return code.value;
  return -1;
}
