// The shared helper functions behind chart identifiers, period names, currency signs and colours.
#include "core/helpers.h"

#include <cstdio>
#include <stdexcept>

#include "core/exception.h"
#include "text/time_format.h"

int64_t stringToEpoch(const std::string& text, const std::string& format) {
  const std::optional<std::tm> calendar = text::ParseTime(text, format);
  if (!calendar) throw std::invalid_argument("Failed to parse date time string");
  const std::optional<int64_t> seconds = text::LocalTimeToUnix(*calendar);
  if (!seconds) throw std::runtime_error("Failed to convert tm to epoch time");
  return *seconds;
}

bool IntToBool(int32_t value) {
  return value != 0;
}

std::string GenerateGUID() {
  const std::optional<sys::Guid> guid = sys::NewGuid();
  // Without a random source there is no identifier that could not collide with a stored one.
  if (!guid) throw std::runtime_error("Failed to generate GUID");
  return GenerateGUID(*guid);
}

std::string GenerateGUID(const sys::Guid& guid) {
  auto littleEndian = [&](int first) {
    return static_cast<uint32_t>(guid.Data4[first]) | static_cast<uint32_t>(guid.Data4[first + 1]) << 8 |
           static_cast<uint32_t>(guid.Data4[first + 2]) << 16 |
           static_cast<uint32_t>(guid.Data4[first + 3]) << 24;
  };
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%8.8X-%4.4X-%4.4X-%4.4X-%12.12X", static_cast<unsigned>(guid.Data1),
                static_cast<unsigned>(guid.Data2), static_cast<unsigned>(guid.Data3),
                static_cast<unsigned>(littleEndian(0)), static_cast<unsigned>(littleEndian(4)));
  return buffer;
}

namespace {

// One row per listed bar length; a null name means the column has no entry for it.
struct PeriodNames {
  int32_t seconds;
  const char* sec;
  const char* ab;
  const char* value;
};

constexpr PeriodNames kPeriods[] = {
    {180, nullptr, nullptr, "THREE_MINUTE"},
    {300, "Minute5", "M5", "FIVE_MINUTE"},
    {600, nullptr, nullptr, "TEN_MINUTE"},
    {900, "Minute15", "M15", "FIFTEEN_MINUTE"},
    {1800, "Minute30", "M30", "THIRTY_MINUTE"},
    {3600, "Hour1", "H1", "ONE_HOUR"},
    {14400, "Hour4", "H4", nullptr},
    {86400, nullptr, nullptr, "ONE_DAY"},
    {604800, "Week1", "W1", nullptr},
    {2629746, "Month", "MN1", nullptr},  // a mean Gregorian month
};

// Every length that the column does not list gets the one-minute name.
constexpr PeriodNames kOneMinute = {60, "Minute1", "M1", "ONE_MINUTE"};

std::string PeriodName(int32_t seconds, const char* PeriodNames::*column) {
  for (const PeriodNames& row : kPeriods)
    if (row.seconds == seconds && row.*column) return row.*column;
  return kOneMinute.*column;
}

}  // namespace

std::string PeriodSec(int32_t seconds) {
  return PeriodName(seconds, &PeriodNames::sec);
}

std::string PeriodAb(int32_t seconds) {
  return PeriodName(seconds, &PeriodNames::ab);
}

std::string PeriodValue(int32_t seconds) {
  return PeriodName(seconds, &PeriodNames::value);
}

std::string CurrencySymbol(const std::string& code) {
  if (code == "EUR") return "\xE2\x82\xAC";
  return "$";
}

std::string ColorToString1(AlphaColor colour) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "ARGB(%d, %d, %d, %d)", static_cast<int>(colour >> 24 & 0xFF),
                static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                static_cast<int>(colour & 0xFF));
  return buffer;
}

AlphaColor StringToColor1(const std::string& text) {
  // Read as long: an int conversion would wrap a huge number into range (4294967297 as 1).
  long a = 0, r = 0, g = 0, b = 0;
  if (std::sscanf(text.c_str(), "ARGB(%ld, %ld, %ld, %ld)", &a, &r, &g, &b) != 4) {
    if (std::sscanf(text.c_str(), "RGB(%ld, %ld, %ld)", &r, &g, &b) != 3)
      throw Exception("Invalid color format. Expected RGB(...) or ARGB(...)");
    a = 255;
  }
  for (long component : {a, r, g, b})
    if (component < 0 || component > 255) throw Exception("Color components out of range (0-255)");
  return static_cast<AlphaColor>(a) << 24 | static_cast<AlphaColor>(r) << 16 |
         static_cast<AlphaColor>(g) << 8 | static_cast<AlphaColor>(b);
}
