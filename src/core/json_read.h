// Lenient readers for reply members that a broker writes either as JSON numbers and booleans or
// as texts and 0/1 flags; a value of neither form reads as nothing.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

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
  if (value.is_number_unsigned()) return value.template get<uint64_t>();
  if (value.is_number_integer()) return std::nullopt;  // negative
  if (value.is_number_float()) {
    const double d = value.template get<double>();
    // 2^64 as a double; anything below it with no fraction converts exactly.
    if (!(d >= 0 && d < 18446744073709551616.0) || std::trunc(d) != d) return std::nullopt;
    return static_cast<uint64_t>(d);
  }
  if (value.is_string()) return ParseUInt64(value.template get_ref<const std::string&>());
  return std::nullopt;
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
