// An X server of the test's own (Xvfb, no window manager), this test program run again on it, and
// what the X server says of the program's windows: their stacking order and the input focus.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWindow>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Set in the environment of the program run again on the test's X server.
inline constexpr const char* kOnTestXServer = "SARVELION_ON_TEST_X_SERVER";

inline bool OnTestXServer() {
  return std::getenv(kOnTestXServer) != nullptr;
}

// Xvfb on a display number it picks itself (-displayfd), stopped with the object.
class XvfbServer {
 public:
  XvfbServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      failure_ = std::string("no pipe: ") + std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy open across exec; the server writes its display number there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {
        const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),   const_cast<char*>("3"),
        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),          const_cast<char*>("-screen"),
        const_cast<char*>("0"),         const_cast<char*>("1280x1024x24"), nullptr};
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      absent_ = spawned == ENOENT;
      failure_ = std::string("Xvfb did not start: ") + std::strerror(spawned);
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The number comes once the server listens; a server that dies closes the pipe first. The
    // limit only keeps a broken server from holding the test.
    std::string number;
    pollfd waited{fds[0], POLLIN, 0};
    while (poll(&waited, 1, 60000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      failure_ = "Xvfb gave no display number";
      return;
    }
    display_ = ":" + number;
  }
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N" once the server listens; empty otherwise, Failure() saying why.
  const std::string& Display() const { return display_; }
  const std::string& Failure() const { return failure_; }
  // Whether the server is not installed at all.
  bool Absent() const { return absent_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string failure_;
  bool absent_ = false;
};

// Runs this program's test (suite.name) on display with the xcb platform and returns its exit
// status; output gets what it wrote. -1 when it did not end.
inline int RunTestOnXServer(const std::string& display, const std::string& test, std::string& output) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
  env.insert(QString::fromLatin1(kOnTestXServer), QStringLiteral("1"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // A data folder of its own, made by the test main.
  env.remove(QStringLiteral("SARVELION_DATA_HOME"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + test)});
  // Far beyond the run; only a child that hangs meets it.
  const bool ended = child.waitForFinished(110000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  output = child.readAll().toStdString();
  return ended && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// The X server's view of the program's top-level windows, asked on Qt's own connection: every
// request Qt made before (a map, a raise, a focus) is carried out before the answer.
class XView {
 public:
  XView() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      connection_ = x11->connection();
    if (connection_) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }

  bool Usable() const { return connection_ != nullptr; }

  // The viewable children of the root window with their place, bottom to top (no window manager
  // reparents them: they are the program's windows themselves).
  struct Placed {
    xcb_window_t window;
    int x, y, width, height;
  };
  std::vector<Placed> Stacking() const {
    std::vector<Placed> placed;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free);
    if (!tree) return placed;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]),
                                          nullptr),
          &std::free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
          xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr),
          &std::free);
      if (!geometry) continue;
      placed.push_back({children[i], geometry->x, geometry->y, geometry->width, geometry->height});
    }
    return placed;
  }

  // Where window stands in the stacking order, from the bottom; -1 when not viewable.
  int Level(const QWindow* window) const {
    if (!window) return -1;
    const auto placed = Stacking();
    for (std::size_t i = 0; i < placed.size(); ++i)
      if (placed[i].window == window->winId()) return static_cast<int>(i);
    return -1;
  }

  // The window the X server sends the keys to.
  xcb_window_t Focus() const {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
    return focus ? focus->focus : XCB_NONE;
  }

  // The program's window of that X window.
  static QWindow* WindowOf(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->handle() && window->winId() == id) return window;
    return nullptr;
  }

  // The topmost viewable window at a point of the screen: the one a click there goes to.
  QWindow* TopAt(QPoint global) const {
    const auto placed = Stacking();
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
      if (QRect(it->x, it->y, it->width, it->height).contains(global)) return WindowOf(it->window);
    return nullptr;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace testsupport
