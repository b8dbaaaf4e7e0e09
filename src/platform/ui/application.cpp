// Application object that keeps exceptions from unwinding through Qt's event delivery.
#include "ui/application.h"

namespace ui {

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    // Rethrowing is how the exception's type is learned; a null pointer skips it and gives an
    // empty text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

bool NotifyCatching(QApplication& app, QObject* receiver, QEvent* event, const ExceptionHandler& handler) {
  try {
    // A qualified call to the base notify; a virtual call would land in Application::notify again
    // and recurse without end.
    return app.QApplication::notify(receiver, event);
  } catch (...) {
    const std::string message = ExceptionMessage(std::current_exception());
    if (handler) handler(message);
  }
  // Reached only after an exception, which counts as the event not handled.
  return false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::SetExceptionHandler(ExceptionHandler handler) {
  handler_ = std::move(handler);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  return NotifyCatching(*this, receiver, event, handler_);
}

}  // namespace ui
