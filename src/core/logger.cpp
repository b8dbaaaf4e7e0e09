// Logger: time-stamps on the writer's thread, stores and repaints on the UI thread.
#include "core/logger.h"

#include <ctime>
#include <mutex>

#include "ui/dispatch.h"

std::string LogTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[35];
  std::size_t n = std::strftime(buffer, sizeof buffer, "%d-%m-%Y %H:%M:%S", &local);
  return std::string(buffer, n);
}

void Logger::WriteLine(std::string source, std::string message, bool) {
  auto entry = std::make_unique<LogClass>();
  entry->Date = LogTimeNow();
  entry->Source = std::move(source);
  entry->Message = std::move(message);
  if (!ui::HasUiThread()) {
    // Before the application object exists there is no UI thread to hand over to: entries
    // written by static initialisers are kept and shown once the grid is bound.
    static std::mutex early;
    std::lock_guard lock(early);
    Add(entry.release());
    return;
  }
  auto held = std::make_shared<std::unique_ptr<LogClass>>(std::move(entry));
  ui::Synchronize([this, held] { Add(held->release()); });
}

void Logger::WriteLineB(const char* source, const char* message, bool flag) {
  WriteLine(source ? source : "", message ? message : "", flag);
}

void Logger::Add(LogClass* entry) {
  std::unique_ptr<LogClass> owned(entry);
  Entries.push_back(std::move(owned));
  if (!Grid || !ScrollBar) return;
  ui::SizeScrollBarForRows(*Grid, *ScrollBar, Entries.size());
  Grid->Repaint();
}
