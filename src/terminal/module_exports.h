// The exports of the two outside socket modules, as the main window found them at construction.
#pragma once

#include "modules/socket_module.h"

// Null when not found (main_window.cpp).
extern ConnectFunc ConnectWeb;
extern CloseFunc CloseWeb;
extern SendMessageFunc SendMessage1;
extern ConnectFunc ConnectServer;
extern CloseFunc CloseServer;
extern SendMessageFunc SendMessageServer;
