// Reads the system's font configuration on a thread of its own while the caller goes on.
#pragma once

#include <thread>

namespace ui {

// Made just before the application object, and let go once it is made: the font configuration
// (fontconfig's files and caches, some 10 ms) is read while Qt loads its platform, instead of at
// the first text drawn. Reading it twice is harmless: fontconfig keeps the first configuration
// made and drops the other.
class FontConfigPreload {
 public:
  FontConfigPreload();
  // Returns once the configuration is read.
  ~FontConfigPreload();
  FontConfigPreload(const FontConfigPreload&) = delete;
  FontConfigPreload& operator=(const FontConfigPreload&) = delete;

 private:
  std::thread reader_;
};

}  // namespace ui
