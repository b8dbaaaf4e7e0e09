// The broker feeds' changes to controls of the main window, each run on the UI thread and skipped
// while the window has not bound the control.
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/dispatch.h"

inline void SetLabelText(ui::TextLabel* label, std::string text) {
  if (!label) return;
  ui::Synchronize([label, text = std::move(text)] { label->SetText(text); });
}

inline void RepaintControl(ui::PaintTarget* target) {
  if (!target) return;
  ui::Synchronize([target] { target->Repaint(); });
}
