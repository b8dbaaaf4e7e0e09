// The local database file: its place, the first-start copy of the template, the parameters of
// the main and the own connections, and the lock that serialises the main connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db/connection.h"

// The pause before the template is written at first start.
inline constexpr std::chrono::milliseconds kTemplatePause{2000};

// {local application data}/Sarvelion/Data/data.db, built anew at each call. Both folders are
// created (an existing one is fine); on failure the path is empty and error says why.
std::string PrepareDatabasePath(std::string& error);

// When no file is at path: waits kTemplatePause, writes the template to a temporary file beside
// it, re-keys that copy when SARVELION_DB_KEY differs from the build's key, and renames it into
// place (never over a file that appeared meanwhile). An existing file is never touched.
// Returns false with the reason in error.
bool WriteTemplateIfMissing(const std::string& path, std::string& error);

// Replaces the pause before the first-start copy; an empty function restores the real sleep.
using TemplatePauseFunction = std::function<void(std::chrono::milliseconds)>;
void SetTemplatePauseForTesting(TemplatePauseFunction pause);

// Clears the main connection's parameters and adds Database, User_Name, Password,
// LockingMode, Synchronous and DriverID. The connection is not opened.
void SetMainConnectionParams(db::Connection& connection, const std::string& path);

// Start-up preparation of the main connection: path and folders, the template when the file
// is missing, the parameters, then one open to check the file and its key and a write check (a
// change rolled back, so a read-only file or folder shows now rather than at the first save). A
// file that does not open or take a write is reported in error and left as it is. Returns false
// on any failure.
bool PrepareMainDatabase(db::Connection& connection, std::string& error);

// PrepareMainDatabase on a thread of its own, so that the slow part of the first open (the page
// key's derivation) runs while the windows are made. Until it ends, every MainDatabaseSession
// waits for it (on any thread), so no statement can run on a connection being prepared. done
// runs on the preparation's thread once it ended, whatever the outcome.
class MainDatabasePreparation {
 public:
  MainDatabasePreparation(db::Connection& connection, std::function<void()> done);
  // Waits for the preparation's thread.
  ~MainDatabasePreparation();
  MainDatabasePreparation(const MainDatabasePreparation&) = delete;
  MainDatabasePreparation& operator=(const MainDatabasePreparation&) = delete;

  bool Finished() const;
  // Waits for the end; true when the file is ready, else error says why.
  bool Wait(std::string& error);

 private:
  mutable std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  bool ready_ = false;
  std::string error_;
  std::thread thread_;
};

// A connection of its own on data.db (path and folders built anew), not opened, with the
// parameters Database, DriverID, Password, OpenMode, LockingMode and Synchronous.
// Raises db::Error when the folders cannot be created.
std::unique_ptr<db::Connection> MakeOwnConnection();

// The lock around every use of the main connection, from opening it to closing it.
std::recursive_mutex& MainDatabaseLock();

// Waits for a MainDatabasePreparation that runs, then holds MainDatabaseLock, opens the main
// connection and closes it again when it ends. A session nested in another on the same thread
// shares the open connection and leaves the closing to the outer one. Hold no session while
// waiting for the UI thread.
class MainDatabaseSession {
 public:
  // The main connection of the session state (myclass->Database).
  MainDatabaseSession();
  explicit MainDatabaseSession(db::Connection& connection);
  ~MainDatabaseSession();
  MainDatabaseSession(const MainDatabaseSession&) = delete;
  MainDatabaseSession& operator=(const MainDatabaseSession&) = delete;

  db::Connection& Connection() { return connection_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  db::Connection& connection_;
  bool opened_ = false;
};
