// The one failure type of the database room: every engine failure is raised as a db::Error.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error {
 public:
  Error(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // The engine's primary result code (SQLITE_NOTADB, SQLITE_BUSY, ...), 0 when the failure is ours.
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace db
