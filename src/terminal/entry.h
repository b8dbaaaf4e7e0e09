// Application entry: creates the windows in their fixed order and runs the event loop.
#pragma once

int FMXmain(int argc, char** argv);
