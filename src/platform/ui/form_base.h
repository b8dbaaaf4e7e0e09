// Borderless window with the 35-pixel header strip (icon, caption, close glyph) that every
// window of the terminal has; subclasses fill the client area below the header.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

#include "ui/canvas.h"

class QEventLoop;
class QHBoxLayout;
class QLabel;

namespace ui {

// A flat header button that draws a window glyph (the system's icon-font glyphs, drawn as lines
// so that no icon font is needed) in one colour, and in another while the pointer is over it.
class GlyphButton : public QAbstractButton {
 public:
  enum class Glyph { Close, Minimize, Maximize, Restore };

  explicit GlyphButton(Glyph glyph, QWidget* parent = nullptr);

  void SetGlyph(Glyph glyph);
  Glyph CurrentGlyph() const { return glyph_; }
  void SetGlyphColors(Argb normal, Argb hovered);
  // Background while hovered; 0 (transparent) leaves the header as it is.
  void SetHoverBackground(Argb color);
  // The colour the glyph is drawn in now.
  Argb GlyphColor() const { return hovered_ ? hovered_color_ : normal_color_; }
  bool Hovered() const { return hovered_; }

  QSize sizeHint() const override { return QSize(40, 35); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void SetHovered(bool hovered);

  Glyph glyph_;
  Argb normal_color_ = 0xFF000000;
  Argb hovered_color_ = 0xFF000000;
  Argb hover_background_ = 0;
  bool hovered_ = false;
};

// Moves a window by its header: a press on the header hands the window and its offset over, the
// moves of the held button place the window, and a left or right release anywhere ends the drag.
// An application-wide event filter follows the pointer, in place of a desktop-wide mouse hook.
// UI thread only.
class GlobalDragHelper {
 public:
  enum class MouseMessage { Move, LeftUp, RightUp, Other };

  // Starts moving form; nothing when form is null or a drag runs. offset is the window's
  // top-left corner minus the cursor position at the press, in screen coordinates.
  static void StartDrag(QWidget* form, PointF offset);
  // One pointer event; cursor in physical screen pixels.
  static void MouseProc(MouseMessage message, PointF cursor);
  static void StopDrag();
  // The platform screen scale; 1.0 without a screen.
  static double GetScreenScale();
  static bool Dragging();
  // Replaces the screen scale in tests; 0 restores the platform's.
  static void SetScreenScaleForTesting(double scale);
};

// The program's icon: the application's window icon when one is set, else the drawn monogram.
QIcon ApplicationIcon();
// The monogram, drawn once by the first caller on any thread (the others wait for it) and kept.
// Needs the application object.
const QImage& ApplicationIconImage();

class FormBase : public QWidget {
 public:
  static constexpr int kHeaderHeight = 35;
  enum class CloseGlyph { Shown, None };

  // width and height are the whole window, header included; owner null makes a window of its own.
  FormBase(const std::string& caption, int width, int height, QWidget* owner = nullptr,
           CloseGlyph closeGlyph = CloseGlyph::Shown);
  ~FormBase() override;

  void SetCaption(const std::string& caption);
  std::string Caption() const;

  QWidget* HeaderPanel() const { return header_; }
  QLabel* CaptionLabel() const { return caption_; }
  GlyphButton* CloseButton() const { return close_; }  // null without a close glyph
  QWidget* Client() const { return client_; }

  // Shows the window modal to the whole application and returns once it is closed.
  void ShowModal();
  // Shows and activates the window over the middle of over (unless its caller placed it) and
  // returns at once; until it closes it stays over every other window of the program and usable
  // whatever window opens after it: a window shown or raised later goes under it, a modal one
  // takes it as its transient child instead of blocking it, and one that takes the focus without
  // the trader's click in it gives the focus back. Menus and tooltips open over it as ever. The
  // other windows stay usable. For a box a background task waits on, which the trader must reach
  // whichever dialog is up.
  void ShowOnTop(const QWidget* over);

  // Runs after every close of this window that was not refused.
  void SetClosedHandler(std::function<void()> handler);

  // Escape in the window (the control with the focus leaving the key alone) runs action: a
  // dialog's close or Cancel. Without one the key is left to the window's owner.
  void SetEscapeAction(std::function<void()> action);

  // Starts dragging the window by its header for a left-button press given in header coordinates.
  void StartHeaderDrag(const QMouseEvent& event);

  // How long after its first show a window that draws no frame (minimised, say) is taken to have
  // drawn it; a window exposed on the screen is waited for this many times longer at most.
  static constexpr int kFirstFrameWaitMs = 250;
  static constexpr int kExposedFrameWaits = 8;
  // Runs step once, right after the window's first frame: queued from its first paint, so that
  // the widgets inside it are drawn in the same pass first, or kFirstFrameWaitMs after its first
  // show (counted from the event loop's first turn after it) when no frame comes. Steps run in the order
  // given; those still waiting when the window closes are dropped. Given after the first frame, step is
  // queued. UI thread.
  void AfterFirstFrame(std::function<void()> step);
  // Whether the first frame is drawn (or taken to be) and the steps above have run.
  bool FirstFrameDrawn() const { return first_frame_done_; }

 protected:
  // A mouse press on the header strip (its caption and icon included), in header coordinates;
  // starts a header drag unless overridden.
  virtual void HeaderMouseDown(QMouseEvent& event);
  QHBoxLayout* HeaderLayout() const { return header_layout_; }

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The first frame was drawn, or its wait ran out: runs the steps given so far.
  void FirstFrameDone();
  // Takes the first frame as drawn kFirstFrameWaitMs from now unless a paint comes first; a
  // window exposed by then waits again, up to exposedWaitsLeft more times.
  void WaitForFirstFrame(int exposedWaitsLeft);
  // Shows the window with that modality and returns once it is closed.
  void ShowWithModality(Qt::WindowModality modality);
  // A modal window blocks this one: it joins the modal window, if it stays on top.
  void JoinBlockingWindow();
  // Places the window over the middle of over, or of the screen, unless its caller placed it.
  void PlaceOver(const QWidget* over);

  QWidget* header_ = nullptr;
  QHBoxLayout* header_layout_ = nullptr;
  QLabel* icon_ = nullptr;
  QLabel* caption_ = nullptr;
  GlyphButton* close_ = nullptr;
  QWidget* client_ = nullptr;
  QEventLoop* modal_loop_ = nullptr;
  std::function<void()> closed_handler_;
  std::function<void()> escape_action_;
  std::deque<std::function<void()>> first_frame_steps_;
  bool first_frame_waited_ = false;  // the first show started the wait
  bool first_paint_seen_ = false;
  bool first_frame_done_ = false;
  // Set while ShowOnTop keeps the window over the others.
  QObject* on_top_ = nullptr;
};

}  // namespace ui
