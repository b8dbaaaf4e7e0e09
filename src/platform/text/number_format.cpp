// General, two-decimal and integer number texts, independent of the process's C locale.
#include "text/number_format.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace text {
namespace {

// The value rounded to 15 significant digits: the digits without trailing zeros and the
// decimal exponent of the first digit (value = d.ddd x 10^exponent).
struct Decimal15 {
  std::string digits;
  int exponent = 0;
};

Decimal15 ToDecimal15(double magnitude) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
  Decimal15 d;
  if (ec != std::errc()) return d;
  const std::string_view s(buffer, static_cast<size_t>(end - buffer));
  const size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  return d;
}

const char* NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

}  // namespace

std::string FormatGeneral(double value, std::string_view decimalSeparator) {
  if (const char* special = NonFinite(value)) return special;
  if (value == 0) return "0";
  const Decimal15 d = ToDecimal15(std::fabs(value));
  std::string out = value < 0 ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent < -4 || d.exponent >= 15) {
    out += d.digits[0];
    if (count > 1) {
      out += decimalSeparator;
      out.append(d.digits, 1);
    }
    out += 'E';
    out += std::to_string(d.exponent);
  } else if (d.exponent < 0) {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else {
    const int whole = d.exponent + 1;
    if (count <= whole) {
      out += d.digits;
      out.append(static_cast<size_t>(whole - count), '0');
    } else {
      out.append(d.digits, 0, static_cast<size_t>(whole));
      out += decimalSeparator;
      out.append(d.digits, static_cast<size_t>(whole));
    }
  }
  return out;
}

std::string FormatTwoDecimals(double value, std::string_view decimalSeparator) {
  if (const char* special = NonFinite(value)) return special;
  std::string whole = "0";
  std::string fraction = "00";
  if (value != 0) {
    const Decimal15 d = ToDecimal15(std::fabs(value));
    // Place the digits on a grid of units and hundredths, then round on the digit after.
    std::string units;                // every digit down to the hundredths
    const int last = d.exponent + 2;  // digits needed down to hundredths = exponent + 3
    if (last >= 0) {
      units = d.digits.substr(0, std::min<size_t>(d.digits.size(), static_cast<size_t>(last + 1)));
      units.append(static_cast<size_t>(last + 1) - units.size(), '0');
    }
    const size_t next = static_cast<size_t>(last + 1);
    char roundDigit = '0';
    if (last >= -1 && next < d.digits.size()) roundDigit = d.digits[next];
    if (roundDigit >= '5') {
      if (units.empty()) units = "0";
      int i = static_cast<int>(units.size()) - 1;
      while (i >= 0 && units[static_cast<size_t>(i)] == '9') units[static_cast<size_t>(i--)] = '0';
      if (i < 0)
        units.insert(units.begin(), '1');
      else
        ++units[static_cast<size_t>(i)];
    }
    if (units.size() < 3) units.insert(0, 3 - units.size(), '0');
    whole = units.substr(0, units.size() - 2);
    fraction = units.substr(units.size() - 2);
    const size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
  }
  const bool negative = value < 0 && (whole != "0" || fraction != "00");
  return (negative ? "-" : "") + whole + std::string(decimalSeparator) + fraction;
}

std::string FormatInteger(int64_t value) {
  return std::to_string(value);
}

std::string UserDecimalSeparator() {
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) return ".";
  std::string separator = nl_langinfo_l(RADIXCHAR, user);
  freelocale(user);
  return separator.empty() ? "." : separator;
}

}  // namespace text
