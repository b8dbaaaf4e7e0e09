// Shared helper functions: chart identifiers, period names, currency signs and colour texts.
#pragma once

#include <cstdint>
#include <string>

#include "sys/guid.h"

// The UI's 32-bit alpha colour: alpha in the top byte, then red, green and blue in the low byte.
using AlphaColor = uint32_t;

// Reads text by a strftime-style format as local standard time. Raises std::invalid_argument
// "Failed to parse date time string" when the text does not match and std::runtime_error
// "Failed to convert tm to epoch time" when the time cannot be converted.
int64_t stringToEpoch(const std::string& text, const std::string& format);

bool IntToBool(int32_t value);

// A new chart identifier drawn from a random GUID.
std::string GenerateGUID();
// The identifier text of a given GUID: Data1, Data2, Data3, then Data4 read as two little-endian
// 32-bit numbers, as "%8.8X-%4.4X-%4.4X-%4.4X-%12.12X".
std::string GenerateGUID(const sys::Guid& guid);

// Time-frame names for a bar length in seconds; unlisted lengths give the one-minute name.
std::string PeriodSec(int32_t seconds);    // "Minute5", "Hour1", ...
std::string PeriodAb(int32_t seconds);     // "M5", "H1", ...
std::string PeriodValue(int32_t seconds);  // AngelOne interval names: "FIVE_MINUTE", ...

// "$" for USD, the euro sign for EUR, "$" for every other code.
std::string CurrencySymbol(const std::string& code);

// "ARGB(a, r, g, b)" with decimal components.
std::string ColorToString1(AlphaColor colour);
// Reads "ARGB(a, r, g, b)" or "RGB(r, g, b)" (opaque). Raises Exception for any other text and
// for a component outside 0 to 255.
AlphaColor StringToColor1(const std::string& text);
