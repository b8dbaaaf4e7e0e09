// The main window TForm60: one class whose code is split by screen area. Each area's controls,
// state and handlers are grouped below under the file that fills them.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "brokers/unanswered_buys.h"
#include "db/connection.h"
#include "db/query.h"
#include "net/http_client.h"
#include "terminal/chart_area.h"
#include "terminal/module_exports.h"
#include "ui/canvas.h"
#include "ui/form_base.h"
#include "ui/paint_box.h"

class ChartEx;
class MainDatabasePreparation;
class TForm65;
class TLoginWindow;
class TFrame65;
class TQoutexUpLowFrame;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
namespace ui {
class LabelAdapter;
class ScrollBarAdapter;
class WidgetPaintTarget;
}  // namespace ui

class TForm60 : public ui::FormBase {
 public:
  explicit TForm60(QWidget* owner = nullptr);
  ~TForm60() override;

  // Skeleton the constructor lays out; the areas fill the named panels (main_window.cpp).
  QWidget* MultiView1 = nullptr;  // navigation pane, 45 px collapsed, wider open (chrome.cpp)
  QWidget* Panel6 = nullptr;      // side panel holding Panel15, Panel16, Panel18, Panel20
  QSplitter* Splitter3 = nullptr;
  QWidget* Panel10 = nullptr;  // page area: Panel1, CopyFrame, AnalyzeFrame
  QWidget* Panel1 = nullptr;   // trading area: toolbar, charts, grids, trade panel
  QWidget* MainCon = nullptr;  // 42-px toolbar bar at the top of Panel1
  QWidget* ChartSlot = nullptr;
  QWidget* GridSlot = nullptr;
  QWidget* StatusBar = nullptr;
  QWidget* CopyFrame = nullptr;
  QWidget* AnalyzeFrame = nullptr;
  // Images by the index the controls use (13 Deriv logo, 27 Quotex logo, 0-7 chart tools); each
  // area adds its own.
  std::map<int, QIcon> ImageList1;

  // Start-up and accounts (main_window.cpp, main_window_accounts.cpp)
  std::unique_ptr<db::Connection> FDConnection1;
  std::unique_ptr<db::Query> FDQuery1;
  // The exit status of a program whose data folder or data.db cannot be used.
  static constexpr int kDataUnusableExitStatus = 1;
  // The service client's request and response, kept for the life of the process.
  net::HttpRequest* RESTRequest1 = nullptr;
  net::HttpResponse* RESTResponse1 = nullptr;
  QWidget* Panel15 = nullptr;  // the account list with its "Add" button
  QListWidget* ListView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* DeleteMenu = nullptr;
  QPushButton* AddAccountButton = nullptr;
  void BuildAccountArea();
  // The broker's logo in the account list, drawn at its first use.
  const QIcon& BrokerLogoImage(const std::string& broker);
  void OnShow();
  void CanLoginAccount();
  void ClearAndLoadList();
  void InitializeAccount();
  void ShowLogin();
  void ChangePanelType();
  // The broker start sequence on the connection session that has just connected.
  void InitializeBroker(const std::shared_ptr<BrokerSession>& session);
  void ConnectBroker();
  // The "Login" button of the account item at index.
  void LoginClick(int index);
  void DeleteAccount();
  void AddAccountButtonClick();
  // Hands window the seven callbacks through which it updates this window.
  void SetAddAccountCallbacks(TForm65& window);
  // Brings the trade panel, time frames and charts in line with the active account's broker.
  void ReloadBrokerPanels();
  // The account activation of the start for the logged-in user: their active account, their
  // account list, and the panels of its broker.
  void ActivateAccounts();
  // Nothing of the active account stays in memory or on the screen: its session fields, token,
  // Quotex e-mail and password, balance, copier list, orders and history (a delete, a Logout).
  void ForgetActiveAccount();
  // Logout: nothing of the user who left stays either: the active account, the account list and
  // the service password.
  void ForgetUser();
  // The login window's login was accepted (UI thread). Another user than the one whose accounts
  // are shown gets their own accounts activated as at the start (the add-account window when
  // they have none) once the earlier user's sessions have ended; the same user changes nothing.
  void ServiceLoginAccepted(const std::string& userId, const std::string& password);
  // The login window, with why the service refused the stored login.
  void ShowRefusedLogin(const std::string& reason);
  // Whether the window holds user's accounts: user logged in and did not log out since (UI
  // thread).
  bool HoldsUser(const std::string& user) const { return !user.empty() && user == activeUser_; }
  // Set once the first-show steps have run.
  bool FirstShowDone() const { return firstShowDone_; }
  // Set once the data folder and data.db were prepared (whatever the outcome).
  bool DatabasePrepared() const;
  // Whether both outside modules loaded at construction.
  bool ModulesLoaded() const { return modulesLoaded_; }

