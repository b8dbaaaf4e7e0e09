// strftime formatting and get_time parsing of calendar times.
#include "text/time_format.h"

#include <iomanip>
#include <sstream>
#include <vector>

namespace text {
namespace {

std::string Format(const std::tm& calendar, const std::string& format, size_t maxLength) {
  if (format.empty()) return {};
  // One byte more than maxLength for strftime's terminating null: with the default 255 the buffer
  // is 256, so a 255-character text fits; strftime returns 0 when the text does not fit, which
  // gives an empty string.
  std::vector<char> buffer(maxLength + 1);
  const size_t written = std::strftime(buffer.data(), buffer.size(), format.c_str(), &calendar);
  return std::string(buffer.data(), written);
}

}  // namespace

std::string FormatLocalTime(int64_t unixSeconds, const std::string& format, size_t maxLength) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm calendar{};
  // localtime_r fills the caller's record rather than a shared static one, so calls from several
  // threads do not overwrite each other.
  if (!localtime_r(&t, &calendar)) return {};
  return Format(calendar, format, maxLength);
}

std::string FormatUtcTime(int64_t unixSeconds, const std::string& format, size_t maxLength) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm calendar{};
  if (!gmtime_r(&t, &calendar)) return {};
  return Format(calendar, format, maxLength);
}

std::optional<std::tm> ParseTime(const std::string& text, const std::string& format) {
  std::tm calendar{};
  std::istringstream stream(text);
  stream >> std::get_time(&calendar, format.c_str());
  // fail is set when the text does not match the format; fields the format does not name keep the
  // zero they started with.
  if (stream.fail()) return std::nullopt;
  return calendar;
}

std::optional<int64_t> LocalTimeToUnix(std::tm calendar) {
  // mktime also normalizes out-of-range fields before converting, so a 32nd day rolls into the
  // next month instead of failing.
  const std::time_t t = std::mktime(&calendar);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace text
