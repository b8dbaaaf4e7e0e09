// Price pattern: decimals by the pattern, rounding on the 15-digit form, the kept leading zero.
#include "text/price_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormatPrice, WritesByThePattern) {
  struct Case {
    double value;
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {1.23456, "##########.00000", "1.23456"},
      {0.12345, "##########.00000", "0.12345"},  // the leading zero stays
      {0, "##########.00000", "0.00000"},
      {1234.5, "##########.00000", "1234.50000"},
      {12345678901234.0, "##########.00", "12345678901234.00"},  // more digits than the pattern's
      {1.234565, "##########.00000", "1.23457"},                 // half away from zero
      {1.005, "0.00", "1.01"},                                   // on the 15-digit form
      {-1.234565, "##########.00000", "-1.23457"},
      {-0.000004, "##########.00000", "0.00000"},  // no minus sign on a rounded zero
      {9.999996, "##########.00000", "10.00000"},
      {0.5, "##########.", "1"},  // no decimals: no separator
      {3.1, "0000.00", "0003.10"},
      {1.2, "0.0##", "1.2"},  // optional decimals drop their trailing zeros
      {1.23456, "0.0##", "1.235"},
      {1e-9, "##########.00000", "0.00000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::FormatPrice(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(FormatPrice, UsesTheGivenSeparatorAndNamesNonFiniteValues) {
  EXPECT_EQ(text::FormatPrice(0.12345, "##########.00000", ","), "0,12345");
  EXPECT_EQ(text::FormatPrice(std::nan(""), "##########.00000"), "NAN");
  EXPECT_EQ(text::FormatPrice(-std::numeric_limits<double>::infinity(), "##########.00000"), "-INF");
}

}  // namespace
