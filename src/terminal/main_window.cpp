// The main window's construction: the skeleton of its screen areas, the two outside modules, the
// database file, and the wiring of the process-wide objects to the window's controls.
#include "terminal/main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "brokers/deriv_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_hooks.h"
#include "brokers/web_socket.h"
#include "chart/chart_install.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_callbacks.h"
#include "service/server_interface.h"
#include "sys/module.h"
#include "sys/settings.h"
#include "terminal/pin_box.h"
#include "terminal/supervisor.h"
#include "ui/adapters.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"
#include "ui/first_frame_warmup.h"

TForm60* Form60 = nullptr;
ChartEx* chart1 = nullptr;
QToolButton* ArrowButton1 = nullptr;
bool onshow = false;

ConnectFunc ConnectWeb = nullptr;
CloseFunc CloseWeb = nullptr;
SendMessageFunc SendMessage1 = nullptr;
ConnectFunc ConnectServer = nullptr;
CloseFunc CloseServer = nullptr;
SendMessageFunc SendMessageServer = nullptr;

ModuleFiles& ModuleFilesSeam() {
  static ModuleFiles files;
  return files;
}

namespace {

struct ModuleExports {
  IniFunc Ini = nullptr;
  ConnectFunc Connect = nullptr;
  CloseFunc Close = nullptr;
  SendMessageFunc Send = nullptr;
};

// Loads file once per process and looks its exports up; false, with the loader's reason logged,
// when it cannot be loaded. A loaded module stays loaded until the process ends: its own thread
// may still call back while the process exits.
bool LoadModule(const std::string& file, ModuleExports& exports) {
  // Never destroyed, like the modules it holds.
  static auto* modules = new std::map<std::string, sys::Module*>;
  sys::Module*& module = (*modules)[file];
  if (!module) module = new sys::Module;
  if (!module->IsLoaded() && !module->Load(file)) {
    GundraLog->WriteLine("Sarvelion", "Failed to load " + file + ": " + module->Error());
    return false;
  }
  exports.Ini = module->Symbol<IniFunc>("Ini");
  exports.Connect = module->Symbol<ConnectFunc>("Connect");
  exports.Close = module->Symbol<CloseFunc>("Close");
  exports.Send = module->Symbol<SendMessageFunc>("SendMessage");
  return true;
}

std::string WithoutTrailingSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The chart area's height at the window's smallest size.
constexpr int kChartMinimumHeight = 150;

QWidget* NamedPanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

}  // namespace