  // Chart tabs, layouts and time frames (chart_tabs.cpp)
  QWidget* Panel12 = nullptr;  // holds the tab strip
  ui::PaintBox* TabHeader1 = nullptr;
  ui::PaintBox* PaintBox1 = nullptr;
  QMenu* CloseChartPopupMenu = nullptr;
  QAction* CloseChartMenu = nullptr;
  std::string ActiveTabId = "-1";
  std::string HoveredTabId = "-1";
  int32_t FirstVisibleTab = 0;
  int32_t TabHeight = 25;
  int32_t TabGap = 0;
  int32_t TabWidth = 130;
  int32_t ButtonWidth = 25;
  void BuildChartArea();
  void LoadTimeFrames();
  void LoadChartBasedOnBrokerType();
  void SetChartToTimeFrame();
  // Returns the chart made, or null when it could not be made.
  ChartEx* NewChar(bool openConnection, bool isNew, const std::string& symbol, const std::string& symbolValue,
                   const std::string& exchange, const std::string& brokerType, int32_t seconds,
                   const std::string& chartId, int32_t digits, double point, int32_t chartType,
                   const std::string& bullColour, const std::string& bearColour, bool shiftFromEnd,
                   bool scrollToEnd, double scale, bool showGridLine);
  void InsertChartModel(bool openConnection, const std::string& chartId, const std::string& profileId,
                        const std::string& symbol, const std::string& symbolValue, int32_t timeFrame,
                        int32_t chartType, const std::string& brokerType, const std::string& bullFillColor,
                        const std::string& bearFillColor, bool shiftFromEnd, bool scrollToEnd, double scale,
                        bool showGridLine, bool showPriceLine, const std::string& lineSelected,
                        const std::string& elipseSelected, int32_t digit, double point,
                        const std::string& exchange);
  void AddNewTab(const std::string& text, const std::string& chartId);
  void SwitchToTab(const std::string& chartId);
  int32_t GetTotalTabsWidth();
  void DrawTabs(ui::Canvas& canvas);
  void DrawButtons(ui::Canvas& canvas, bool showLeft, bool showRight, bool overflow);
  void TabHeader1Paint(ui::Canvas& canvas);
  void TabHeader1MouseDown(const ui::PointerEvent& event);
  void TabHeaderMouseMove(const ui::PointerEvent& event);
  void TabHeader1MouseUp(const ui::PointerEvent& event);
  void TabHeader1MouseLeave();
  void CloseChartClick();
  // The owners of the charts of Static.Charts, in tab order.
  OpenCharts SharedCharts;
  // Makes chart the shown one: chart1, Active, the paint box and the current symbol.
  void ActivateChart(ChartEx* chart);
  // Lays every tab out again from x = 0 in list order, measuring its text.
  void LayOutTabs();
  // Places the symbol picker with its top-left corner at under (window coordinates), kept inside
  // the chart area.
  void PlaceSymbolPicker(QPoint under);

