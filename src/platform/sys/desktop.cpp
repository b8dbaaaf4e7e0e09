// Browser and file-manager hand-over through QDesktopServices, after checking what is opened.
#include "sys/desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ui/dispatch.h"

namespace sys {
namespace {

std::mutex g_openerMutex;
DesktopOpener g_opener;

bool OpenThroughDesktop(const std::string& url) {
  // Desktop services need a GUI application, so without a QGuiApplication (including when there is
  // no application object) nothing is opened.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  bool opened = false;
  // opened is captured by reference and read once Synchronize returns. The header says the default
  // hands the address over on the UI thread.
  ui::Synchronize(
      [&] { opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode)); });
  return opened;
}

bool Open(const std::string& url) {
  DesktopOpener opener;
  {
    std::lock_guard lock(g_openerMutex);
    // The opener is copied under the lock and called after it is released, so a slow opener or one
    // that calls SetDesktopOpener does not hold or re-take the mutex.
    opener = g_opener;
  }
  return opener ? opener(url) : OpenThroughDesktop(url);
}

}  // namespace

bool OpenInBrowser(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  // StrictMode makes malformed text invalid instead of repaired. The lowercased scheme accepts
  // "HTTPS" as well.
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  // The opener receives Qt's fully encoded form of the parsed address, not the caller's text.
  return Open(parsed.toString(QUrl::FullyEncoded).toStdString());
}

bool OpenFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error_code overloads report failure through ec instead of throwing, so a missing or
  // unreadable path just gives false.
  if (!std::filesystem::is_directory(path, ec)) return false;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return false;
  // lexically_normal removes "." and ".." parts before the path becomes a file: URL.
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(absolute.lexically_normal().string()));
  return Open(url.toString(QUrl::FullyEncoded).toStdString());
}

void SetDesktopOpener(DesktopOpener opener) {
  std::lock_guard lock(g_openerMutex);
  g_opener = std::move(opener);
}

}  // namespace sys