TForm60::TForm60(QWidget* owner) : ui::FormBase("Sarvelion", 1280, 720, owner) {
  setObjectName(QStringLiteral("Form60"));
  // The trampolines reach the window through Form60 from its construction on.
  if (!Form60) Form60 = this;
  // First, so that data.db is prepared (its page key derived) while the window is made.
  PrepareDataFolder();

  // Skeleton: navigation pane | side panel | splitter | pages, with the status bar below.
  auto* outer = new QVBoxLayout(Client());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget(Client());
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  MultiView1 = NamedPanel("MultiView1", body);
  MultiView1->setFixedWidth(45);
  bodyLayout->addWidget(MultiView1);
  Splitter3 = new QSplitter(Qt::Horizontal, body);
  Splitter3->setObjectName(QStringLiteral("Splitter3"));
  Splitter3->setChildrenCollapsible(true);
  Panel6 = NamedPanel("Panel6", Splitter3);
  Panel10 = NamedPanel("Panel10", Splitter3);
  Splitter3->addWidget(Panel6);
  Splitter3->addWidget(Panel10);
  Splitter3->setStretchFactor(1, 1);
  Splitter3->setSizes({0, 1});
  Splitter3->setHandleWidth(0);
  bodyLayout->addWidget(Splitter3, 1);
  outer->addWidget(body, 1);
  StatusBar = NamedPanel("StatusBar", Client());
  StatusBar->setFixedHeight(24);
  outer->addWidget(StatusBar);

  new QVBoxLayout(Panel6);
  Panel6->layout()->setContentsMargins(0, 0, 0, 0);
  Panel15 = NamedPanel("Panel15", Panel6);
  Panel15->hide();
  Panel6->layout()->addWidget(Panel15);

  // Pages: the trading area, and the copy and analysis pages that start hidden.
  auto* pages = new QVBoxLayout(Panel10);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  Panel1 = NamedPanel("Panel1", Panel10);
  pages->addWidget(Panel1, 1);
  for (QWidget** page : {&CopyFrame, &AnalyzeFrame}) {
    *page = NamedPanel(page == &CopyFrame ? "CopyFrame" : "AnalyzeFrame", Panel10);
    (*page)->setContentsMargins(40, 0, 0, 0);
    (*page)->hide();
    pages->addWidget(*page, 1);
  }

  // Trading area: toolbar bar, then the chart over the grids beside the trade panel.
  auto* trading = new QVBoxLayout(Panel1);
  trading->setContentsMargins(0, 0, 0, 0);
  trading->setSpacing(0);
  MainCon = NamedPanel("MainCon", Panel1);
  MainCon->setFixedHeight(42);
  trading->addWidget(MainCon);
  auto* work = new QWidget(Panel1);
  auto* workLayout = new QHBoxLayout(work);
  workLayout->setContentsMargins(0, 0, 0, 0);
  workLayout->setSpacing(0);
  auto* chartAndGrids = new QSplitter(Qt::Vertical, work);
  ChartSlot = NamedPanel("ChartSlot", chartAndGrids);
  // Two tabs beside the strip's three buttons: the narrowest chart area that can be worked in.
  ChartSlot->setMinimumWidth(2 * TabWidth + 3 * ButtonWidth);
  // Room for a few price levels however small the window: the grids below keep their own rows.
  ChartSlot->setMinimumHeight(kChartMinimumHeight);
  GridSlot = NamedPanel("GridSlot", chartAndGrids);
  chartAndGrids->addWidget(ChartSlot);
  chartAndGrids->addWidget(GridSlot);
  chartAndGrids->setStretchFactor(0, 3);
  chartAndGrids->setStretchFactor(1, 1);
  workLayout->addWidget(chartAndGrids, 1);
  Panel5 = NamedPanel("Panel5", work);
  Panel5->setFixedWidth(250);
  workLayout->addWidget(Panel5);
  trading->addWidget(work, 1);

  // The menus' widths are the window's first text: the font configuration, read beside the
  // window's making since the program's start, must be in by now.
  ui::FirstFrameWarmup::WaitForFontConfiguration();
  BuildHeaderArea();
  BuildNavigationArea();
  BuildAccountArea();
  BuildChartToolbar();
  BuildChartArea();
  BuildDataWindow();
  BuildGridArea();
  BuildTradePanelArea();
  BuildStatusBar();
  // The window is never smaller than its areas need. The default would drop the minimum height
  // to nothing at widths where a wrapping label (the price) asks for more than that.
  layout()->setSizeConstraint(QLayout::SetMinimumSize);
  // Lays the areas out now, so that the grids have the widths the columns start from.
  Client()->layout()->activate();
  layout()->activate();

  LoadModules();
  BindSessionControls();
  BindLists();
  SetStartingColumnWidths();
  HandOverFunctions();
}

TForm60::~TForm60() {
  databasePreparation_.reset();
  {
    // A task in a session on the main connection ends its session first.
    std::lock_guard lock(MainDatabaseLock());
    if (myclass->Database == FDConnection1.get()) myclass->Database = nullptr;
    if (myclass->Query == FDQuery1.get()) myclass->Query = nullptr;
  }
  auto unbind = [](auto& list, ui::PaintTarget* grid) {
    if (list.Grid != grid) return;
    list.Grid = nullptr;
    list.ScrollBar = nullptr;
  };
  unbind(*GundraLog, LogGrid);
  unbind(*OrderViewModelHistory, HistoryOrderGrid);
  unbind(*OrderViewModel, OrderGrid);
  unbind(*PositionViewModel, PositionGrid);
  unbind(*SymbolCollection, SymbolGrid);
  if (ArrowButton1 == ArrowButton) ArrowButton1 = nullptr;
  if (Form60 == this) {
    Form60 = nullptr;
    unanswered::SetSettledHook(nullptr);
  }
}

