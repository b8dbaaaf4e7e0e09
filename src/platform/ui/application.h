// The application object: an exception that escapes an event handler is shown, and the event
// loop goes on, as the UI framework's application object does.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace ui {

// The text an exception is shown with: the message of a std::exception, empty for anything else.
std::string ExceptionMessage(std::exception_ptr error);

using ExceptionHandler = std::function<void(const std::string& message)>;

// Delivers an event through QApplication::notify of app; an exception thrown on the way is
// handed to handler (when set) and the event counts as not handled.
bool NotifyCatching(QApplication& app, QObject* receiver, QEvent* event, const ExceptionHandler& handler);

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  void SetExceptionHandler(ExceptionHandler handler);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ExceptionHandler handler_;
};

}  // namespace ui
