// Remembers the page key derived from a password and a file's salt, so that opening the same
// file again skips the engine's slow key derivation.
#pragma once

#include <optional>
#include <string>

namespace db {

// The raw key ("x'<hex>'") for password on the file whose first 16 bytes are salt, derived as
// the engine derives it and remembered; nullopt when the file has no salt (missing, short or
// plain) or when the engine was seen to derive it differently.
std::optional<std::string> RawKeyFor(const std::string& file, const std::string& password);

// Records that the engine opened the file with the password but not with the derived key, so
// that the derivation is not tried again for that pair.
void ForgetDerivation(const std::string& file, const std::string& password);

}  // namespace db
