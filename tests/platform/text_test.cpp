// Number, time and regular-expression texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/time_zone.h"
#include "text/number_format.h"
#include "text/regex.h"
#include "text/time_format.h"

namespace {

// Values round to 15 significant digits and trailing zeros are dropped. Exponent form with a
// capital E is used when the decimal exponent is 15 or more, or below -4. So 1e14 and 0.0001 print
// plainly, while 1.23e15 and 1e-5 do not. 999999999999999.9 rounds up to 1E15, which crosses into
// exponent form. Negative zero prints as 0.
TEST(FormatGeneral, FifteenSignificantDigitsShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {10, "10"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {1.2345, "1.2345"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {static_cast<double>(1.1f), "1.10000002384186"},  // a widened float keeps its extra digits
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {1e14, "100000000000000"},
      {1234567890123456.0, "1.23456789012346E15"},
      {999999999999999.9, "1E15"},  // rounding carries into a sixteenth digit
      {1e20, "1E20"},
      {-1.5e20, "-1.5E20"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::FormatGeneral(c.value), c.text) << c.value;
}

TEST(FormatGeneral, UsesTheGivenDecimalSeparator) {
  // Only the decimal point is replaced, and a whole number gets no separator at all.
  EXPECT_EQ(text::FormatGeneral(2.5, ","), "2,5");
  EXPECT_EQ(text::FormatGeneral(1.5e-7, ","), "1,5E-7");
  EXPECT_EQ(text::FormatGeneral(0.001, ","), "0,001");
  EXPECT_EQ(text::FormatGeneral(10, ","), "10");
}

// 1.005 is stored slightly below 1.005, yet it gives 1.01, so the rounding does not work on the
// exact binary value. -0.005 keeps its minus sign, while -0.004 rounds to an unsigned 0.00. 1e20
// prints in full, with no exponent.
TEST(FormatTwoDecimals, RoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1250.5, "1250.50"},
      {-3.2, "-3.20"},
      {0, "0.00"},
      {1.005, "1.01"},
      {2.675, "2.68"},
      {0.995, "1.00"},
      {99.999, "100.00"},
      {0.005, "0.01"},
      {-0.005, "-0.01"},
      {-0.004, "0.00"},
      {0.0049, "0.00"},
      {1e-9, "0.00"},
      {7, "7.00"},
      {0.1, "0.10"},
      {123456789.125, "123456789.13"},
      {1e20, "100000000000000000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::FormatTwoDecimals(c.value), c.text) << c.value;
  EXPECT_EQ(text::FormatTwoDecimals(1250.5, ","), "1250,50");
}

TEST(FormatInteger, PlainDecimal) {
  EXPECT_EQ(text::FormatInteger(0), "0");
  EXPECT_EQ(text::FormatInteger(-300), "-300");
  // INT64_MAX checks that the full 64-bit range prints without overflow.
  EXPECT_EQ(text::FormatInteger(INT64_MAX), "9223372036854775807");
}

// The zone is Asia/Kolkata at UTC+5:30, so 14:07:09 UTC shows as 19:37:09 local. The last argument
// is a maximum length: the text has 19 characters, so 18 gives an empty result and 19 fits.
TEST(TimeFormat, LocalAndUtcThroughStrftime) {
  testsupport::ScopedTimeZone zone("Asia/Kolkata");
  const int64_t moment = 1709647629;  // 2024-03-05 14:07:09 UTC
  EXPECT_EQ(text::FormatUtcTime(moment, "%d-%m-%Y %H:%M:%S"), "05-03-2024 14:07:09");
  EXPECT_EQ(text::FormatLocalTime(moment, "%d-%m-%Y %H:%M:%S"), "05-03-2024 19:37:09");
  EXPECT_EQ(text::FormatLocalTime(moment, "%d-%b-%Y %H:%M"), "05-Mar-2024 19:37");
  EXPECT_EQ(text::FormatUtcTime(0, "%d-%m-%Y %H:%M:%S"), "01-01-1970 00:00:00");
  EXPECT_EQ(text::FormatUtcTime(moment, "%d-%m-%Y %H:%M:%S", 18), "") << "longer than allowed";
  EXPECT_EQ(text::FormatUtcTime(moment, "%d-%m-%Y %H:%M:%S", 19), "05-03-2024 14:07:09");
}

TEST(TimeFormat, ParseAndConvertLocalTime) {
  testsupport::ScopedTimeZone zone("Asia/Kolkata");
  // tm_year counts from 1900 (124 is 2024) and tm_mon from 0 (2 is March). Converting back through
  // the local zone returns the same Unix moment. Text that does not fit the format, or empty text,
  // gives no value.
  std::optional<std::tm> calendar = text::ParseTime("2024-03-05 19:37:09", "%Y-%m-%d %H:%M:%S");
  ASSERT_TRUE(calendar.has_value());
  EXPECT_EQ(calendar->tm_year, 124);
  EXPECT_EQ(calendar->tm_mon, 2);
  EXPECT_EQ(calendar->tm_mday, 5);
  EXPECT_EQ(calendar->tm_isdst, 0);
  EXPECT_EQ(text::LocalTimeToUnix(*calendar), std::optional<int64_t>(1709647629));

  EXPECT_FALSE(text::ParseTime("05/03/2024", "%Y-%m-%d").has_value());
  EXPECT_FALSE(text::ParseTime("", "%Y-%m-%d").has_value());
}

// Patterns written in lower case must match mixed-case subjects that span lines. Groups holds the
// whole match first and then the one capture, so it has two entries.
TEST(Regex, SignInPatternsCaseInsensitiveMultiLine) {
  const unsigned options = text::RegexCaseInsensitive | text::RegexMultiLine;
  struct Case {
    const char* pattern;
    const char* subject;
    const char* value;
  };
  const Case cases[] = {
      {R"re(<input[^>]*name=["']_token["'][^>]*value=["']([^"']+)["'])re",
       "<form>\n<INPUT type=\"hidden\" NAME='_token' Value=\"AbC123\">\n</form>", "AbC123"},
      {R"re("token"\s*:\s*"([^"]+)")re", "{\"data\":{\"TOKEN\" :\n \"s3cr3t\"}}", "s3cr3t"},
      {R"re("id"\s*:\s*"(\d+)")re", "{\"id\":\"x\",\"Id\": \"4711\"}", "4711"},
      {R"re("currencyCode"\s*:\s*"([^"]+)")re", "{\"currencycode\":\"USD\"}", "USD"},
  };
  for (const Case& c : cases) {
    const text::Regex regex = text::Regex::Compile(c.pattern, options);
    ASSERT_TRUE(regex.IsValid()) << regex.Error();
    std::optional<text::RegexMatch> match = regex.Match(c.subject);
    ASSERT_TRUE(match.has_value()) << c.pattern;
    ASSERT_EQ(match->Groups.size(), 2u);
    EXPECT_EQ(match->Groups[1], c.value);
  }
}

TEST(Regex, OptionsChangeWhatMatches) {
  // Without options, matching is case-sensitive and ^ and $ anchor to the whole subject. With the
  // multi-line option, ^b$ matches the middle line, which starts at byte offset 2.
  EXPECT_FALSE(text::Regex::Compile("abc").Match("ABC").has_value());
  EXPECT_TRUE(text::Regex::Compile("abc", text::RegexCaseInsensitive).Match("ABC").has_value());
  EXPECT_FALSE(text::Regex::Compile("^b$").Match("a\nb\nc").has_value());
  std::optional<text::RegexMatch> line = text::Regex::Compile("^b$", text::RegexMultiLine).Match("a\nb\nc");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->Offset, 2u);
}

// A bad pattern gives a Regex that reports invalid with an error text instead of throwing.
// Matching with it finds nothing.
TEST(Regex, CompileErrorComesBackAsValue) {
  const text::Regex regex = text::Regex::Compile("(unclosed");
  EXPECT_FALSE(regex.IsValid());
  EXPECT_FALSE(regex.Error().empty());
  EXPECT_FALSE(regex.Match("unclosed").has_value());
  EXPECT_TRUE(regex.MatchAll("unclosed").empty());
}

TEST(Regex, MatchAllAndGroups) {
  // Group 1 takes the first digit of each run and group 2 takes the rest. In "a1b22c333" the
  // second run starts at offset 3 and the third leaves "33" for group 2.
  const text::Regex digits = text::Regex::Compile(R"((\d)(\d*))");
  std::vector<text::RegexMatch> all = digits.MatchAll("a1b22c333");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Groups[0], "1");
  EXPECT_EQ(all[0].Groups[2], "");
  EXPECT_EQ(all[1].Offset, 3u);
  EXPECT_EQ(all[2].Groups[2], "33");

  // An unset group is empty; empty matches advance by whole characters.
  std::optional<text::RegexMatch> optional = text::Regex::Compile("(x)?y").Match("y");
  ASSERT_TRUE(optional.has_value());
  EXPECT_EQ(optional->Groups[1], "");
  // The subject is seven bytes, but the two bytes after "h" count as one character. The empty
  // pattern therefore matches at the start of each of five characters and at the end: six matches,
  // not eight.
  EXPECT_EQ(text::Regex::Compile("").MatchAll("h\xC3\xA9llo").size(), 6u);
}

TEST(Regex, InvalidUtf8SubjectIsStillSearched) {
  // Stray bytes before and after the text do not stop the search from finding the digits.
  std::optional<text::RegexMatch> match = text::Regex::Compile("id=(\\d+)").Match("\xFF\xFE id=42 \xC3");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->Groups[1], "42");
}

}  // namespace
