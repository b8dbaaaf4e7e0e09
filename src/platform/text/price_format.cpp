// Price pattern formatting: rounding on the 15-digit decimal form, then padding by the pattern.
#include "text/price_format.h"

#include <algorithm>
#include <cmath>

#include "text/number_format.h"

namespace text {
namespace {

struct Pattern {
  int wholeZeros = 0;      // required digits before the point
  int fractionZeros = 0;   // required decimals
  int fractionHashes = 0;  // optional decimals after the required ones
};

Pattern ReadPattern(std::string_view pattern) {
  Pattern p;
  bool afterPoint = false;
  for (char c : pattern) {
    if (c == '.') {
      afterPoint = true;
    } else if (c == '0') {
      ++(afterPoint ? p.fractionZeros : p.wholeZeros);
    } else if (c == '#' && afterPoint) {
      ++p.fractionHashes;
    }
  }
  return p;
}

// The magnitude rounded half away from zero to `decimals` places on its 15-significant-digit
// form, as the digits of magnitude x 10^decimals (no leading zeros; "0" for zero).
std::string RoundedUnits(double magnitude, int decimals) {
  if (magnitude == 0) return "0";
  const Decimal15 d = ToDecimal15(magnitude);
  // How many of the significant digits stand at or above the last kept decimal.
  const long keep = static_cast<long>(d.exponent) + 1 + decimals;
  if (keep < 0) return "0";
  const size_t kept = static_cast<size_t>(keep);
  std::string units = d.digits.substr(0, std::min(kept, d.digits.size()));
  units.append(kept - units.size(), '0');
  if (kept < d.digits.size() && d.digits[kept] >= '5') {
    long i = keep - 1;
    while (i >= 0 && units[static_cast<size_t>(i)] == '9') units[static_cast<size_t>(i--)] = '0';
    if (i < 0)
      units.insert(units.begin(), '1');
    else
      ++units[static_cast<size_t>(i)];
  }
  const size_t first = units.find_first_not_of('0');
  return first == std::string::npos ? "0" : units.substr(first);
}

}  // namespace

std::string FormatPrice(double value, std::string_view pattern, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const Pattern p = ReadPattern(pattern);
  const int decimals = p.fractionZeros + p.fractionHashes;
  std::string units = RoundedUnits(std::fabs(value), decimals);
  const bool negative = value < 0 && units != "0";
  const size_t minimum = static_cast<size_t>(decimals + std::max(1, p.wholeZeros));
  if (units.size() < minimum) units.insert(0, minimum - units.size(), '0');
  std::string whole = units.substr(0, units.size() - static_cast<size_t>(decimals));
  std::string fraction = units.substr(whole.size());
  size_t fractionLength = fraction.size();
  while (fractionLength > static_cast<size_t>(p.fractionZeros) && fraction[fractionLength - 1] == '0')
    --fractionLength;
  fraction.resize(fractionLength);
  std::string out = negative ? "-" : "";
  out += whole;
  if (!fraction.empty()) {
    out += decimalSeparator;
    out += fraction;
  }
  return out;
}

}  // namespace text