  // Chart toolbar, properties and data window (chart_toolbar.cpp, data_window.cpp)
  QWidget* Panel7 = nullptr;  // the toolbar, centred in MainCon
  QToolButton* ChartType = nullptr;
  QToolButton* TimeFrameButton = nullptr;
  QToolButton* ArrowButton = nullptr;
  QToolButton* CrossHairButton = nullptr;
  QToolButton* Line1Button = nullptr;
  QToolButton* RectangleButton = nullptr;
  QToolButton* ShiftButton = nullptr;
  QToolButton* ScrollButton = nullptr;
  QWidget* ChartTypePopPanel = nullptr;
  QToolButton* CandleButton = nullptr;
  QToolButton* BarButton = nullptr;
  QToolButton* LineButton = nullptr;
  QWidget* LinePanel = nullptr;
  QToolButton* SpeedButton20 = nullptr;  // horizontal line
  QToolButton* SpeedButton22 = nullptr;  // vertical line
  QToolButton* SpeedButton21 = nullptr;  // trend line
  QWidget* RectanglePanel = nullptr;
  QToolButton* SpeedButton23 = nullptr;  // rectangle
  QToolButton* SpeedButton25 = nullptr;  // ellipse
  QWidget* TimePanel = nullptr;
  QListWidget* TimeList = nullptr;
  QWidget* Panel20 = nullptr;  // side panel page of the data window
  ui::PaintBox* DataWindow = nullptr;
  int32_t LineTool = 4;   // HorizontalLine
  int32_t ShapeTool = 5;  // Rectangle
  bool LineButtonHeld = false;
  bool ShapeButtonHeld = false;
  void BuildChartToolbar();
  void BuildToolbarFlyouts();
  void BuildDataWindow();
  void ArrowButtonClick();
  void CrossHairButtonClick();
  void Line2ButtonClick();
  void Line2MouseDown();
  void Line2MouseUp();
  void RectangleButtonClick();
  void RectangleButtonDown();
  void RectangleButtonUp();
  void CandleButtonClick();
  void BartButtonClick();
  void Line1ButtonClick();
  void HLineButtonClick();
  void VLineClick();
  void ClineClick();
  void RectangleButton1Click();
  void CircleButtonClick();
  void ChartTypeClick();
  void TimeFrameClick();
  void TimeListClick();
  void ShiftClick();
  void ScrollClick();
  void ChartPropertyClick();
  void DataWindowPaint(ui::Canvas& canvas);
  void SaveUpdatedChart();
  int GetTimeFrameIndex(int seconds);
  void SetChartToChartType();
  void SetChartShift();
  void SetChartScroll();
  QTimer* LineHoldTimer = nullptr;   // the long press on Line1Button
  QTimer* ShapeHoldTimer = nullptr;  // the long press on RectangleButton
  std::unique_ptr<ChartControlFaces> ChartFaces;
  // Hides panel when shown; else places it under control, gap pixels below it, and shows it.
  void ToggleFlyout(QWidget* panel, QWidget* control, int gap);
  void SetButtonImage(QToolButton* button, int index);

