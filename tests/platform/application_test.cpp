// Exceptions escaping event handlers are shown through the application's handler.
#include "ui/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <stdexcept>
#include <vector>

namespace {

// Thrower throws only on User events: a std::runtime_error, or an int once throw_std is cleared.
// Every other event goes to QObject.
class Thrower : public QObject {
 public:
  bool throw_std = true;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (throw_std) throw std::runtime_error("Database is locked");
    throw 42;
  }
};

TEST(Application, ExceptionMessageOfFrameworkAndOtherExceptions) {
  EXPECT_EQ(ui::ExceptionMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  // A non-std exception and a null pointer both give an empty message.
  EXPECT_EQ(ui::ExceptionMessage(std::make_exception_ptr(42)), "");
  EXPECT_EQ(ui::ExceptionMessage(nullptr), "");
}

TEST(Application, NotifyCatchingShowsTheExceptionAndGoesOn) {
  auto* app = static_cast<QApplication*>(QCoreApplication::instance());
  std::vector<std::string> shown;
  const ui::ExceptionHandler handler = [&](const std::string& m) { shown.push_back(m); };
  Thrower thrower;
  QEvent user(QEvent::User);

  // After a throw, NotifyCatching returns false and passes the message on. The int exception
  // reaches the handler as an empty string.
  EXPECT_FALSE(ui::NotifyCatching(*app, &thrower, &user, handler));
  thrower.throw_std = false;
  EXPECT_FALSE(ui::NotifyCatching(*app, &thrower, &user, handler));
  EXPECT_EQ(shown, (std::vector<std::string>{"Database is locked", ""}));

  QObject plain;
  QEvent other(QEvent::User);
  // A plain QObject handles the event without throwing, so the handler is not called and the count
  // stays 2.
  ui::NotifyCatching(*app, &plain, &other, handler);
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
