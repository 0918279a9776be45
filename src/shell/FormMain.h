#pragma once
// The main window: the slim toolbar docked at the top of the screen. Capture Screen shows
// the full-screen overlay the tools work on, a window of its own that the toolbar moves
// into while it is up (see OverlayWindow.h).

#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/MarkedPicture.h"
#include "core/Raster.h"
#include "core/ToolSession.h"
#include "core/ToolState.h"
#include "core/WindowLifecycle.h"
#include "platform/Clipboard.h"
#include "platform/Dock.h"
#include "platform/PrimaryScreen.h"
#include "platform/ScreenSource.h"

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTimer;

namespace tess {

class CheckGroup;
class OverlayView;
class OverlayWindow;
class RadioGroup;
class Shape;
class TFormSetting;

class TFormMain : public QWidget {
  Q_OBJECT
 public:
  // Without a clipboard, Qt's.
  TFormMain(std::unique_ptr<ScreenSource> screen, std::unique_ptr<Dock> dock,
            std::unique_ptr<Clipboard> clipboard = nullptr, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The windows the main window talks to; created after it, so set afterwards.
  void setFormSetting(TFormSetting* s) { FormSetting = s; }
  void setFormAbout(QWidget* a) { FormAbout = a; }

  // Where failures are reported (a message box; tests replace it).
  std::function<void(const QString&)> reportError;
  // Asks for the file to save to; nullopt when cancelled. Tests replace it.
  std::function<std::optional<QString>()> chooseSaveFile;

  // Handlers, named after their control and event.
  void FormCreate();
  void FormDestroy();
  void FormWindowStateChange();
  void BitBtn1Click();
  void BtnMinimizeClick();
  void BtnEXITClick();
  void BtnSettingClick();
  void BtnAboutClick();
  void BtnCaptureClick();
  // The overlay up for a tool; false when the read it needed failed (the strip is back).
  bool BtnStandar();
  void BtnMeasureClick();
  void BtnDetectObjectClick();
  void BtnColorClick();
  void BtnMultiObjectClick();
  void ImageMainMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  void ImageMainMouseMove(Qt::KeyboardModifiers shift, int X, int Y);
  void ImageMainMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  // A handle's mouse; the event's position is the handle's own, in logical pixels.
  void ControlMouseDown(Shape* sender, const QMouseEvent& e);
  void ControlMouseMove(Shape* sender, const QMouseEvent& e);
  void ControlMouseUp(Shape* sender);
  void RG_MO_TypeClick();
  void RG_MO_ObjectClick();
  void CK_MO_DrawClick();
  void CK_MO_DrawItemClick(int index);
  void Button9Click();
  void BtnSaveObjClick();
  void FormKeyEscape();  // as "&Stop" while the overlay is up
  // Another start of the program asked for us: the window the user works with comes
  // forward, restored if it was minimised.
  void BringForward();
  // Capture Screen asked for from outside (tessaron --capture): as if the button was
  // pressed, on the monitor under the pointer (the strip's is the primary).
  void CaptureScreen();
  // The monitor the frozen picture and the overlay are on: the primary, or the one the
  // capture command asked for.
  QScreen* captureScreen() const;
  // Ctrl+C while "Save Object" is offered: the cut-out it would save, as a picture.
  void CopyObject();

  // What the tools work on, for observers and tests: read only. The window changes it
  // through the handlers above.
  const ToolSession& session() const { return session_; }
  bool stayOnTop() const { return stayOnTop_; }
  bool overlayUp() const { return life_.overlayUp(); }
  // Where the windows are in their life: docked, overlay, minimised, withdrawn.
  const WindowLifecycle& lifecycle() const { return life_; }
  // The full-screen overlay window (hidden while the strip is docked).
  QWidget* overlayWindow() const;
  Dock& dock() { return *dock_; }

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  // Controls, named as in the layout; tests find them by these object names.
  OverlayView* ImageMain;
  QFrame* PanelInfoObject;
  QLabel* LabelPosition;
  Shape* ShapePositionColor;
  QFrame* PanelMain;
  QPushButton* BtnCapture;
  QPushButton* BtnMeasure;
  QPushButton* BtnDetectObject;
  QPushButton* BtnMultiObject;
  QPushButton* BtnColor;
  QPushButton* BitBtn1;
  QPushButton* BtnSetting;
  QPushButton* BtnMinimize;
  QPushButton* BtnEXIT;
  QPushButton* BtnAbout;
  QLineEdit* EditColor;
  Shape* ShapeCOlor;
  QLabel* LabelColor;
  QPushButton* BtnSaveObj;
  QFrame* PanelMultiObject;
  RadioGroup* RG_MO_Type;
  RadioGroup* RG_MO_Object;
  CheckGroup* CK_MO_Draw;
  QPushButton* Button9;
  QWidget* ImageSaveObj;
  Shape* ShapeX2Y2;
  Shape* ShapeX1Y1;
  QFileDialog* SaveDialog1 = nullptr;  // see saveDialog()

  void buildLayout();
  void connectHandlers();
  // Runs a handler; a failure is shown in a message box and the program goes on.
  void guarded(const std::function<void()>& handler);
  void setStayOnTop(bool on);
  void centre();
  void moveToTop();
  int stripTop() const;
  int stripDeviceHeight() const;
  QRect primaryRect() const;
  QRect captureRect() const;  // captureScreen()'s, in Qt's coordinates
  // withStrip false: the caller hides the strip itself, later. anew: the overlay is shown
  // from scratch even where it is up (it was hidden for a screen read).
  void showAsOverlay(bool withStrip = true, bool anew = false);
  void keepOverlayOnItsMonitor();
  QFileDialog* saveDialog();
  void prepareOverlay();
  void moveToolbar(QWidget* window);
  void layOutToolbar();
  void hideStrip();
  void revealStrip();  // into the strip or the overlay window
  void focusStrip();   // activates the strip and gives it the keyboard once it is shown
  void takeKeyboardWhenShown();
  void overlayStateChanged(QEvent* e);
  QWidget* shownWindow();  // the strip or the overlay, whichever the user sees
  void watchScreens();
  // Reserves the strip's band and learns what the desktop does with our windows.
  void dockStrip();
  MonitorPlace primaryPlace() const;
  // Where the monitor captured is now, when it is another than the primary (an empty
  // place when it is gone); empty too for the primary.
  MonitorPlace capturedPlace() const;
  void screenLayoutChanged();
  int screenWidth() const;
  int screenHeight() const;
  qreal scale() const;
  // Places a control at device-pixel coordinates (the tools' coordinates).
  void placeDevice(QWidget* w, int x, int y);
  QPoint devicePos(const QWidget* w) const;
  void setPanelMainColor(const QColor& c);
  // overlayKept: the overlay stayed mapped, off the screen, to be repainted and revealed.
  // moving: the overlay goes to another monitor, so it is hidden rather than kept.
  void grabScreen(bool& overlayKept, bool moving);
  void setOpacity(QWidget* w, qreal level);
  void captureFailed();
  void backToStrip(bool wasVisible);
  static constexpr int kMarksCopyDelayMs = 50;
  bool marksCopyQueued_ = false;

  // The tools' side (FormMainTools.cpp): the settings an event works with, the controls'
  // sizes on the overlay, and showing what the session answered.
  ToolSettings toolSettings() const;
  ControlSizes controlSizes() const;
  void apply(const ToolChanges& v);
  TPoint handleDevicePos(Shape* sender, const QMouseEvent& e) const;

  Thresholds thresholds() const;
  TGraphicsColor lineColor() const;
  bool captureOnEveryTool() const;
  bool saveTransparent() const;

  TFormSetting* FormSetting = nullptr;
  QWidget* FormAbout = nullptr;
  std::unique_ptr<ScreenSource> screen_;
  std::unique_ptr<Dock> dock_;
  std::unique_ptr<Clipboard> clipboard_;

  ToolSession session_;
  Raster& capture_ = session_.capture();  // MyBitmapScreen: the untouched capture
  bool stayOnTop_ = false;
  WindowLifecycle life_;
  int toolbarOffset_ = 0;             // the controls' shift inside a strip the manager made wider
  QTimer* layoutSettle_ = nullptr;    // one follow-up for the signals of one monitor change
  QPointer<QScreen> captured_;        // see captureScreen(); null: the primary
  QPointer<QScreen> commandMonitor_;  // the capture command's monitor, while it runs
  QString lastSaveFile_;
  OverlayWindow* overlayWin_ = nullptr;  // owned; no parent, so no transient of the strip
  std::thread warmer_;                   // faults in the overlay's paint buffer once
  bool overlayPrepared_ = false;
  bool overlaySpreadMended_ = false;  // this capture's overlay taken out of a spread full screen
  int keyboardTries_ = 0;             // looks for the strip on the screen, to give it the keyboard
  Shape* heldHandle_ = nullptr;       // the handle pressed and not yet released
};

}  // namespace tess
