// The local database file, its first-start copy and the serialised main connection.
#include "core/local_database.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "concurrency/thread_priority.h"
#include "core/database_statements.h"
#include "core/database_template.h"
#include "core/static.h"
#include "db/error.h"
#include "db/query.h"
#include "sys/settings.h"

namespace {

constexpr const char* kKeySetting = "SARVELION_DB_KEY";

std::mutex g_pauseMutex;
TemplatePauseFunction g_pause;

void PauseBeforeTemplate() {
  TemplatePauseFunction pause;
  {
    std::lock_guard lock(g_pauseMutex);
    pause = g_pause;
  }
  if (pause) {
    pause(kTemplatePause);
  } else {
    std::this_thread::sleep_for(kTemplatePause);
  }
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Moves from to to unless a file is already at to.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails the same way on an
  // existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The template is encrypted with the build's key; a copy for another key is re-keyed.
void RekeyCopy(const std::string& path, const std::string& buildKey, const std::string& runtimeKey) {
  db::Connection copy;
  copy.Params().Add("Database", path);
  copy.Params().Add("Password", buildKey);
  copy.Open();
  copy.ChangePassword(runtimeKey);
  copy.Close();
}

// A template copy is "data.db." followed by the six characters mkstemp chose.
bool IsTemplateCopyName(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Removes the copies (and their re-key journals) that a first start killed before the rename
// left beside path. A writer holds an exclusive lock on its copy until it is renamed or removed,
// so a copy whose lock can be taken has no writer left.
void RemoveAbandonedTemplateCopies(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string base = target.filename().string();
  std::error_code ec;
  std::vector<std::filesystem::path> abandoned;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!IsTemplateCopyName(name, base)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) abandoned.push_back(entry.path());
    ::close(fd);
  }
  for (const auto& copy : abandoned) {
    std::filesystem::remove(copy.string() + "-journal", ec);
    std::filesystem::remove(copy, ec);
  }
}

// The preparations running now; a session waits until there are none. The preparation's own
// thread, and a session nested in one already held, never wait (the preparation may be waiting
// for that session's lock).
struct PreparationGate {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

PreparationGate& Gate() {
  static PreparationGate* gate = new PreparationGate;  // used by threads that may outlive main()
  return *gate;
}

thread_local bool t_preparing = false;
thread_local int t_sessions = 0;

void WaitForPreparations() {
  if (t_preparing || t_sessions > 0) return;
  PreparationGate& gate = Gate();
  std::unique_lock lock(gate.mutex);
  gate.idle.wait(lock, [&gate] { return gate.running == 0; });
}

db::Connection& MainConnection() {
  if (!myclass || !myclass->Database) throw db::Error("The main database connection is not set up");
  return *myclass->Database;
}

}  // namespace

std::string PrepareDatabasePath(std::string& error) {
  const std::string home = sys::LocalAppDataFolder();
  if (home.empty()) {
    error = "The local application-data folder is unknown";
    return {};
  }
  const std::filesystem::path data = std::filesystem::path(home) / "Sarvelion" / "Data";
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec || !std::filesystem::is_directory(data)) {
    error = "Cannot create the folder " + data.string() + ": " + (ec ? ec.message() : "not a folder");
    return {};
  }
  return (data / "data.db").string();
}

void SetTemplatePauseForTesting(TemplatePauseFunction pause) {
  std::lock_guard lock(g_pauseMutex);
  g_pause = std::move(pause);
}

bool WriteTemplateIfMissing(const std::string& path, std::string& error) {
  std::error_code ec;
  RemoveAbandonedTemplateCopies(path);
  if (std::filesystem::exists(path, ec)) return true;
  PauseBeforeTemplate();
  if (std::filesystem::exists(path, ec)) return true;

  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = SystemError("Cannot create a file beside", path);
    return false;
  }
  // Held until the copy is renamed or removed, so another start never takes it for abandoned.
  ::flock(fd, LOCK_EX);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { ::close(fd); }
  } closeAtEnd{fd};
  std::span<const unsigned char> bytes = DatabaseTemplate();
  bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (!written) error = SystemError("Cannot write", temp);

  if (written) {
    const std::string buildKey = sys::DefaultSetting(kKeySetting);
    const std::string runtimeKey = sys::Setting(kKeySetting);
    if (runtimeKey != buildKey) {
      try {
        RekeyCopy(temp, buildKey, runtimeKey);
      } catch (const db::Error& e) {
        error = e.what();
        written = false;
      }
    }
  }
  if (written && !RenameNoReplace(temp, path)) {
    if (errno == EEXIST) {
      // Another process wrote the file meanwhile; that file stays.
      std::filesystem::remove(temp, ec);
      return true;
    }
    error = SystemError("Cannot rename the database template to", path);
    written = false;
  }
  if (!written) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  SyncFolder(std::filesystem::path(path).parent_path().string());
  return true;
}

