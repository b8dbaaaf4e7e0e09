// General, two-decimal and integer number texts, independent of the process's C locale.
#include "text/number_format.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "text/price_format.h"

namespace text {
namespace {

const char* NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

}  // namespace

// Precision 14 in scientific form gives 15 significant digits. For example, 1234.5 becomes
// "1.23450000000000e+03", digits "12345" and exponent 3. On a to_chars error the result stays
// empty with exponent 0.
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

std::string FormatGeneral(double value, std::string_view decimalSeparator) {
  if (const char* special = NonFinite(value)) return special;
  // Zero is caught here because the digit logic below needs a nonzero magnitude; -0.0 also gives
  // "0".
  if (value == 0) return "0";
  const Decimal15 d = ToDecimal15(std::fabs(value));
  std::string out = value < 0 ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  // Scientific form for exponents below -4 or from 15 up. For example, 1.2e-5 gives "1.2E-5" and
  // 1e20 gives "1E20".
  if (d.exponent < -4 || d.exponent >= 15) {
    out += d.digits[0];
    if (count > 1) {
      out += decimalSeparator;
      out.append(d.digits, 1);
    }
    out += 'E';
    out += std::to_string(d.exponent);
  } else if (d.exponent < 0) {
    // Exponent -4 with digits "12" gives "0" + separator + "000" + "12" = "0.00012".
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else {
    // whole is the count of digits before the separator. For example, 1234.5 gives 4, so "1234" +
    // "." + "5". 1200 (digits "12", exponent 3) is padded to "1200".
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
  return FormatPrice(value, "0.00", decimalSeparator);
}

std::string FormatInteger(int64_t value) {
  return std::to_string(value);
}

std::string UserDecimalSeparator() {
  // An empty locale name takes LC_NUMERIC from the environment. Failure, such as an unknown
  // locale, falls back to ".".
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) return ".";
  // The text nl_langinfo_l returns belongs to the locale, so it is copied into separator before
  // freelocale.
  std::string separator = nl_langinfo_l(RADIXCHAR, user);
  freelocale(user);
  return separator.empty() ? "." : separator;
}

}  // namespace text
