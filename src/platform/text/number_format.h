// Numbers written the way the terminal shows and stores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The general float-to-text form: rounded to 15 significant digits, trailing zeros dropped,
// fixed notation for decimal exponents -4 to 14 and otherwise scientific as 1E20, 1.5E-7.
// Not-a-number and the infinities read NAN, INF and -INF.
std::string FormatGeneral(double value, std::string_view decimalSeparator = ".");

// The pattern "0.00": two decimals, halves rounded away from zero on the value's 15-digit
// decimal form (so 1.005 gives 1.01). A value that rounds to zero has no minus sign.
std::string FormatTwoDecimals(double value, std::string_view decimalSeparator = ".");

// A magnitude rounded to 15 significant digits: the digits without trailing zeros and the
// decimal exponent of the first digit (magnitude = d.ddd x 10^exponent).
struct Decimal15 {
  std::string digits;
  int exponent = 0;
};
Decimal15 ToDecimal15(double magnitude);

// "%i" and "%ld": a plain decimal integer.
std::string FormatInteger(int64_t value);

// The decimal separator of the user's locale (LC_NUMERIC of the environment); "." when unset.
std::string UserDecimalSeparator();

}  // namespace text