  // Grids and the symbol picker (grids.cpp)
  QTabWidget* PositionTab = nullptr;
  QWidget* TabItem4 = nullptr;  // "Positions", hidden
  QWidget* TabItem5 = nullptr;  // "Orders"
  QWidget* TabItem6 = nullptr;  // "History"
  QWidget* TabItem7 = nullptr;  // "Log"
  ui::PaintBox* LogGrid = nullptr;
  QScrollBar* LogGridBar = nullptr;
  ui::PaintBox* HistoryOrderGrid = nullptr;
  QScrollBar* HistoryOrderGridBar = nullptr;
  ui::PaintBox* OrderGrid = nullptr;
  QScrollBar* OrderGridBar = nullptr;
  ui::PaintBox* PositionGrid = nullptr;
  QScrollBar* PositionGridBar = nullptr;
  QWidget* Panel24 = nullptr;  // the symbol picker, opened by "+" of the tab strip
  QWidget* Panel25 = nullptr;
  ui::PaintBox* SymbolGrid = nullptr;
  QScrollBar* SymbolGridBar = nullptr;
  std::array<float, 3> LColumnWidths{};
  float LLastPaintBoxWidth = 0;
  bool LResizing = false;
  int32_t LResizeColumnIndex = -1;
  float LResizeStartX = 0;
  int32_t LSelectedHeaderIndex = -1;
  bool LogGridHover = false;
  int32_t LogGridIndexY = -1;
  bool LogGridDown = false;
  int32_t LogGridIndex = 1;
  std::array<float, 10> HColumnWidths{};
  float HLastPaintBoxWidth = 0;
  bool HResizing = false;
  int32_t HResizeColumnIndex = -1;
  float HResizeStartX = 0;
  int32_t HSelectedHeaderIndex = -1;
  bool HistoryGridHover = false;
  int32_t HistoryGridIndexY = -1;
  bool HistoryGridDown = false;
  int32_t HistoryGridIndex = 1;
  std::array<float, 10> OColumnWidths{};
  float OLastPaintBoxWidth = 0;
  bool OResizing = false;
  int32_t OResizeColumnIndex = -1;
  float OResizeStartX = 0;
  int32_t OSelectedHeaderIndex = -1;
  bool OrderGridHover = false;
  int32_t OrderGridIndexY = -1;
  bool OrderGridDown = false;
  int32_t OrderGridIndex = 1;
  std::array<float, 10> PColumnWidths{};
  float PLastPaintBoxWidth = 0;
  bool PResizing = false;
  int32_t PResizeColumnIndex = -1;
  float PResizeStartX = 0;
  int32_t PSelectedHeaderIndex = -1;
  bool PositionGridHover = false;
  int32_t PositionGridIndexY = -1;
  bool PositionGridDown = false;
  int32_t PositionGridIndex = 1;
  std::array<float, 2> SymbolColumnWidths{};
  float SymbolLastPaintBoxWidth = 0;
  bool SymbolResizing = false;
  int32_t SymbolResizeColumnIndex = -1;
  float SymbolResizeStartX = 0;
  int32_t SymbolSelectedHeaderIndex = -1;
  bool SymbolGridHover = false;
  int32_t SymbolGridIndexY = -1;
  bool SymbolGridDown = false;
  int32_t SymbolGridIndex = 1;
  void BuildGridArea();
  void LogGridOnPaint(ui::Canvas& canvas);
  void LogGridOnMouseDown(const ui::PointerEvent& event);
  void LogGridOnMouseMove(const ui::PointerEvent& event);
  void LogGridOnMouseUp(const ui::PointerEvent& event);
  void LogGridOnMouseLeave();
  bool LogGridOnMouseWheel(int delta);
  void LogGridBarOnScroll();
  void HistoryOrderGridOnPaint(ui::Canvas& canvas);
  void HistoryOrderOnMouseDown(const ui::PointerEvent& event);
  void HistoryOrderOnMouseMove(const ui::PointerEvent& event);
  void HistoryOrderOnMoueUp(const ui::PointerEvent& event);
  void HistoryOrderOnMouseLeave();
  bool HistoryOrderGridOnWheel(int delta);
  void HistoryOrderBarOnScroll();
  void OrderOnPaint(ui::Canvas& canvas);
  void OrderOnMouseDown(const ui::PointerEvent& event);
  void OrderOnMouseMove(const ui::PointerEvent& event);
  void OrderOnMouseUp(const ui::PointerEvent& event);
  void OrderOnMouseLeave();
  bool OrderOnMouseWheel(int delta);
  void OrderGridBarOnScroll();
  void PositionOnPaint(ui::Canvas& canvas);
  void PositionOnMouseDown(const ui::PointerEvent& event);
  void PositionOnMouseMove(const ui::PointerEvent& event);
  void PositionOnMouseUp(const ui::PointerEvent& event);
  void PositionOnMouseLeave();
  bool PositionOnMouseWheel(int delta);
  void PositionOnMouseScroll();
  void SymbolGridOnPaint(ui::Canvas& canvas);
  void SymbolOnMouseDown(const ui::PointerEvent& event);
  void SymbolOnMouseMove(const ui::PointerEvent& event);
  void SymbolOnMouseUp(const ui::PointerEvent& event);
  void SymbolOnMouseLeave();
  bool SymbolOnMouseWheel(int delta);
  void SymbolrOnScroll();
  // The window's resize event: rescales the grid columns and keeps the chart at its end.
  void OnResize();

