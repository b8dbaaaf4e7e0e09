// The main window's chrome: header menus and buttons, navigation pane, side-panel pages and
// status bar (TForm60, part of main_window.h).
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "terminal/main_window.h"

namespace {

QToolButton* NavigationButton(const char* name, const char* text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromLatin1(text));
  button->setToolTip(QString::fromLatin1(text));
  button->setFixedSize(45, 40);
  return button;
}

// A side-panel page with an edit, an empty list and a "New" button.
QWidget* ListPage(const char* name, QPushButton*& newButton, const char* buttonName, QWidget* parent) {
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

}  // namespace

void TForm60::BuildHeaderArea() {
  auto menuButton = [this](QPushButton*& button, const char* name, const char* text) {
    button = new QPushButton(QString::fromLatin1(text), HeaderPanel());
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
  };
  menuButton(FileMenu, "FileMenu", "File");
  menuButton(ToolMenu, "ToolMenu", "Tools");
  menuButton(HelpMenu, "HelpMenu", "Help");
  menuButton(LoginButton, "LoginButton", "Login");
  MinimizeButton = new ui::GlyphButton(ui::GlyphButton::Glyph::Minimize, HeaderPanel());
  MinimizeButton->setObjectName(QStringLiteral("MinimizeButton"));
  MaximizeButton = new ui::GlyphButton(ui::GlyphButton::Glyph::Maximize, HeaderPanel());
  MaximizeButton->setObjectName(QStringLiteral("MaximizeButton"));
  // Caption, then the menus; at the right the login button and the window glyphs.
  int at = HeaderLayout()->indexOf(CaptionLabel()) + 1;
  for (QWidget* w :
       {static_cast<QWidget*>(FileMenu), static_cast<QWidget*>(ToolMenu), static_cast<QWidget*>(HelpMenu)})
    HeaderLayout()->insertWidget(at++, w);
  at = CloseButton() ? HeaderLayout()->indexOf(CloseButton()) : HeaderLayout()->count();
  for (QWidget* w : {static_cast<QWidget*>(LoginButton), static_cast<QWidget*>(MinimizeButton),
                     static_cast<QWidget*>(MaximizeButton)})
    HeaderLayout()->insertWidget(at++, w);

  PopupMenuFile = new QMenu(this);
  PopupMenuFile->setObjectName(QStringLiteral("PopupMenuFile"));
  PopupMenuFile->addAction(QStringLiteral("Open Data Folder"));
  PopupMenuFile->addAction(QStringLiteral("Logout"));
  PopupMenuFile->addAction(QStringLiteral("Exit"));
  PopupMenuTools = new QMenu(this);
  PopupMenuTools->setObjectName(QStringLiteral("PopupMenuTools"));
  PopupMenuTools->addAction(QStringLiteral("Options"));
  PopupMenuHelp = new QMenu(this);
  PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));
  PopupMenuHelp->addAction(QStringLiteral("View Help"));
  PopupMenuHelp->addAction(QStringLiteral("Contact Support"));
  PopupMenuHelp->addAction(QStringLiteral("Check for updates"));
  PopupMenuHelp->addAction(QStringLiteral("About Sarvelion"));
  ChartPopup = new QMenu(this);
  ChartPopup->setObjectName(QStringLiteral("ChartPopup"));
  ChartPopup->addAction(QStringLiteral("Bot"));
  ChartPopup->addAction(QStringLiteral("Indicators"));
  ChartPopup->addAction(QStringLiteral("Objects"));
  PropertiesMenu = ChartPopup->addAction(QStringLiteral("Properties"));
  PropertiesMenu->setObjectName(QStringLiteral("PropertiesMenu"));
}

void TForm60::BuildNavigationArea() {
  auto* nav = new QVBoxLayout(MultiView1);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(0);
  TraderMenu = NavigationButton("TraderMenu", "Trader", MultiView1);
  Label2 = new QLabel(QStringLiteral("Trader"), MultiView1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->hide();
  SpeedButton3 = NavigationButton("SpeedButton3", "Accounts", MultiView1);
  SpeedButton2 = NavigationButton("SpeedButton2", "Indicators", MultiView1);
  SpeedButton5 = NavigationButton("SpeedButton5", "Bots", MultiView1);
  SpeedButton9 = NavigationButton("SpeedButton9", "Data Window", MultiView1);
  OptionButton = NavigationButton("OptionButton", "Options", MultiView1);
  for (QToolButton* b : {TraderMenu, SpeedButton3, SpeedButton2, SpeedButton5, SpeedButton9})
    nav->addWidget(b);
  nav->addStretch(1);
  nav->addWidget(OptionButton);

  Panel16 = ListPage("Panel16", Button2, "Button2", Panel6);
  Panel18 = ListPage("Panel18", Button3, "Button3", Panel6);
  Panel6->layout()->addWidget(Panel16);
  Panel6->layout()->addWidget(Panel18);
}

void TForm60::BuildStatusBar() {
  auto* bar = new QHBoxLayout(StatusBar);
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
  Timer4 = new QTimer(this);
  Timer4->setObjectName(QStringLiteral("Timer4"));
  Timer4->setInterval(1000);
}

// Temporary until the chrome lands: the header does not drag yet.
void TForm60::HeaderMouseDown(QMouseEvent&) {}
