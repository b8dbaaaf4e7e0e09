// Chart identifiers, period names, currency signs, colour texts and the date parser.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <stdexcept>

#include "core/exception.h"
#include "core/helpers.h"
#include "support/time_zone.h"

namespace {

sys::Guid ExampleGuid() {
  return sys::Guid{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
}

TEST(GenerateGUID, FormatsDataFourAsLittleEndianNumbers) {
  // The first three fields print as padded hex. Data4 prints as two little-endian numbers: bytes
  // 0–3 give DD001DB3, and bytes 4–7 give DA620601, padded to twelve digits with leading zeros.
  EXPECT_EQ(GenerateGUID(ExampleGuid()), "6B29FC40-CA47-1067-DD001DB3-0000DA620601");
  sys::Guid shortFourth = ExampleGuid();
  shortFourth.Data4[2] = 0;
  shortFourth.Data4[3] = 0;
  // With bytes 2 and 3 zero, the fourth group shrinks to 1DB3. It is padded only to four digits,
  // so its length varies between four and eight.
  EXPECT_EQ(GenerateGUID(shortFourth), "6B29FC40-CA47-1067-1DB3-0000DA620601");
  EXPECT_EQ(GenerateGUID(sys::Guid{}), "00000000-0000-0000-0000-000000000000");
}

TEST(GenerateGUID, NewIdentifiersHaveTheShapeAndDiffer) {
  std::set<std::string> seen;
  // Each new identifier follows the rules above. The fourth group has 4 to 8 digits, the last
  // group always begins "0000", and the third group begins with the version digit 4. All digits
  // are upper-case hex, and 200 identifiers are all distinct.
  for (int i = 0; i < 200; ++i) {
    const std::string id = GenerateGUID();
    const size_t d1 = id.find('-'), d2 = id.find('-', d1 + 1), d3 = id.find('-', d2 + 1),
                 d4 = id.find('-', d3 + 1);
    ASSERT_NE(d4, std::string::npos) << id;
    EXPECT_EQ(d1, 8u) << id;
    EXPECT_EQ(d2 - d1 - 1, 4u) << id;
    EXPECT_EQ(d3 - d2 - 1, 4u) << id;
    EXPECT_GE(d4 - d3 - 1, 4u) << id;
    EXPECT_LE(d4 - d3 - 1, 8u) << id;
    EXPECT_EQ(id.substr(d4 + 1).size(), 12u) << id;
    EXPECT_EQ(id.substr(d4 + 1, 4), "0000") << id;
    EXPECT_EQ(id[d2 + 1], '4') << "version-4 GUID: " << id;
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

TEST(Periods, ExactSecondsElseOneMinute) {
  struct Case {
    int32_t seconds;
    const char* sec;
    const char* ab;
    const char* value;
  };
  // Each function knows its own exact set of periods. 180 has a value name but only the fallback
  // short name, 14400 the reverse, and 2592000 is not the month (2629746). Any other number, zero
  // and negatives included, falls back to one minute.
  const Case cases[] = {
      {60, "Minute1", "M1", "ONE_MINUTE"},        {180, "Minute1", "M1", "THREE_MINUTE"},
      {300, "Minute5", "M5", "FIVE_MINUTE"},      {600, "Minute1", "M1", "TEN_MINUTE"},
      {900, "Minute15", "M15", "FIFTEEN_MINUTE"}, {1800, "Minute30", "M30", "THIRTY_MINUTE"},
      {3600, "Hour1", "H1", "ONE_HOUR"},          {14400, "Hour4", "H4", "ONE_MINUTE"},
      {86400, "Minute1", "M1", "ONE_DAY"},        {604800, "Week1", "W1", "ONE_MINUTE"},
      {2629746, "Month", "MN1", "ONE_MINUTE"},    {2592000, "Minute1", "M1", "ONE_MINUTE"},
      {0, "Minute1", "M1", "ONE_MINUTE"},         {-300, "Minute1", "M1", "ONE_MINUTE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodSec(c.seconds), c.sec) << c.seconds;
    EXPECT_EQ(PeriodAb(c.seconds), c.ab) << c.seconds;
    EXPECT_EQ(PeriodValue(c.seconds), c.value) << c.seconds;
  }
}

TEST(CurrencySymbol, DollarUnlessExactlyEur) {
  // Only the exact upper-case "EUR" gets its own sign; any other text, empty included, gets "$".
  EXPECT_EQ(CurrencySymbol("USD"), "$");
  EXPECT_EQ(CurrencySymbol("EUR"), "\xE2\x82\xAC");
  EXPECT_EQ(CurrencySymbol("eur"), "$");
  EXPECT_EQ(CurrencySymbol("usd"), "$");
  EXPECT_EQ(CurrencySymbol(""), "$");
  EXPECT_EQ(CurrencySymbol("GBP"), "$");
}

TEST(IntToBool, NonZeroIsTrue) {
  EXPECT_FALSE(IntToBool(0));
  EXPECT_TRUE(IntToBool(1));
  EXPECT_TRUE(IntToBool(-1));
  EXPECT_TRUE(IntToBool(INT_MIN));
}

TEST(Colour, AcceptedTexts) {
  struct Case {
    const char* text;
    AlphaColor colour;
  };
  // RGB sets alpha to 0xFF, and ARGB takes alpha first. After the prefix the parser is lenient.
  // Whitespace, tabs and newlines included, may come before a number, and a leading '+' is read. A
  // missing ')' or text after it is ignored.
  const Case cases[] = {
      {"RGB(10, 20, 30)", 0xFF0A141E},
      {"ARGB(255, 255, 0, 0)", 0xFFFF0000},
      {"ARGB(0,1,2,3)", 0x00010203},
      {"RGB(1, 2, 3", 0xFF010203},
      {"ARGB(128,\t\n 0,  0, 255) trailing", 0x800000FF},
      {"RGB(+1, 2, 3)", 0xFF010203},
      {"ARGB( 7, 8, 9, 10)", 0x0708090A},
  };
  for (const Case& c : cases) EXPECT_EQ(StringToColor1(c.text), c.colour) << c.text;
}

TEST(Colour, RejectedTexts) {
  const std::string badFormat = "Invalid color format. Expected RGB(...) or ARGB(...)";
  const std::string outOfRange = "Color components out of range (0-255)";
  struct Case {
    const char* text;
    const std::string& message;
  };
  // The prefix must be upper case at the very start. ARGB needs four numbers, and a space between
  // a number and its comma fails. Every number is checked against 0–255 before use, so -1 and 256
  // are refused with their own message.
  const Case cases[] = {
      {"rgb(1, 2, 3)", badFormat},
      {" RGB(1, 2, 3)", badFormat},
      {"ARGB(1, 2, 3)", badFormat},
      {"RGB(1 , 2, 3)", badFormat},
      {"", badFormat},
      {"#FF0000", badFormat},
      {"ARGB(256, 0, 0, 0)", outOfRange},
      {"RGB(-1, 0, 0)", outOfRange},
      {"RGB(0, 0, 4294967297)", outOfRange},  // must not wrap into range
  };
  for (const Case& c : cases) {
    try {
      StringToColor1(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(Colour, RoundTripThroughText) {
  // ColorToString1 always writes the ARGB form with ", " between values, so RGB text comes back as
  // ARGB with alpha 255.
  EXPECT_EQ(ColorToString1(0xFFFF0000), "ARGB(255, 255, 0, 0)");
  EXPECT_EQ(ColorToString1(StringToColor1("RGB(1, 2, 3)")), "ARGB(255, 1, 2, 3)");
  for (AlphaColor colour : {0x00000000u, 0xFFD3D3D3u, 0x80FF00FFu, 0x01020304u})
    EXPECT_EQ(StringToColor1(ColorToString1(colour)), colour) << std::hex << colour;
}

TEST(StringToEpoch, LocalStandardTime) {
  // The text is read in the process's local zone, set here to five and a half hours ahead of UTC.
  testsupport::ScopedTimeZone zone("Asia/Kolkata");
  EXPECT_EQ(stringToEpoch("2024-03-05 19:37:09", "%Y-%m-%d %H:%M:%S"), 1709647629);
  // This format has no seconds field, so seconds are zero, nine fewer than the line above.
  EXPECT_EQ(stringToEpoch("05-03-2024 19:37", "%d-%m-%Y %H:%M"), 1709647620);
}

TEST(StringToEpoch, FailuresRaiseTheirMessages) {
  testsupport::ScopedTimeZone zone("UTC");
  // Parsing and converting fail with different exception types, invalid_argument and
  // runtime_error, each with its own message.
  try {
    stringToEpoch("not a date", "%Y-%m-%d");
    ADD_FAILURE() << "parsed";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Failed to parse date time string");
  }
  // One second before the epoch converts to -1, which the conversion treats as failure.
  try {
    stringToEpoch("1969-12-31 23:59:59", "%Y-%m-%d %H:%M:%S");
    ADD_FAILURE() << "converted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to convert tm to epoch time");
  }
}

}  // namespace