  // Trade panels, Up/Down (trade_panel.cpp, deriv_trade_panel.cpp, quotex_trade_panel.cpp)
  QWidget* Panel5 = nullptr;  // the right-hand trade area, 250 px
  QTabWidget* TradePanel = nullptr;
  QWidget* Panel9 = nullptr;
  QLabel* PriceLabel = nullptr;
  TFrame65* RiseFallPanel = nullptr;
  TQoutexUpLowFrame* QuotexPanel = nullptr;
  QLabel* RiseLabel = nullptr;
  QPushButton* RiseButton = nullptr;
  QLabel* FallLabel = nullptr;
  QPushButton* FallButton = nullptr;
  QLabel* MarketClosedLabel = nullptr;
  QLabel* OrderRefusalLabel = nullptr;  // under Up and Down: why the last order placed nothing
  void BuildTradePanelArea();
  void SendOrderGridInitilize();
  void RiseButtonOnClick();
  void FallButtonOnClick();
  // The two halves of SendOrderGridInitilize, UI thread. keepTerms: the panel is built again for
  // the account and instrument it shows, and the terms still offered stay as the trader chose.
  void RebuildDerivPanel(bool keepTerms);
  void RebuildQuotexPanel(bool keepTerms);
  // The Quotex payout on both labels, or why there is none (no expiry, an unusable stake).
  void ShowQuotexPayout();
  // Disables the trade area and shows the notice under the Quotex panel, or undoes both.
  void ShowMarketClosed(bool closed);
  // Up (true) or Down on the active account's broker; one order at a time per button.
  void PlaceOrder(bool up);
  // A rebuilt panel's buttons are usable; a Deriv round then disables a side it cannot price.
  void EnableOrderButtons();
  // Says text under Up and Down (why an order placed nothing) until the next press of either;
  // an empty text clears it. UI thread.
  void ShowOrderRefusal(const std::string& text);
  // A buy the broker had not answered is settled: the words under the buttons say what became of
  // it when they still speak of it. UI thread.
  void ShowSettledOrder(const unanswered::SettledBuy& settled);

  // Chrome, menus, navigation pane, side panels and status bar (chrome.cpp)
  QPushButton* FileMenu = nullptr;
  QPushButton* ToolMenu = nullptr;
  QPushButton* HelpMenu = nullptr;
  QPushButton* LoginButton = nullptr;
  ui::GlyphButton* MinimizeButton = nullptr;
  ui::GlyphButton* MaximizeButton = nullptr;
  QMenu* PopupMenuFile = nullptr;
  QMenu* PopupMenuTools = nullptr;
  QMenu* PopupMenuHelp = nullptr;
  QMenu* ChartPopup = nullptr;
  QAction* PropertiesMenu = nullptr;
  QToolButton* MenuButton = nullptr;  // at the top of MultiView1: opens and closes the pane
  QToolButton* TraderMenu = nullptr;
  QLabel* Label2 = nullptr;             // the caption of TraderMenu: the shown chart's symbol
  QToolButton* SpeedButton3 = nullptr;  // "Accounts"
  QToolButton* SpeedButton2 = nullptr;  // "Indicators"
  QToolButton* SpeedButton5 = nullptr;  // "Bots"
  QToolButton* SpeedButton9 = nullptr;  // "Data Window"
  QToolButton* OptionButton = nullptr;
  QWidget* Panel16 = nullptr;  // indicator list with its "New" button Button2
  QPushButton* Button2 = nullptr;
  QWidget* Panel18 = nullptr;  // bot list with its "New" button Button3
  QPushButton* Button3 = nullptr;
  QLabel* DateLabel = nullptr;
  QLabel* ConnectionLabel = nullptr;
  QToolButton* ConnectionLabel1 = nullptr;
  QTimer* Timer4 = nullptr;
  void BuildHeaderArea();
  void BuildNavigationArea();
  void BuildStatusBar();
  void MaxClick();
  void MinimizeClick();
  void CloseClick();
  void OpenDataFolderClick();
  void LogoutClick();
  void ExitClick();
  void OptionButtonClick();
  void ViewHelpClick();
  void ContactUsClick();
  void UpdateClick();
  void AboutClick();
  void BotClick();
  void IndicatorClick();
  void ObjectMenuClick();
  void MenuButtonClick();
  void TraderMenuOnClick();
  void AccountMenuClick();
  void IndicatorMenuClick();
  void BotMenuClick();
  void DataWindowClick();
  void LoginButtonClick();
  void OnTimer();
  // The bounds the window had before it was maximised.
  QRect RestoreBounds;
  // Opens the side panel at 200 px with page shown and the other pages hidden.
  void ShowSidePage(QWidget* page);

