// The main window's chrome: header menus and buttons, navigation pane, side-panel pages and
// status bar (TForm60, part of main_window.h).
#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>
#include <exception>

#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/desktop.h"
#include "sys/settings.h"
#include "terminal/about_window.h"
#include "terminal/analyze_frame.h"
#include "terminal/bot_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/copy_frame.h"
#include "terminal/indicator_window.h"
#include "terminal/login_window.h"
#include "terminal/main_window.h"
#include "terminal/object_window.h"
#include "terminal/option_window.h"
#include "terminal/update_window.h"
#include "ui/dialogs.h"

namespace {

// The navigation pane: collapsed to its column of buttons, or open wide enough for every
// button's name on one line.
constexpr int kPaneCollapsed = 45;
constexpr int kPaneOpen = 150;
constexpr int kNavigationButtonHeight = 40;

// Lays a navigation button out for the pane: open, its name on one line in the window's type
// across the pane; collapsed, one word a line in small type, as the 45 pixels leave room for.
void ShapeNavigationButton(QToolButton* button, bool open) {
  // The tool tip holds the whole name. Collapsed, each space becomes a line break, so "Data
  // Window" shows as two lines in 8-pixel type on a 45x40 button.
  const QString name = button->toolTip();
  button->setText(open ? name : QString(name).replace(QLatin1Char(' '), QLatin1Char('\n')));
  // The font is taken from the parent each time, so opening the pane brings back the window's type
  // size after the 8-pixel collapsed size.
  QFont font = button->parentWidget()->font();
  if (!open) font.setPixelSize(8);
  button->setFont(font);
  button->setFixedSize(open ? kPaneOpen : kPaneCollapsed, kNavigationButtonHeight);
}

// Each navigation button starts checkable and shaped for the collapsed pane.
QToolButton* NavigationButton(const char* name, const char* text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  // The tool tip keeps the whole name for the collapsed pane.
  button->setToolTip(QString::fromLatin1(text));
  button->setCheckable(true);
  ShapeNavigationButton(button, false);
  return button;
}

// Three bars: the glyph of the button that opens and closes the pane.
QIcon MenuGlyph() {
  // Three 16x2 bars at heights 4, 9 and 14 on a transparent 20x20 pixmap.
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (int y : {4, 9, 14}) painter.fillRect(QRect(2, y, 16, 2), QColor(0x20, 0x20, 0x20));
  return QIcon(pixmap);
}

// A side-panel page with an edit, an empty list and a "New" button.
QWidget* ListPage(const char* name, QPushButton*& newButton, const char* buttonName, QWidget* parent) {
  // The list takes stretch factor 1, so it fills the page's spare height. The page stays hidden
  // until ShowSidePage shows it. The "New" button is handed back through newButton.
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLineEdit(page));
  layout->addWidget(new QListWidget(page), 1);
  newButton = new QPushButton(QStringLiteral("New"), page);
  newButton->setObjectName(QString::fromLatin1(buttonName));
  layout->addWidget(newButton);
  page->hide();
  return page;
}

// The product's documentation site and its support page.
constexpr const char* kHelpUrl = "https://docs.sarvelion.com/";
constexpr const char* kContactUrl = "https://www.sarvelion.com/contactus";

// Opens a dialog owned by owner modally; it is released once closed.
template <class Window>
Window* OpenDialog(QWidget* owner) {
  // This only creates the dialog; the caller shows it. Once the dialog is closed, WA_DeleteOnClose
  // deletes it. A caller that keeps the pointer must drop it on destroyed, as OptionButtonClick
  // does.
  auto* window = new Window(owner);
  window->setAttribute(Qt::WA_DeleteOnClose);
  return window;
}

// Opens menu under button, at the button's bottom-left corner on the screen.
void PopUnder(QMenu* menu, QWidget* button) {
  // Mapping a fractional point can give fractions under display scaling. Each coordinate is
  // truncated toward zero to a whole pixel.
  const QPointF at = button->mapToGlobal(QPointF(0, button->height()));
  menu->popup(QPoint(static_cast<int>(std::trunc(at.x())), static_cast<int>(std::trunc(at.y()))));
}

}  // namespace

