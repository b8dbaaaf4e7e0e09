// Environment settings with the built-in defaults of the terminal.
#include "sys/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

#ifndef SARVELION_DEFAULT_DB_KEY
#error "SARVELION_DEFAULT_DB_KEY must be defined by the build"
#endif

namespace sys {
namespace {

// Never destroyed: pool threads may still read settings while the process exits.
const std::map<std::string, std::string>& Defaults() {
  // Built once on the first call; C++ makes that initialisation thread-safe.
  static const auto* defaults = new std::map<std::string, std::string>{
      {"SARVELION_DB_KEY", SARVELION_DEFAULT_DB_KEY},
      {"SARVELION_DERIV_URL", "wss://ws.derivws.com/websockets/v3?app_id=1089"},
      {"SARVELION_QUOTEX_URL", "https://qxbroker.com"},
      {"SARVELION_QUOTEX_SOCKET_URL", "wss://ws2.qxbroker.com/socket.io/?EIO=3&transport=websocket"},
      {"SARVELION_SERVICE_URL", "https://api.sarvelion.com/"},
      {"SARVELION_SERVICE_SOCKET_URL", "wss://api.sarvelion.com/sarvelion"},
  };
  return *defaults;
}

// The values already answered by Setting, keyed by name, with mutex guarding every access to
// values.
struct ReadSettings {
  std::mutex mutex;
  std::map<std::string, std::string> values;
};

ReadSettings& Read() {
  static auto* read = new ReadSettings;  // never destroyed, like Defaults()
  return *read;
}

std::string FromEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string DefaultSetting(const std::string& name) {
  auto it = Defaults().find(name);
  return it == Defaults().end() ? std::string() : it->second;
}

// The lock is held across the environment read, so concurrent first calls for one name store a
// single value. Empty results are cached too, so an unknown name reads the environment once until
// ReloadSettings.
std::string Setting(const std::string& name) {
  ReadSettings& read = Read();
  std::lock_guard lock(read.mutex);
  auto it = read.values.find(name);
  if (it != read.values.end()) return it->second;
  std::string value = FromEnvironment(name);
  // An empty variable counts as unset. For example, SARVELION_DERIV_URL="" gives the built-in
  // address.
  if (value.empty()) value = DefaultSetting(name);
  read.values.emplace(name, value);
  // The value is returned by copy, so ReloadSettings cannot invalidate what a caller holds.
  return value;
}

void ReloadSettings() {
  ReadSettings& read = Read();
  std::lock_guard lock(read.mutex);
  read.values.clear();
}

// Not cached: the environment is read on every call. The variables are checked in order, and an
// empty one counts as unset. For example, with only HOME=/home/u set, the result is
// "/home/u/.local/share".
std::string LocalAppDataFolder() {
  std::string home = FromEnvironment("SARVELION_DATA_HOME");
  if (!home.empty()) return home;
  std::string xdg = FromEnvironment("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  return FromEnvironment("HOME") + "/.local/share";
}

}  // namespace sys
