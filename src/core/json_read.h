// Lenient readers for reply members that a broker writes either as JSON numbers and booleans or
// as texts and 0/1 flags; a value of neither form, or a number its field cannot hold, reads as
// nothing.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace jsonread {

// A whole text read as a finite decimal number (no blanks, nothing after it).
inline std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A whole text read as an unsigned decimal integer.
inline std::optional<uint64_t> ParseUInt64(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A whole double converted to the integer type T only when T holds it: no fraction, not
// beyond T's range, not infinite or NaN (converting any of those is undefined behaviour).
template <class T>
std::optional<T> WholeAs(double value) {
  static_assert(std::is_integral_v<T>);
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // 2^digits and its negative are exact doubles; T holds [-2^digits, 2^digits) when signed.
  const double bound = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double low = std::is_signed_v<T> ? -bound : 0.0;
  if (value < low || value >= bound) return std::nullopt;
  return static_cast<T>(value);
}

// A JSON number as T when T holds its value: for an integer T a whole number in T's range
// (a float without fraction counts), for a floating T any number. Nothing for another JSON type.
template <class T, class Json>
std::optional<T> NumberAs(const Json& value) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  if constexpr (std::is_floating_point_v<T>) {
    if (value.is_number()) return value.template get<T>();
    return std::nullopt;
  } else {
    if (value.is_number_unsigned()) {
      const auto n = value.template get<uint64_t>();
      if (!std::in_range<T>(n)) return std::nullopt;
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.template get<int64_t>();
      if (!std::in_range<T>(n)) return std::nullopt;
      return static_cast<T>(n);
    }
    if (value.is_number_float()) return WholeAs<T>(value.template get<double>());
    return std::nullopt;
  }
}

// A JSON number, or a string holding one ("1.08123").
template <class Json>
std::optional<double> ReadDouble(const Json& value) {
  if (value.is_number()) return value.template get<double>();
  if (value.is_string()) return ParseDouble(value.template get_ref<const std::string&>());
  return std::nullopt;
}

// A non-negative whole JSON number, or a string holding one.
template <class Json>
std::optional<uint64_t> ReadUInt64(const Json& value) {
  if (value.is_string()) return ParseUInt64(value.template get_ref<const std::string&>());
  return NumberAs<uint64_t>(value);
}

// A whole JSON number that fits 32 bits, or a string holding one ("60", "1e2").
template <class Json>
std::optional<int32_t> ReadInt32(const Json& value) {
  if (value.is_string()) {
    const auto number = ParseDouble(value.template get_ref<const std::string&>());
    return number ? WholeAs<int32_t>(*number) : std::nullopt;
  }
  return NumberAs<int32_t>(value);
}

// true/false, or the integers 1 and 0.
template <class Json>
std::optional<bool> ReadBool(const Json& value) {
  if (value.is_boolean()) return value.template get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) {
    const auto n = value.template get<int64_t>();
    if (n == 0 || n == 1) return n == 1;
  }
  return std::nullopt;
}

// The member forms read nothing when object is no object or lacks the member.
template <class Json>
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <class Json>
std::optional<double> ReadDouble(const Json& object, std::string_view key) {
  const Json* m = Member(object, key);
  return m ? ReadDouble(*m) : std::nullopt;
}

template <class Json>
std::optional<uint64_t> ReadUInt64(const Json& object, std::string_view key) {
  const Json* m = Member(object, key);
  return m ? ReadUInt64(*m) : std::nullopt;
}

template <class Json>
std::optional<int32_t> ReadInt32(const Json& object, std::string_view key) {
  const Json* m = Member(object, key);
  return m ? ReadInt32(*m) : std::nullopt;
}

template <class Json>
std::optional<bool> ReadBool(const Json& object, std::string_view key) {
  const Json* m = Member(object, key);
  return m ? ReadBool(*m) : std::nullopt;
}

// A member that is a JSON string.
template <class Json>
std::optional<std::string> ReadText(const Json& object, std::string_view key) {
  const Json* m = Member(object, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->template get<std::string>();
}

}  // namespace jsonread