void TForm60::BuildHeaderArea() {
  auto menuButton = [this](QPushButton*& button, const char* name, const char* text) {
    button = new QPushButton(QString::fromLatin1(text), HeaderPanel());
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    // Each menu button is as wide as its text plus 20 pixels. Example: text 28 pixels wide gives a
    // 48-pixel button.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
  };
  menuButton(FileMenu, "FileMenu", "File");
  menuButton(ToolMenu, "ToolMenu", "Tools");
  menuButton(HelpMenu, "HelpMenu", "Help");
  menuButton(LoginButton, "LoginButton", "Login");
  // The login button grows with the name the service gives it; "Login" is its narrowest.
  LoginButton->setMaximumWidth(QWIDGETSIZE_MAX);
  // setFixedWidth set both the minimum and the maximum width. Only the maximum is lifted above, so
  // the minimum stays at the width of "Login".
  LoginButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  MinimizeButton = new ui::GlyphButton(ui::GlyphButton::Glyph::Minimize, HeaderPanel());
  MinimizeButton->setObjectName(QStringLiteral("MinimizeButton"));
  MaximizeButton = new ui::GlyphButton(ui::GlyphButton::Glyph::Maximize, HeaderPanel());
  MaximizeButton->setObjectName(QStringLiteral("MaximizeButton"));
  // Caption, then the menus; at the right the login button and the window glyphs.
  int at = HeaderLayout()->indexOf(CaptionLabel()) + 1;
  for (QWidget* w :
       {static_cast<QWidget*>(FileMenu), static_cast<QWidget*>(ToolMenu), static_cast<QWidget*>(HelpMenu)})
    HeaderLayout()->insertWidget(at++, w);
  // Inserted before the close button when there is one, otherwise at the end. Each insert pushes
  // the close button right, giving Login, Minimize, Maximize, then Close.
  at = CloseButton() ? HeaderLayout()->indexOf(CloseButton()) : HeaderLayout()->count();
  for (QWidget* w : {static_cast<QWidget*>(LoginButton), static_cast<QWidget*>(MinimizeButton),
                     static_cast<QWidget*>(MaximizeButton)})
    HeaderLayout()->insertWidget(at++, w);

  PopupMenuFile = new QMenu(this);
  PopupMenuFile->setObjectName(QStringLiteral("PopupMenuFile"));
  // The window is the connection's context, so the menu entries stop calling it once it is
  // destroyed.
  auto entry = [this](QMenu* menu, const char* text, void (TForm60::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    QObject::connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  entry(PopupMenuFile, "Open Data Folder", &TForm60::OpenDataFolderClick);
  entry(PopupMenuFile, "Logout", &TForm60::LogoutClick);
  entry(PopupMenuFile, "Exit", &TForm60::ExitClick);
  PopupMenuTools = new QMenu(this);
  PopupMenuTools->setObjectName(QStringLiteral("PopupMenuTools"));
  entry(PopupMenuTools, "Options", &TForm60::OptionButtonClick);
  PopupMenuHelp = new QMenu(this);
  PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));
  entry(PopupMenuHelp, "View Help", &TForm60::ViewHelpClick);
  entry(PopupMenuHelp, "Contact Support", &TForm60::ContactUsClick);
  entry(PopupMenuHelp, "Check for updates", &TForm60::UpdateClick);
  entry(PopupMenuHelp, "About Sarvelion", &TForm60::AboutClick);
  ChartPopup = new QMenu(this);
  ChartPopup->setObjectName(QStringLiteral("ChartPopup"));
  entry(ChartPopup, "Bot", &TForm60::BotClick);
  entry(ChartPopup, "Indicators", &TForm60::IndicatorClick);
  entry(ChartPopup, "Objects", &TForm60::ObjectMenuClick);
  // Properties gets no handler here. BuildChartToolbar connects it to ChartPropertyClick if the
  // action exists by then.
  PropertiesMenu = ChartPopup->addAction(QStringLiteral("Properties"));
  PropertiesMenu->setObjectName(QStringLiteral("PropertiesMenu"));

  // Each header button pops its menu just below itself.
  QObject::connect(FileMenu, &QPushButton::clicked, this, [this] { PopUnder(PopupMenuFile, FileMenu); });
  QObject::connect(ToolMenu, &QPushButton::clicked, this, [this] { PopUnder(PopupMenuTools, ToolMenu); });
  QObject::connect(HelpMenu, &QPushButton::clicked, this, [this] { PopUnder(PopupMenuHelp, HelpMenu); });
  QObject::connect(LoginButton, &QPushButton::clicked, this, [this] { LoginButtonClick(); });
  QObject::connect(MinimizeButton, &QAbstractButton::clicked, this, [this] { MinimizeClick(); });
  QObject::connect(MaximizeButton, &QAbstractButton::clicked, this, [this] { MaxClick(); });
}