void TForm60::LoadModules() {
  ModuleExports socket;
  ModuleExports server;
  ConnectWeb = nullptr;
  CloseWeb = nullptr;
  SendMessage1 = nullptr;
  ConnectServer = nullptr;
  CloseServer = nullptr;
  SendMessageServer = nullptr;
  const bool socketLoaded = LoadModule(ModuleFilesSeam().Socket, socket);
  const bool serverLoaded = LoadModule(ModuleFilesSeam().Server, server);
  if (socketLoaded) {
    ConnectWeb = socket.Connect;
    CloseWeb = socket.Close;
    SendMessage1 = socket.Send;
    if (socket.Ini && socket.Connect)
      socket.Ini(sys::Setting("SARVELION_QUOTEX_SOCKET_URL").c_str(),
                 WithoutTrailingSlash(sys::Setting("SARVELION_QUOTEX_URL")).c_str(), OnOpenCallback,
                 OnMessageCallback, OnErrorCallback, OnCloseCallback);
  }
  if (serverLoaded) {
    ConnectServer = server.Connect;
    CloseServer = server.Close;
    SendMessageServer = server.Send;
    if (server.Ini && server.Connect)
      server.Ini(sys::Setting("SARVELION_SERVICE_SOCKET_URL").c_str(), "", OnOpenServerCallback,
                 OnMessageServerCallback, OnErrorServerCallback, OnCloseServerCallback);
  }
  // Whatever was found, also null: the service link guards its calls.
  ServerCon->ConnectFunction = ConnectServer;
  ServerCon->CloseFunction = CloseServer;
  ServerCon->SendFunction = SendMessageServer;
  modulesLoaded_ = socketLoaded && serverLoaded;
  // The window goes on without a missing module: the database, the lists, the log and the
  // cached charts need neither.
  if (!modulesLoaded_) ui::ShowMessage("Failed to load DLL");
}

void TForm60::PrepareDataFolder() {
  FDConnection1 = std::make_unique<db::Connection>();
  FDQuery1 = std::make_unique<db::Query>(*FDConnection1);
  // Makes the data folder, writes the template at first start, sets the parameters and checks
  // that the file opens and takes a write, beside the UI thread; every statement waits for it.
  // The first show goes on once it ended; a folder or file that cannot be used ends the program
  // there, and is left as it is.
  QPointer<TForm60> self(this);
  databasePreparation_ = std::make_unique<MainDatabasePreparation>(*FDConnection1, [self] {
    if (!ui::HasUiThread()) return;
    ui::Queue([self] {
      if (self) self->ContinueFirstShow();
    });
  });
}

bool TForm60::DatabasePrepared() const {
  return databasePreparation_ && databasePreparation_->Finished();
}

void TForm60::BindSessionControls() {
  myclass->Database = FDConnection1.get();
  myclass->Query = FDQuery1.get();
  // The REST exchange and the faces are used from other threads and stay for the process's life.
  static auto* request = new net::HttpRequest;
  static auto* response = new net::HttpResponse;
  RESTRequest1 = request;
  RESTResponse1 = response;
  myclass->RESTRequest = RESTRequest1;
  myclass->RESTResponse = RESTResponse1;
  // The faces handed out are never released, each window's included: a task may still hold one
  // its window had. They stay here, reachable for the life of the process.
  static auto* labels = new std::vector<std::unique_ptr<ui::TextLabel>>;
  static auto* targets = new std::vector<std::unique_ptr<ui::PaintTarget>>;
  auto label = [](auto* control) -> ui::TextLabel* {
    return control ? labels->emplace_back(std::make_unique<ui::LabelAdapter>(control)).get() : nullptr;
  };
  auto target = [](QWidget* control) -> ui::PaintTarget* {
    return control ? targets->emplace_back(std::make_unique<ui::WidgetPaintTarget>(control)).get() : nullptr;
  };
  myclass->LoginButton = label(LoginButton);
  myclass->ConnectionLabel = label(ConnectionLabel);
  myclass->PriceLabel = label(PriceLabel);
  myclass->RiseLabel = label(RiseLabel);
  myclass->FallLabel = label(FallLabel);
  myclass->CaptionLabel = label(CaptionLabel());
  myclass->RiseButton = target(RiseButton);
  myclass->FallButton = target(FallButton);
  myclass->OrderGrid = target(OrderGrid);
  myclass->DataWindow = target(DataWindow);
}

