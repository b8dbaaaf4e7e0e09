/*
 * Runs FcInit on its own thread from construction; the destructor waits for it.
 */
#include "ui/font_config_preload.h"

#include <fontconfig/fontconfig.h>

namespace ui {

FontConfigPreload::FontConfigPreload() : reader_([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() {
  reader_.join();
}

}  // namespace ui
