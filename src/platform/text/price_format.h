// Prices written by a number pattern such as "##########.00000", as charts and the data window show them.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Writes value by a pattern of "#" (an optional digit), "0" (a required digit) and one "." (the
// decimal separator): the value is rounded to as many decimals as the pattern has digits after
// its point, halves away from zero on the value's 15-significant-digit form; optional decimals
// drop their trailing zeros. The whole part always has at least one digit, so a price below 1
// keeps its leading zero ("0.12345"), and the pattern's required whole digits pad it with zeros.
// A value that rounds to zero has no minus sign; not-a-number and the infinities read NAN, INF
// and -INF. Characters other than "#", "0" and "." in the pattern are ignored.
std::string FormatPrice(double value, std::string_view pattern, std::string_view decimalSeparator = ".");

}  // namespace text
