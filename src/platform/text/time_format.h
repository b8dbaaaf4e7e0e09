// Calendar texts: Unix seconds written through strftime, and texts read back by a format.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace text {

// The moment as local time, or as UTC, written with a strftime format; empty when the moment
// cannot be represented or the text would exceed maxLength characters.
std::string FormatLocalTime(int64_t unixSeconds, const std::string& format, size_t maxLength = 255);
std::string FormatUtcTime(int64_t unixSeconds, const std::string& format, size_t maxLength = 255);

// Reads text by a strftime-style format (std::get_time) into a calendar record whose fields
// start at zero; nullopt when the text does not match.
std::optional<std::tm> ParseTime(const std::string& text, const std::string& format);

// The calendar record taken as local time (mktime, the record's own daylight-saving flag);
// nullopt when it cannot be converted (mktime's -1).
std::optional<int64_t> LocalTimeToUnix(std::tm calendar);

}  // namespace text
