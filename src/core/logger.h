// Logger: the process-wide event log (GundraLog), kept in memory and shown by the log grid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"

class LogClass {
 public:
  std::string Date;
  std::string Source;
  std::string Message;
};

class Logger {
 public:
  // Stores one entry; callable from any thread, returns once the UI thread stored it.
  // flag has no effect.
  void WriteLine(std::string source, std::string message, bool flag = false);
  void WriteLineB(const char* source, const char* message, bool flag = false);
  // UI thread only: takes the entry over, appends it and refreshes the bound grid.
  void Add(LogClass* entry);

  // Changed on the UI thread only (every change goes through Add there).
  std::vector<std::unique_ptr<LogClass>> Entries;
  ui::PaintTarget* Grid = nullptr;
  ui::ScrollBar* ScrollBar = nullptr;
};

extern Logger* GundraLog;

// The local time now as the log shows it: "%d-%m-%Y %H:%M:%S".
std::string LogTimeNow();
