// Values read once from the environment, each with a built-in default.
#pragma once

#include <string>

namespace sys {

// The value of the environment variable name, read at the first call; the built-in default
// when it is unset or empty. Unknown names have an empty default.
std::string Setting(const std::string& name);

// The built-in default of a setting, whatever the environment says.
std::string DefaultSetting(const std::string& name);

// Forgets the values read so far, so the next Setting call reads the environment again
// (tests that point a setting elsewhere).
void ReloadSettings();

// The local application-data folder: SARVELION_DATA_HOME, else $XDG_DATA_HOME, else
// ~/.local/share.
std::string LocalAppDataFolder();

}  // namespace sys
