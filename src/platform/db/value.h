// A value bound to a named statement parameter, and the list of them a statement takes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace db {

using Value = std::variant<std::nullptr_t, std::string, int64_t, double, bool>;

// Ordered (name, value) pairs; a name may be written with or without its leading ':'.
using Bindings = std::vector<std::pair<std::string, Value>>;

}  // namespace db