 protected:
  // Chrome: a press on the header strip starts dragging the window (chrome.cpp).
  void HeaderMouseDown(QMouseEvent& event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The first show goes on once the window has drawn its first frame and data.db is prepared:
  // the options, then FirstShow; or, when data.db cannot be used, the message and the end.
  void ContinueFirstShow();
  // Names what cannot be used in a message box, then ends the program with
  // kDataUnusableExitStatus: the terminal never runs on with nothing kept.
  void EndForUnusableData(const std::string& error);
  // The steps of the first show, run once the window is on the screen.
  void FirstShow();
  void LoadModules();
  void PrepareDataFolder();
  void BindSessionControls();
  void BindLists();
  void SetStartingColumnWidths();
  void HandOverFunctions();
  // Asks once more for the window's minimum size when the window system gave it less (X without
  // a window manager ignores the minimum), so that no control is squeezed below its own.
  void KeepMinimumSize();

  bool modulesLoaded_ = false;
  bool firstShowDone_ = false;
  // The service user whose accounts the window holds; empty after Logout.
  std::string activeUser_;
  // The add-account window ShowLogin opened last, and the login window opened last from the
  // header or for a refused login.
  QPointer<TForm65> addAccountWindow_;
  QPointer<TLoginWindow> loginWindow_;
  // Set while the order of Up (rise) or Down (fall) waits for its broker's answer; a press
  // meanwhile places nothing (trade_panel.cpp).
  bool riseOrderWaiting_ = false;
  bool fallOrderWaiting_ = false;
  // The account whose order OrderRefusalLabel speaks of; another account's panel clears it.
  std::string refusalAccount_;
  // The account and instrument the trade panel was last built for, and the Quotex expiry the
  // trader chose there (kept while a closed market's rebuild offers none).
  std::string termsFor_;
  QString chosenExpiry_;
  // The order whose missing answer OrderRefusalLabel speaks of: its broker, request id and side.
  struct UnansweredShown {
    std::string Broker;
    uint64_t RequestId = 0;
    bool Up = true;
  };
  std::optional<UnansweredShown> unansweredShown_;
  // Buys settled before the words said they were not answered (the answer overtook the hand-over
  // of its own request), the latest few, by broker and request id.
  std::map<std::pair<std::string, uint64_t>, unanswered::SettledBuy> settledEarly_;
  bool firstShowPending_ = false;
  bool firstFramePainted_ = false;
  // The size below the minimum last asked away from; given again, the window system insists.
  QSize tooSmall_;
  // Declared after FDConnection1, so it ends (joining its thread) before the connection goes.
  std::unique_ptr<MainDatabasePreparation> databasePreparation_;
  // Faces of the controls the lists reach (main_window.cpp). The faces the session state hands
  // to other threads are never released: a task that read one before the window went finds it
  // inert, as its control is gone.
  std::unique_ptr<ui::ScrollBarAdapter> logBarFace_, historyBarFace_, orderBarFace_, positionBarFace_,
      symbolBarFace_;
};

extern TForm60* Form60;

// The files the constructor loads the two outside modules from: bare names are looked for
// beside the program first. Tests point them at the built modules or at a missing file.
struct ModuleFiles {
  std::string Socket = "libSocket.so";
  std::string Server = "libServer.so";
};
ModuleFiles& ModuleFilesSeam();
// The shown chart.
extern ChartEx* chart1;
// The chart toolbar's arrow button, for the chart's mouse handlers.
extern QToolButton* ArrowButton1;
// Set by the first show of the main window.
extern bool onshow;

// Trampolines handed to the add-account window and the supervisor, each calling the method of
// the same name on Form60 (main_window_accounts.cpp).
void ChangePanelType1();
void LoadTimeFrames1();
void LoadChartBasedOnBrokerType1();
void SetChartToTimeFrame1();
void InitializeAccount1();
void ClearAndLoadList1();
void CanLoginAccount1();
// The service refused the login of userId with password (reason: the service client's line), by
// its socket or its REST API, also after it had accepted that login (myclass->OnServiceLoginRefused,
// which the main window sets to this). While it is still the login in use: the sessions end and
// wait, no login goes out again, and the login window opens with the reason. Any thread.
void StoredLoginRefused(const std::string& userId, const std::string& password, const std::string& reason);
// The service account query of the active account (the supervisor's and the activation's), while
// someone is logged in; a refusal of the login it needed is handled as StoredLoginRefused says.
void QueryServiceAccount();
void ConnectBroker1();