void TForm60::BuildNavigationArea() {
  auto* nav = new QVBoxLayout(MultiView1);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(0);
  // The pane starts collapsed, which matches the unpressed MenuButton and NavigationButton's
  // collapsed shape.
  MultiView1->setFixedWidth(kPaneCollapsed);
  MenuButton = new QToolButton(MultiView1);
  MenuButton->setObjectName(QStringLiteral("MenuButton"));
  MenuButton->setIcon(MenuGlyph());
  MenuButton->setIconSize(QSize(20, 20));
  MenuButton->setAutoRaise(true);
  // Pressed while the pane is open.
  MenuButton->setCheckable(true);
  MenuButton->setFixedSize(kPaneCollapsed, kNavigationButtonHeight);
  nav->addWidget(MenuButton);
  QObject::connect(MenuButton, &QToolButton::clicked, this, [this] { MenuButtonClick(); });
  TraderMenu = NavigationButton("TraderMenu", "Trader", MultiView1);
  Label2 = new QLabel(QStringLiteral("Trader"), MultiView1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->hide();
  SpeedButton3 = NavigationButton("SpeedButton3", "Accounts", MultiView1);
  SpeedButton2 = NavigationButton("SpeedButton2", "Indicators", MultiView1);
  SpeedButton5 = NavigationButton("SpeedButton5", "Bots", MultiView1);
  SpeedButton9 = NavigationButton("SpeedButton9", "Data Window", MultiView1);
  OptionButton = NavigationButton("OptionButton", "Options", MultiView1);
  // The first five stay pressed, one at a time.
  auto* group = new QButtonGroup(MultiView1);
  group->setExclusive(true);
  for (QToolButton* b : {TraderMenu, SpeedButton3, SpeedButton2, SpeedButton5, SpeedButton9}) {
    nav->addWidget(b);
    group->addButton(b);
  }
  TraderMenu->setChecked(true);
  nav->addStretch(1);
  // NavigationButton made Options checkable. Making it plain again, and leaving it out of the
  // group, lets it act as a command that opens the options dialog.
  OptionButton->setCheckable(false);
  nav->addWidget(OptionButton);
  auto click = [this](QToolButton* button, void (TForm60::*handler)()) {
    QObject::connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  click(TraderMenu, &TForm60::TraderMenuOnClick);
  click(SpeedButton3, &TForm60::AccountMenuClick);
  click(SpeedButton2, &TForm60::IndicatorMenuClick);
  click(SpeedButton5, &TForm60::BotMenuClick);
  click(SpeedButton9, &TForm60::DataWindowClick);
  click(OptionButton, &TForm60::OptionButtonClick);

  // Two list pages go into Panel6, each with its own "New" button.
  Panel16 = ListPage("Panel16", Button2, "Button2", Panel6);
  Panel18 = ListPage("Panel18", Button3, "Button3", Panel6);
  Panel6->layout()->addWidget(Panel16);
  Panel6->layout()->addWidget(Panel18);

  // The copy and analysis pages fill the hidden page panels. Nothing of them is in the first
  // frame, so they are made right after it, before the first-show steps.
  for (QWidget* page : {CopyFrame, AnalyzeFrame}) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  AfterFirstFrame([this] {
    CopyFrame->layout()->addWidget(new TCopyFrame(CopyFrame));
    AnalyzeFrame->layout()->addWidget(new TAnalyzeFrame(AnalyzeFrame));
  });
}

void TForm60::BuildStatusBar() {
  auto* bar = new QHBoxLayout(StatusBar);
  // The date sits centred between two stretches, and the connection label and button sit at the
  // right.
  bar->setContentsMargins(8, 0, 8, 0);
  bar->addStretch(1);
  DateLabel = new QLabel(StatusBar);
  DateLabel->setObjectName(QStringLiteral("DateLabel"));
  bar->addWidget(DateLabel);
  bar->addStretch(1);
  ConnectionLabel = new QLabel(StatusBar);
  ConnectionLabel->setObjectName(QStringLiteral("ConnectionLabel"));
  bar->addWidget(ConnectionLabel);
  ConnectionLabel1 = new QToolButton(StatusBar);
  ConnectionLabel1->setObjectName(QStringLiteral("ConnectionLabel1"));
  ConnectionLabel1->setText(QStringLiteral("Disconnected"));
  ConnectionLabel1->setAutoRaise(true);
  bar->addWidget(ConnectionLabel1);
  // The one-second timer refreshes the clock and connection text through OnTimer. It is created
  // here but not started.
  Timer4 = new QTimer(this);
  Timer4->setObjectName(QStringLiteral("Timer4"));
  Timer4->setInterval(1000);
  QObject::connect(Timer4, &QTimer::timeout, this, [this] { OnTimer(); });
}

void TForm60::HeaderMouseDown(QMouseEvent& event) {
  StartHeaderDrag(event);
}

void TForm60::MaxClick() {
  // Restoring clears the maximized flag and puts back the geometry saved when the window was
  // maximized. If nothing valid was saved, the window keeps its current geometry.
  if (isMaximized()) {
    setWindowState(windowState() & ~Qt::WindowMaximized);
    if (RestoreBounds.isValid()) setGeometry(RestoreBounds);
    MaximizeButton->SetGlyph(ui::GlyphButton::Glyph::Maximize);
    return;
  }
  // The normal geometry is saved before the window grows, so restoring can return to it.
  RestoreBounds = geometry();
  // The work area: the screen less the task bar.
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  // The geometry is set to the screen's available area before the maximized flag is set. With no
  // screen found, only the flag and the glyph change.
  if (shown) setGeometry(shown->availableGeometry());
  setWindowState(windowState() | Qt::WindowMaximized);
  MaximizeButton->SetGlyph(ui::GlyphButton::Glyph::Restore);
}

void TForm60::MinimizeClick() {
  showMinimized();
}

void TForm60::CloseClick() {
  close();
}

void TForm60::OpenDataFolderClick() {
  const std::string home = sys::LocalAppDataFolder();
  // When no local app data folder is found, nothing is opened. Otherwise a fixed subfolder under
  // it is opened.
  if (home.empty()) return;
  sys::OpenFolder(home + "/Sarvelion");
}

void TForm60::LogoutClick() {
  // The sessions end first. A database failure while deleting the stored logins is only logged, so
  // ForgetUser and the button reset still run.
  EndSessionsAtLogout();
  // The stored login is forgotten: the next start asks for it, and the header offers the login.
  try {
    MainDatabaseSession session;
    session.Connection().Execute(statements::kLoginDeleteAll);
  } catch (const std::exception& e) {
    GundraLog->WriteLine("Sarvelion", std::string("Logout: ") + e.what());
  }
  ForgetUser();
  LoginButton->setText(QStringLiteral("Login"));
}

void TForm60::ExitClick() {
  close();
}

void TForm60::OptionButtonClick() {
  auto* window = OpenDialog<TOptionWindow>(this);
  OptionWindow = window;
  // The global pointer is cleared only if it still points at this dialog, so a newer dialog's
  // pointer is kept.
  QObject::connect(window, &QObject::destroyed, [window] {
    if (OptionWindow == window) OptionWindow = nullptr;
  });
  // Load fills the dialog before it is shown.
  window->Load();
  ui::ShowModal(*window);
}

void TForm60::ViewHelpClick() {
  sys::OpenInBrowser(kHelpUrl);
}

void TForm60::ContactUsClick() {
  sys::OpenInBrowser(kContactUrl);
}

void TForm60::UpdateClick() {
  ui::ShowModal(*OpenDialog<TUpdateWindow1>(this));
}

void TForm60::AboutClick() {
  ui::ShowModal(*OpenDialog<TAboutWindow>(this));
}

void TForm60::BotClick() {
  ui::ShowModal(*OpenDialog<TBotWindow>(this));
}

void TForm60::IndicatorClick() {
  ui::ShowModal(*OpenDialog<TIndicatorWindow>(this));
}

void TForm60::ObjectMenuClick() {
  ui::ShowModal(*OpenDialog<TObjectWindow>(this));
}

void TForm60::MenuButtonClick() {
  // Read after the click has already toggled the button, so pressed means the pane is now open.
  const bool open = MenuButton->isChecked();
  MultiView1->setFixedWidth(open ? kPaneOpen : kPaneCollapsed);
  for (QToolButton* b : {TraderMenu, SpeedButton3, SpeedButton2, SpeedButton5, SpeedButton9, OptionButton})
    ShapeNavigationButton(b, open);
}

void TForm60::TraderMenuOnClick() {
  CopyFrame->hide();
  AnalyzeFrame->hide();
  Panel1->show();
  // The closed side pane asks for no room, so the window's minimum is the trading area's again.
  for (QWidget* p : {Panel15, Panel16, Panel18, Panel20})
    if (p) p->hide();
  // A zero-width handle and a zero first size hide the side pane and its divider completely.
  Splitter3->setHandleWidth(0);
  Splitter3->setSizes({0, Splitter3->width()});
}

// Shows only page among the four side pages. The side pane gets 200 pixels and the rest gets the
// width less 208 (200 plus the 8-pixel handle), never below 0. Example: a width of 1000 gives
// {200, 792}.
void TForm60::ShowSidePage(QWidget* page) {
  Splitter3->setHandleWidth(8);
  for (QWidget* p : {Panel15, Panel16, Panel18, Panel20})
    if (p) p->setVisible(p == page);
  Splitter3->setSizes({200, std::max(0, Splitter3->width() - 208)});
}

void TForm60::AccountMenuClick() {
  ShowSidePage(Panel15);
}

void TForm60::IndicatorMenuClick() {
  ShowSidePage(Panel16);
}

void TForm60::BotMenuClick() {
  ShowSidePage(Panel18);
}

void TForm60::DataWindowClick() {
  ShowSidePage(Panel20);
}

void TForm60::LoginButtonClick() {
  auto* window = OpenDialog<TLoginWindow>(this);
  loginWindow_ = window;
  // The dialog starts filled with the stored user id and password.
  window->Edit1->setText(QString::fromStdString(myclass->UserId.Get()));
  window->Edit2->setText(QString::fromStdString(myclass->UserPassword.Get()));
  ui::ShowModal(*window);
}

void TForm60::OnTimer() {
  // The clock shows UTC as day-month-year and time. The 19 characters and the terminator fit in
  // the 32-byte buffer.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &utc);
  DateLabel->setText(QString::fromLatin1(text));
  ConnectionLabel1->setText(myclass->BrokerConnected ? QStringLiteral("Connected")
                                                     : QStringLiteral("Disconnected"));
}