namespace {

// Whether the table has that column; the table's name is the program's own, not a value.
bool HasColumn(db::Connection& connection, std::string_view table, std::string_view column) {
  db::Query query(connection);
  query.SetSQL("PRAGMA table_info(" + std::string(table) + ")");
  bool found = false;
  for (query.Open(); !query.Eof() && !found; query.Next())
    found = query.FieldByName("name").AsString() == column;
  query.Close();
  return found;
}

}  // namespace

void SetMainConnectionParams(db::Connection& connection, const std::string& path) {
  db::ConnectionParams& params = connection.Params();
  params.Clear();
  params.Add("Database", path);
  params.Add("User_Name", "admin");
  params.Add("Password", sys::Setting(kKeySetting));
  params.Add("LockingMode", "Normal");
  params.Add("Synchronous", "Normal");
  params.Add("DriverID", "SQLite");
}

bool PrepareMainDatabase(db::Connection& connection, std::string& error) {
  const std::string path = PrepareDatabasePath(error);
  if (path.empty()) return false;
  if (!WriteTemplateIfMissing(path, error)) return false;
  SetMainConnectionParams(connection, path);
  try {
    MainDatabaseSession check(connection);
    connection.CheckWritable();
    // Tables added after the first template: a file made by an earlier version gets them here.
    for (std::string_view table : statements::kTablesAddedLater) connection.Execute(table);
    for (const statements::AddedColumn& column : statements::kColumnsAddedLater)
      if (!HasColumn(connection, column.Table, column.Column)) connection.Execute(column.Add);
  } catch (const db::Error& e) {
    error = e.what();
    return false;
  }
  return true;
}

std::unique_ptr<db::Connection> MakeOwnConnection() {
  std::string error;
  const std::string path = PrepareDatabasePath(error);
  if (path.empty()) throw db::Error(error);
  auto connection = std::make_unique<db::Connection>();
  db::ConnectionParams& params = connection->Params();
  params.Add("Database", path);
  params.Add("DriverID", "SQLite");
  params.Add("Password", sys::Setting(kKeySetting));
  params.Add("OpenMode", "CreateUTF8");
  params.Add("LockingMode", "Shared");
  params.Add("Synchronous", "Normal");
  return connection;
}

std::recursive_mutex& MainDatabaseLock() {
  static std::recursive_mutex lock;
  return lock;
}

MainDatabasePreparation::MainDatabasePreparation(db::Connection& connection, std::function<void()> done) {
  {
    std::lock_guard lock(Gate().mutex);
    ++Gate().running;
  }
  thread_ = std::thread([this, &connection, done = std::move(done)] {
    // Nothing of the main window's first frame waits for the file (the key's derivation is some
    // 30 ms of processor time): where processors are short, the window is drawn first.
    concurrency::RunCurrentThreadInBackground();
    t_preparing = true;
    std::string error;
    bool ready = false;
    try {
      ready = PrepareMainDatabase(connection, error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    t_preparing = false;
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      ready_ = ready;
      error_ = error;
    }
    finished_changed_.notify_all();
    {
      std::lock_guard lock(Gate().mutex);
      --Gate().running;
    }
    Gate().idle.notify_all();
    if (done) done();
  });
}

MainDatabasePreparation::~MainDatabasePreparation() {
  if (thread_.joinable()) thread_.join();
}

bool MainDatabasePreparation::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool MainDatabasePreparation::Wait(std::string& error) {
  std::unique_lock lock(mutex_);
  finished_changed_.wait(lock, [this] { return finished_; });
  error = error_;
  return ready_;
}

MainDatabaseSession::MainDatabaseSession() : MainDatabaseSession(MainConnection()) {}

MainDatabaseSession::MainDatabaseSession(db::Connection& connection)
    : lock_((WaitForPreparations(), MainDatabaseLock())), connection_(connection) {
  ++t_sessions;
  if (!connection_.IsOpen()) {
    try {
      connection_.Open();
    } catch (...) {
      --t_sessions;
      throw;
    }
    opened_ = true;
  }
}

MainDatabaseSession::~MainDatabaseSession() {
  --t_sessions;
  if (opened_) connection_.Close();
}