void TForm60::BindLists() {
  auto bind = [](auto& list, ui::PaintBox* grid, QScrollBar* bar,
                 std::unique_ptr<ui::ScrollBarAdapter>& face) {
    if (!grid || !bar) return;
    face = std::make_unique<ui::ScrollBarAdapter>(bar);
    list.Grid = grid;
    list.ScrollBar = face.get();
  };
  bind(*GundraLog, LogGrid, LogGridBar, logBarFace_);
  bind(*OrderViewModelHistory, HistoryOrderGrid, HistoryOrderGridBar, historyBarFace_);
  bind(*OrderViewModel, OrderGrid, OrderGridBar, orderBarFace_);
  OrderViewModel->HasFooter = true;
  OrderViewModel->OnUpdate = UpdateOpenOrder1;
  bind(*PositionViewModel, PositionGrid, PositionGridBar, positionBarFace_);
  bind(*SymbolCollection, SymbolGrid, SymbolGridBar, symbolBarFace_);
}

void TForm60::SetStartingColumnWidths() {
  // The columns start as shares of their grid, kept when the window is resized. A date and time
  // ("14-12-2026 07:09:51") needs about a seventh of an order grid and a fifth of the Log (which
  // the Accounts panel narrows) at the default window size; numbers and names share the rest.
  auto width = [](QWidget* grid) { return grid ? static_cast<float>(grid->width()) : 0.0f; };
  const float log = width(LogGrid);
  LColumnWidths[0] = std::trunc(log / 5);
  LColumnWidths[1] = std::trunc(log / 7);
  LColumnWidths[2] = std::trunc(log - (LColumnWidths[0] + LColumnWidths[1]));
  LLastPaintBoxWidth = log;
  auto orders = [&](std::array<float, 10>& widths, float& last, QWidget* grid) {
    last = width(grid);
    const float idOrSymbol = last / 10;
    const float dateTime = last / 7;
    widths.fill((last - 2 * idOrSymbol - 2 * dateTime) / 6);
    widths[0] = widths[1] = idOrSymbol;
    widths[4] = widths[5] = dateTime;
  };
  orders(HColumnWidths, HLastPaintBoxWidth, HistoryOrderGrid);
  orders(OColumnWidths, OLastPaintBoxWidth, OrderGrid);
  orders(PColumnWidths, PLastPaintBoxWidth, PositionGrid);
  SymbolLastPaintBoxWidth = width(SymbolGrid);
  SymbolColumnWidths.fill(SymbolLastPaintBoxWidth / 2);
}

void TForm60::HandOverFunctions() {
  timer->Callback = ConnectBroker1;
  SetBrokerStartSequence([](const std::shared_ptr<BrokerSession>& session) {
    if (Form60) Form60->InitializeBroker(session);
  });
  DerivCon->SendFunction = SendMessageWeb;
  QuotexCon->Send = SendMessage1;
  QuotexCon->Connect = ConnectWeb;
  ArrowButton1 = ArrowButton;
  InstallPinBoxHook();
  myclass->OnServiceLoginRefused = StoredLoginRefused;
  InstallChartHooks();
  QuotexWindowHooks.SendOrderGridInitilize = [] {
    if (Form60) Form60->SendOrderGridInitilize();
  };
  unanswered::SetSettledHook([](const unanswered::SettledBuy& settled) {
    ui::Queue([settled] {
      if (Form60) Form60->ShowSettledOrder(settled);
    });
  });
}

void TForm60::showEvent(QShowEvent* event) {
  ui::FormBase::showEvent(event);
  if (!event->spontaneous()) OnShow();
}

void TForm60::resizeEvent(QResizeEvent* event) {
  ui::FormBase::resizeEvent(event);
  KeepMinimumSize();
  OnResize();
}

void TForm60::KeepMinimumSize() {
  const QSize given = size();
  if (given == given.expandedTo(minimumSize())) {
    tooSmall_ = QSize();
    return;
  }
  // Asked once per size, so a window manager that insists on it is not fought.
  if (given == tooSmall_) return;
  tooSmall_ = given;
  QTimer::singleShot(0, this, [this] { resize(size().expandedTo(minimumSize())); });
}
