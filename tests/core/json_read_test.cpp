// Lenient JSON readers: numbers written as numbers or texts, flags as booleans or 0/1.
#include "core/json_read.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using nlohmann::json;
using nlohmann::ordered_json;

// ReadDouble takes a JSON number as is, or a text only when the whole text reads as a finite
// number. Each other form gives nullopt rather than a guess: trailing letters ("1.08x"), an empty
// text, a leading space, "inf", a boolean, null, an object or an absent key.
TEST(JsonRead, DoublesFromNumbersAndNumericTexts) {
  const json reply = json::parse(R"({"n": 1.5, "i": 19, "s": "1.08123", "neg": "-0.25", "bad": "1.08x",
    "blank": "", "spaced": " 1", "inf": "inf", "t": true, "null": null, "obj": {}})");
  const struct {
    const char* key;
    std::optional<double> expected;
  } cases[] = {{"n", 1.5},
               {"i", 19.0},
               {"s", 1.08123},
               {"neg", -0.25},
               {"bad", std::nullopt},
               {"blank", std::nullopt},
               {"spaced", std::nullopt},
               {"inf", std::nullopt},
               {"t", std::nullopt},
               {"null", std::nullopt},
               {"obj", std::nullopt},
               {"missing", std::nullopt}};
  // All cases share one expectation, so SCOPED_TRACE puts the key into any failure message to show
  // which row broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(jsonread::ReadDouble(reply, c.key), c.expected);
  }
  // A reply that is not an object, here an array, gives nullopt instead of throwing.
  EXPECT_EQ(jsonread::ReadDouble(json::array(), "n"), std::nullopt);
}

TEST(JsonRead, UnsignedWholeNumbersFromNumbersAndTexts) {
  // "max" is the largest uint64 and must come back exact. "big" is that value plus one, written as
  // text, and must be refused rather than wrapped to 0. "f" is a whole number written with a
  // fraction part and is accepted; 1e30 is whole but too large.
  const ordered_json reply = ordered_json::parse(
      R"({"max": 18446744073709551615, "s": "1700000300", "f": 1700000300.0, "frac": 1.5, "neg": -1,
          "sneg": "-1", "big": "18446744073709551616", "d": 1e30})");
  EXPECT_EQ(jsonread::ReadUInt64(reply, "max"), 18446744073709551615ull);
  EXPECT_EQ(jsonread::ReadUInt64(reply, "s"), 1700000300u);
  EXPECT_EQ(jsonread::ReadUInt64(reply, "f"), 1700000300u);
  for (const char* key : {"frac", "neg", "sneg", "big", "d", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(jsonread::ReadUInt64(reply, key), std::nullopt);
  }
}

// Only true, false and the integers 0 and 1 count as flags. The integer 2, the text "1" and the
// float 1.0 are all refused.
TEST(JsonRead, BooleansFromTrueFalseAndZeroOne) {
  const json reply =
      json::parse(R"({"t": true, "f": false, "one": 1, "zero": 0, "two": 2, "s": "1", "x": 1.0})");
  EXPECT_EQ(jsonread::ReadBool(reply, "t"), true);
  EXPECT_EQ(jsonread::ReadBool(reply, "f"), false);
  EXPECT_EQ(jsonread::ReadBool(reply, "one"), true);
  EXPECT_EQ(jsonread::ReadBool(reply, "zero"), false);
  for (const char* key : {"two", "s", "x", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(jsonread::ReadBool(reply, key), std::nullopt);
  }
  // ReadText is strict the other way round: it returns texts only, so the number under "one" gives
  // nullopt.
  EXPECT_EQ(jsonread::ReadText(reply, "s"), "1");
  EXPECT_EQ(jsonread::ReadText(reply, "one"), std::nullopt);
}

// A number converts only into a field that holds it; anything else would be undefined behaviour.
TEST(JsonRead, NumbersConvertOnlyIntoFieldsThatHoldThem) {
  const ordered_json v = ordered_json::parse(
      R"({"big": 1e300, "nbig": -1.5e300, "frac": 2.5, "whole": 7.0, "i32max": 2147483647,
          "over": 2147483648, "i32min": -2147483648, "under": -2147483649, "u64max": 18446744073709551615,
          "s": "60", "sfrac": "1.5", "sbig": "1e300", "t": true})");
  // NumberAs works on a value rather than a key, and v.at throws on an absent key, so this lambda
  // is used only with keys that exist.
  const auto int32 = [&](const char* key) { return jsonread::NumberAs<int32_t>(v.at(key)); };
  // The limits are inclusive: 2147483647 and -2147483648 fit, while "over" (one above) and "under"
  // (one below) are refused.
  EXPECT_EQ(int32("i32max"), INT32_MAX);
  EXPECT_EQ(int32("i32min"), INT32_MIN);
  EXPECT_EQ(int32("whole"), 7);
  for (const char* key : {"big", "nbig", "frac", "over", "under", "u64max", "s", "t"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(int32(key), std::nullopt);
  }
  // u64max is above the int64 maximum, and -1.5e300 is negative, so neither fits the target type.
  EXPECT_EQ(jsonread::NumberAs<int64_t>(v.at("u64max")), std::nullopt);
  EXPECT_EQ(jsonread::NumberAs<uint64_t>(v.at("nbig")), std::nullopt);
  EXPECT_EQ(jsonread::NumberAs<double>(v.at("big")), 1e300);
  // The strict form refuses texts even when they hold a plain number.
  EXPECT_EQ(jsonread::NumberAs<double>(v.at("s")), std::nullopt);

  // The lenient form also takes the texts a broker writes.
  EXPECT_EQ(jsonread::ReadInt32(v, "s"), 60);
  // ReadInt32 accepts the text "60" and the whole float 7.0, but refuses the texts "1.5" and
  // "1e300".
  EXPECT_EQ(jsonread::ReadInt32(v, "whole"), 7);
  for (const char* key : {"sfrac", "sbig", "big", "over", "t", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(jsonread::ReadInt32(v, key), std::nullopt);
  }
  // WholeAs takes a double. -2147483648.0 is exactly INT32_MIN and fits, NaN is refused, and
  // 18446744073709551616.0 (2^64, one past the uint64 maximum) is refused.
  EXPECT_EQ(jsonread::WholeAs<int32_t>(-2147483648.0), INT32_MIN);
  EXPECT_EQ(jsonread::WholeAs<int32_t>(std::nan("")), std::nullopt);
  EXPECT_EQ(jsonread::WholeAs<uint64_t>(18446744073709551616.0), std::nullopt);
}
