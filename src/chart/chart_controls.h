// The main window's controls that the chart mouse handlers drive; the main window installs them at start-up.
#pragma once

#include "ui/chart_faces.h"

struct ChartControls {
  // The cursor of the chart paint box that all charts share.
  ui::CursorTarget* PaintBoxCursor = nullptr;
  // The toolbar's arrow button, set pressed when a chart returns to the arrow tool.
  ui::PressedFlag* ArrowButton1 = nullptr;
};

// Until installed, the handlers change no cursor and no button.
inline ChartControls ChartControl;
