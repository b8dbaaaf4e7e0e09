// Application entry: creates the windows in their fixed order and runs the event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {
class FormBase;
}

// One window of the start-up: create makes it, stores it in its global and returns it; forget
// clears the global once the entry has released the window.
struct WindowStep {
  std::function<ui::FormBase*()> create;
  std::function<void()> forget;
};

// The steps the entry takes, kept in one place so that tests can watch or replace them.
struct EntrySteps {
  // In creation order; the first window is the main window, whose closing ends the event loop.
  std::vector<WindowStep> windows;
  // The application's exception box.
  std::function<void(const std::string& message)> show_exception;
};

// The thirteen windows of the terminal and a message box.
EntrySteps DefaultEntrySteps();

// The steps FMXmain takes; DefaultEntrySteps() until someone changes them.
EntrySteps& EntrySeam();

// Ends the program with status (not 0: a failure): the entry's event loop ends at once, and
// FMXmain returns status after the sessions stopped and the windows went. Outside the entry's
// event loop (a window made by a test) it does nothing. UI thread.
void EndProgram(int status);

// Creates the application object (or uses the one that exists), creates the windows, shows the
// main window and runs the event loop until it closes. An exception that reaches the entry is
// shown once. Returns 0, or the status EndProgram was given (the main window's when its data
// folder or data.db cannot be used).
int FMXmain(int argc, char** argv);
