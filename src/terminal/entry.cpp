// Application entry: creates the windows in their fixed order and runs the event loop.
#include "terminal/entry.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>
#include <optional>

#include "terminal/about_window.h"
#include "terminal/add_account_window.h"
#include "terminal/bot_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/chart_property_window.h"
#include "terminal/database_module.h"
#include "terminal/history_grid_window.h"
#include "terminal/indicator_window.h"
#include "terminal/login_window.h"
#include "terminal/main_window.h"
#include "terminal/object_window.h"
#include "terminal/option_window.h"
#include "terminal/pin_box.h"
#include "terminal/update_window.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"
#include "ui/first_frame_warmup.h"

namespace {

template <class Window>
WindowStep StepFor(Window*& global) {
  return WindowStep{[&global]() -> ui::FormBase* {
                      global = new Window();
                      return global;
                    },
                    [&global] { global = nullptr; }};
}

void ShowExceptionBox(const std::string& message) {
  QMessageBox::critical(nullptr, QStringLiteral("Sarvelion"), QString::fromStdString(message));
}

// Releases the windows, the last created first, and clears their globals.
void ReleaseWindows(std::vector<std::unique_ptr<ui::FormBase>>& windows, const EntrySteps& steps) {
  while (!windows.empty()) windows.pop_back();
  for (const WindowStep& step : steps.windows) {
    if (step.forget) step.forget();
  }
}

// Whether FMXmain's event loop runs; only then may a window end it.
bool g_loopRunning = false;

}  // namespace

void EndProgram(int status) {
  if (!g_loopRunning) return;
  ui::SetClosing(true);
  QCoreApplication::exit(status);
}

EntrySteps DefaultEntrySteps() {
  EntrySteps steps;
  steps.windows = {StepFor(Form60),          StepFor(Form63),      StepFor(Form65),
                   StepFor(OptionWindow),    StepFor(LoginWindow), StepFor(ChartPropertyWindow),
                   StepFor(IndicatorWindow), StepFor(BotWindow),   StepFor(ObjectWindow),
                   StepFor(UpdateWindow1),   StepFor(AboutWindow), StepFor(Form74),
                   StepFor(Form75)};
  steps.show_exception = ShowExceptionBox;
  return steps;
}

EntrySteps& EntrySeam() {
  static EntrySteps steps = DefaultEntrySteps();
  return steps;
}

int FMXmain(int argc, char** argv) {
  // Tests run the entry inside their own application object; the program brings none.
  std::unique_ptr<ui::Application> owned;
  // The first frame's font and drawing set-up runs beside the application object's and the main
  // window's making; it ends before the application object goes.
  std::optional<ui::FirstFrameWarmup> warmup;
  if (!QCoreApplication::instance()) {
    warmup.emplace();
    owned = std::make_unique<ui::Application>(argc, argv);
    warmup->ApplicationMade();
  }
  auto* app = static_cast<QApplication*>(QCoreApplication::instance());
  ui::InstallUiThread();

  const EntrySteps steps = EntrySeam();
  if (owned) owned->SetExceptionHandler(steps.show_exception);

  // Only the main window's closing ends the loop, whatever other windows are open.
  const bool quitOnLastWindow = app->quitOnLastWindowClosed();
  app->setQuitOnLastWindowClosed(false);

  std::vector<std::unique_ptr<ui::FormBase>> windows;
  int status = 0;
  try {
    if (!steps.windows.empty()) {
      windows.emplace_back(steps.windows.front().create());
      ui::FormBase* main = windows.front().get();
      bool mainClosed = false;
      main->SetClosedHandler([&mainClosed] {
        mainClosed = true;
        // What still ends from here on (a sign-in's failure, an add's outcome) is logged, not
        // shown: a box now would hold the process open behind the closed main window. A sign-in
        // waiting in a PIN box ends as cancelled.
        ui::SetClosing(true);
        CancelPinBoxes();
        QCoreApplication::exit(0);
      });
      // The other windows take no part in the main window's first frame: they are made in their
      // order right after it, before the main window's first-show steps that use them. A
      // constructor's exception closes the main window, which drops those steps and ends the loop.
      std::exception_ptr failure;
      main->AfterFirstFrame([&] {
        try {
          for (std::size_t i = 1; i < steps.windows.size(); ++i)
            windows.emplace_back(steps.windows[i].create());
        } catch (...) {
          failure = std::current_exception();
          main->close();
        }
      });
      ui::SetClosing(false);
      main->show();
      // The main window's close ends the loop with 0, EndProgram with its status.
      if (!mainClosed) {
        g_loopRunning = true;
        status = QApplication::exec();
        g_loopRunning = false;
      }
      ui::SetClosing(true);
      CancelPinBoxes();
      main->SetClosedHandler({});
      if (failure) std::rethrow_exception(failure);
    }
  } catch (...) {
    if (steps.show_exception) steps.show_exception(ui::ExceptionMessage(std::current_exception()));
  }

  // The supervisor thread and the sessions end before the windows and the process-wide objects
  // they use go away.
  StopSessionsAtExit();
  ReleaseWindows(windows, steps);
  ui::SetClosing(false);
  app->setQuitOnLastWindowClosed(quitOnLastWindow);
  return status;
}
