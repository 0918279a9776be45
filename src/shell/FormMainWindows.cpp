#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <exception>
#include <vector>

#include "core/PixelMemory.h"
#include "settings/FormSetting.h"
#include "shell/FormMain.h"
#include "shell/OverlayView.h"
#include "shell/OverlayWindow.h"
#include "shell/StripLook.h"
#include "shell/Timing.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

// The windows' side of the main window: start, dock, capture, minimise, restore, bring
// forward, monitors changing. What happens next is the lifecycle's answer
// (core/WindowLifecycle.h); this carries it out in the order the desktops need.

namespace tess {

// ---------------------------------------------------------------------------------------
// Start, dock, minimise, exit

// A window's opacity is the window system's to apply: X11 compositors read it, Windows too.
// Qt's Wayland windows have none, and each change printed "This plugin does not support
// setting window opacity" on the terminal.
void TFormMain::setOpacity(QWidget* w, qreal level) {
  if (life_.capabilities().windowOpacity) w->setWindowOpacity(level);
}

void TFormMain::FormCreate() {
  setStayOnTop(true);
  CK_MO_Draw->move(RG_MO_Object->pos());
  resize(kStripWidth, kStripHeight);
  centre();
  moveToTop();
  capture_ = Raster();
  for (Shape* s : {ShapeX1Y1, ShapeX2Y2}) {
    connect(s, &Shape::mousePressed, this,
            [this, s](QMouseEvent* e) { guarded([&] { ControlMouseDown(s, *e); }); });
    connect(s, &Shape::mouseMoved, this,
            [this, s](QMouseEvent* e) { guarded([&] { ControlMouseMove(s, *e); }); });
  }
  connect(ShapeX1Y1, &Shape::mouseReleased, this,
          [this] { guarded([&] { ControlMouseUp(ShapeX1Y1); }); });
  connect(ShapeX2Y2, &Shape::mouseReleased, this,
          [this] { guarded([&] { ControlMouseUp(ShapeX2Y2); }); });
  dock_->setAboveEverything(overlayWin_);
  dock_->setPanel(this, true);
  life_.started(primaryPlace());
  dock_->bandMoved = [this] {
    if (!life_.overlayUp() && isVisible()) moveToTop();
  };
  dockStrip();
  move(primaryRect().x(), stripTop());
  setStayOnTop(false);
  QCoreApplication::processEvents();
  centre();
  watchScreens();
  // A program just started is what the user is about to type to.
  QTimer::singleShot(0, this, [this] { focusStrip(); });
}

bool TFormMain::event(QEvent* e) {
  const bool done = QWidget::event(e);
  // Once the strip is on the screen (an update request paints and flushes it), not before:
  // the user sees the strip first.
  if (e->type() == QEvent::UpdateRequest && !overlayPrepared_ && isVisible()) {
    overlayPrepared_ = true;
    QTimer::singleShot(0, this, [this] { prepareOverlay(); });
  }
  return done;
}

// The overlay's paint buffer is a full screen of fresh memory (33 MB at 4K): its page
// faults were most of the first capture's time. They are taken now, on the other core,
// while the user reaches for the button; the pixels are not touched.
void TFormMain::prepareOverlay() {
  if (life_.closed() || life_.overlayUp() || warmer_.joinable()) return;
  overlayWin_->setGeometry(primaryRect());
  overlayWin_->winId();
  // Where the buffer is made at the first paint (Wayland), the backing store's paint
  // device is no valid object before that: asking for it crashed the program.
  if (!life_.capabilities().bufferBeforeFirstPaint) return;
  QBackingStore* store = overlayWin_->backingStore();
  if (!store) return;
  store->resize(overlayWin_->size());
  const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
  if (!image || image->isNull()) return;
  warmer_ = std::thread(populatePages, const_cast<uchar*>(image->constBits()),
                        static_cast<std::size_t>(image->sizeInBytes()));
}

void TFormMain::FormDestroy() {
  if (life_.closed()) return;
  life_.closing();
  capture_ = Raster();
  dock_->undock();
}

void TFormMain::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) overlayStateChanged(e);
}

void TFormMain::overlayStateChanged(QEvent* e) {
  if (life_.ownChangeUnderWay()) return;
  // Our own changes between the strip and the full-screen overlay are no restore; a
  // window coming back from the task bar is.
  const auto* change = static_cast<QWindowStateChangeEvent*>(e);
  if (life_.overlayUp() && !change->oldState().testFlag(Qt::WindowMinimized) &&
      overlayWin_->windowState().testFlag(Qt::WindowMinimized)) {
    life_.managerMinimisedOverlay();
    dock_->undock();  // the window manager minimised the overlay
    return;
  }
  if (change->oldState().testFlag(Qt::WindowMinimized) &&
      !shownWindow()->windowState().testFlag(Qt::WindowMinimized)) {
    // After the window manager has finished bringing the window back: docking may map it
    // again as a panel, which must not cross the manager's own steps.
    QTimer::singleShot(0, this, [this] { guarded([&] { FormWindowStateChange(); }); });
  }
}

void TFormMain::FormWindowStateChange() {
  if (shownWindow()->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  const RestoreStep step = life_.restored(primaryPlace(), capturedPlace());
  if (step == RestoreStep::Ignore) return;
  dockStrip();
  switch (step) {
    case RestoreStep::EndCapture:
      // The monitors changed while it was minimised: the frozen picture no longer fits
      // the screen it would cover, so the capture ends as "&Stop" ends it.
      BitBtn1Click();
      session_.forgetCapture();
      return;
    case RestoreStep::Overlay:
      // Restored from the overlay it is the full-screen overlay again; moving a full-screen
      // window would take it out of that state.
      showAsOverlay();
      return;
    case RestoreStep::StripAsPanel: {
      WindowLifecycle::OwnChange own(life_);
      hide();
      dock_->setPanel(this, true);
      // Placed before the map: kwin moves no panel afterwards. The style is set before the
      // map too: Qt then maps a new native window, which kwin does not take for the one
      // it knew at the strip's old place.
      setStayOnTop(false);
      move(primaryRect().x(), stripTop());
      if (QWindow* w = windowHandle()) w->setPosition(primaryRect().x(), stripTop());
      show();
      focusStrip();
      break;
    }
    case RestoreStep::Strip:
    case RestoreStep::Ignore:
      break;
  }
  setStayOnTop(false);
  move(primaryRect().x(), stripTop());
  QCoreApplication::processEvents();
  moveToTop();
}

void TFormMain::focusStrip() {
  activateWindow();
  keyboardTries_ = 0;
  takeKeyboardWhenShown();
}

// The focus can go only to a window on the screen: the strip's map is the window manager's
// to finish, so this looks again until it is there (a second at most).
void TFormMain::takeKeyboardWhenShown() {
  if (life_.closed() || life_.overlayUp() || life_.stripRole() != StripRole::Panel || !isVisible())
    return;
  if (windowHandle() && windowHandle()->isExposed()) {
    dock_->takeKeyboard(this);
    return;
  }
  if (++keyboardTries_ < 50) QTimer::singleShot(20, this, [this] { takeKeyboardWhenShown(); });
}

void TFormMain::BitBtn1Click() { backToStrip(isVisible() || overlayWin_->isVisible()); }

// A read that failed freezes nothing: the capture ends as "&Stop" ends it, with the strip
// docked and in sight (it was taken off the screen for the read), and the next tool reads
// the screen anew, so that no earlier picture passes for the one that could not be taken.
void TFormMain::captureFailed() {
  screen_->reveal();
  backToStrip(true);
  session_.forgetCapture();
}

// Stop: the overlay goes, the strip comes back docked; `wasVisible`: a window of ours was
// on the screen (a withdrawn or minimised program stays out of sight).
void TFormMain::backToStrip(bool wasVisible) {
  PanelMultiObject->hide();
  {
    WindowLifecycle::OwnChange own(life_);
    // The overlay keeps its size, hidden, for the next capture.
    if (overlayWin_->isVisible()) overlayWin_->hide();
    moveToolbar(this);
    const bool remap = life_.stopped(isVisible());
    captured_ = nullptr;  // the next capture from the strip is of the primary
    if (remap) {
      hide();
      setWindowState(windowState() &
                     ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
      dock_->setPanel(this, true);
    }
    if (wasVisible && !dock_->isDocked()) dockStrip();
    setOpacity(this, 1.0);  // hidden for a capture at 0
    setStayOnTop(true);
    ImageMain->hide();
    // A strip the window manager lays out in its dock area keeps the place it was given
    // there; asking for another only puts Qt's idea of it at odds with the manager's.
    if (life_.stripBlanked()) {
      revealStrip();
      focusStrip();
    } else {
      resize(kStripWidth, kStripHeight);
      centre();
      moveToTop();
    }
    if (remap && wasVisible) {
      show();
      focusStrip();  // the strip was just clicked; a new mapping has lost the focus
    }
  }
  setPanelMainColor(kPanelMainColor);
  apply(session_.stop());
}

void TFormMain::BtnMinimizeClick() {
  // Some window managers (metacity, kwin) focus a panel only after its click has been
  // delivered, so a strip clicked from the outside is not active yet; it is still the
  // window the user is working with.
  const MinimiseStep step =
      life_.minimise(QApplication::applicationState() == Qt::ApplicationActive);
  if (step == MinimiseStep::None) return;
  if (step == MinimiseStep::RestoreShown) {
    shownWindow()->showNormal();  // a restore, followed as one from the task bar
    return;
  }
  {
    WindowLifecycle::OwnChange own(life_);
    switch (step) {
      case MinimiseStep::None:
      case MinimiseStep::RestoreShown:
        return;
      case MinimiseStep::Withdraw:
        // No minimised state to ask for: the windows are withdrawn, and the band with
        // them. Starting the program again (or its Capture Screen action) brings them back.
        revealStrip();
        if (overlayWin_->isVisible()) overlayWin_->hide();
        hide();
        dock_->undock();
        return;
      case MinimiseStep::AskForOverlay:
        // Asked of the window manager, and the band given back only once it has minimised
        // the overlay (see overlayStateChanged): a manager may keep a full-screen window
        // up, and the strip's band must then stay reserved.
        if (dock_->minimize(overlayWin_)) {
          QCoreApplication::processEvents();
          return;
        }
        life_.minimisedByToolkit();
        overlayWin_->showMinimized();
        break;
      case MinimiseStep::OverlayByToolkit:
        overlayWin_->showMinimized();
        break;
      case MinimiseStep::StripToWindow:
        dock_->minimizeAsWindow(this);
        break;
      case MinimiseStep::StripByToolkit:
        showMinimized();
        break;
    }
  }
  dock_->undock();
  QCoreApplication::processEvents();
}

void TFormMain::BringForward() {
  if (const std::optional<bool> overlay = life_.broughtForward()) {
    WindowLifecycle::OwnChange own(life_);
    dockStrip();
    // A strip kept mapped under the overlay (see keepStripMapped) comes back with it.
    if (!*overlay || life_.capabilities().keepStripMapped) show();
    if (*overlay) showAsOverlay();
  }
  QWidget* w = shownWindow();
  // Minimised a moment ago (a start right after the click): the window manager may not have
  // told the toolkit yet, and the restore below starts from the state it tells. Raised and
  // activated before that news, the window comes back from the manager as it is (GNOME:
  // an ordinary window where the strip was), and the news of it never comes.
  if (life_.phase() == Phase::Minimised && !w->windowState().testFlag(Qt::WindowMinimized)) {
    QElapsedTimer waited;
    waited.start();
    while (!w->windowState().testFlag(Qt::WindowMinimized) && waited.elapsed() < 1000)
      QCoreApplication::processEvents(
          QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
    // A manager that never says so: docked again all the same.
    if (!w->windowState().testFlag(Qt::WindowMinimized)) FormWindowStateChange();
    w = shownWindow();
  }
  if (w->windowState().testFlag(Qt::WindowMinimized)) {
    // As a restore from the task bar: the restore handler docks the strip again.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
  }
  w->raise();
  w->activateWindow();
}

void TFormMain::CaptureScreen() {
  // Where the desktop must be asked (a probe surface on Wayland), the asking is timed.
  timingMark("command");
  commandMonitor_ = dock_->monitorForCommand();
  timingMark("command-monitor", commandMonitor_ ? qPrintable(commandMonitor_->name())
                                                : static_cast<const char*>(nullptr));
  BtnCapture->click();
  commandMonitor_ = nullptr;
}

void TFormMain::BtnEXITClick() {
  dock_->undock();
  QCoreApplication::processEvents();
  QCoreApplication::quit();
}

void TFormMain::closeEvent(QCloseEvent* e) {
  // Closing the main window ends the program, whatever other window is open.
  QWidget::closeEvent(e);
  if (e->isAccepted()) QCoreApplication::quit();
}

void TFormMain::BtnSettingClick() {
  if (FormSetting) FormSetting->ShowOnTop(life_.capabilities().activateDialogs);
}

void TFormMain::BtnAboutClick() {
  if (!FormAbout) return;
  FormAbout->show();
  FormAbout->raise();
}

// ---------------------------------------------------------------------------------------
// Monitors coming, going and changing

void TFormMain::dockStrip() {
  dock_->dock(this, stripDeviceHeight());
  life_.setCapabilities(dock_->capabilities());
  ImageMain->setRatioMayBeRounded(life_.capabilities().ratioMayBeRounded);
}

namespace {
MonitorPlace placeOf(const MonitorLayout& p) {
  return {p.device.x(),      p.device.y(),       p.device.width(),
          p.device.height(), p.logical.x(),      p.logical.y(),
          p.logical.width(), p.logical.height(), static_cast<double>(p.devicePixelRatio)};
}
}  // namespace

MonitorPlace TFormMain::primaryPlace() const { return placeOf(primaryScreenLayout()); }

MonitorPlace TFormMain::capturedPlace() const {
  if (!life_.capturedMonitor()) return {};
  return captured_ ? placeOf(screenLayout(captured_)) : MonitorPlace{};
}

void TFormMain::watchScreens() {
  // Several signals come for one change (a mode switch resizes the screen and moves its
  // neighbours): followed once, when they are all in.
  layoutSettle_ = new QTimer(this);
  layoutSettle_->setSingleShot(true);
  layoutSettle_->setInterval(0);
  connect(layoutSettle_, &QTimer::timeout, this,
          [this] { guarded([&] { screenLayoutChanged(); }); });
  auto changed = [this] {
    if (!layoutSettle_->isActive()) layoutSettle_->start();
  };
  auto watch = [this, changed](QScreen* s) {
    connect(s, &QScreen::geometryChanged, this, changed);
    connect(s, &QScreen::physicalDotsPerInchChanged, this, changed);
    // A new scale (Xft.dpi on X11, the output's scale on Wayland) comes as this, or as
    // a geometry change of the logical size alone.
    connect(s, &QScreen::logicalDotsPerInchChanged, this, changed);
  };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* s) {
    watch(s);
    changed();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, changed);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void TFormMain::screenLayoutChanged() {
  // Screens report changes that leave the primary monitor where it was (another
  // monitor's, a window manager setting its resolution hints): those move nothing.
  const bool minimised = windowState().testFlag(Qt::WindowMinimized) ||
                         overlayWin_->windowState().testFlag(Qt::WindowMinimized);
  const LayoutStep step = life_.layoutChanged(primaryPlace(), minimised, capturedPlace());
  if (step == LayoutStep::Ignore) return;
  // The frozen picture no longer matches the screen it would cover: end the capture as
  // "&Stop" does rather than show it stretched or misplaced. A new scale alone counts:
  // the overlay would show the picture magnified, and the tools read it at the old places.
  if (step == LayoutStep::EndCapture) BitBtn1Click();
  // Nor is a tool chosen later to bring it back.
  session_.forgetCapture();
  if (QWindow* w = windowHandle()) w->setScreen(QGuiApplication::primaryScreen());
  centre();
  moveToTop();
  if (dock_->isDocked()) dockStrip();
}

// ---------------------------------------------------------------------------------------
// Capture and tool buttons

// The overlay is an ordinary window in the full-screen state on the primary monitor: every
// window manager then puts it over the whole monitor, above its panels, wherever that
// monitor is. The strip is a panel, so that window managers keep it at the top edge, in
// the band it reserves, instead of pushing it below the reservation like other windows.
void TFormMain::showAsOverlay(bool withStrip, bool anew) {
  WindowLifecycle::OwnChange own(life_);
  OverlayWindow* const ov = overlayWin_;
  const bool fromStrip = anew || !life_.overlayUp() || !ov->isVisible() ||
                         ov->windowState().testFlag(Qt::WindowMinimized);
  if (fromStrip) {
    overlaySpreadMended_ = false;
    moveToolbar(ov);
    life_.overlayShown();
    ov->winId();
    if (QWindow* w = ov->windowHandle()) w->setScreen(captureScreen());
    if (ov->geometry() != captureRect() || !ov->windowState().testFlag(Qt::WindowFullScreen)) {
      ov->setWindowState(ov->windowState() &
                         ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
      ov->setGeometry(captureRect());
    }
    // Moved to a monitor of another scale: the window system tells the window its new
    // screen through an event of its own. Taken now, before the paint, or the first frame
    // on the new monitor is drawn at the old scale.
    QScreen* const target = captureScreen();
    if (target && ov->devicePixelRatioF() != target->devicePixelRatio())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Restored from a task bar or not, the overlay comes up shown, never iconified.
    dock_->fullScreenOn(ov, target);
    ov->setWindowState(Qt::WindowFullScreen);
  }
  ov->show();
  if (fromStrip) dock_->fullScreenOn(ov, captureScreen());
  life_.overlayShown();
  // The strip goes once the overlay is on its way (out of sight already, or under it).
  if (fromStrip && withStrip) hideStrip();
}

// A window manager that spreads the full-screen overlay over more than its monitor (xfwm4
// counts monitors otherwise than the full-screen request does where a monitor has no output
// of its own) would show the picture away from the monitor it came from, at another size:
// the overlay then leaves the full-screen state and takes the monitor's rectangle itself,
// once per capture. A geometry that does not hold the monitor's is a step on the way
// (moved from another monitor), not a spread.
void TFormMain::keepOverlayOnItsMonitor() {
  OverlayWindow* const ov = overlayWin_;
  if (overlaySpreadMended_ || !life_.overlayUp() || !ov->isVisible() ||
      !ov->windowState().testFlag(Qt::WindowFullScreen))
    return;
  const QRect want = captureRect();
  const QRect got = ov->geometry();
  if (want.isEmpty() || got == want || !got.contains(want)) return;
  overlaySpreadMended_ = true;
  WindowLifecycle::OwnChange own(life_);
  ov->setWindowState(ov->windowState() & ~Qt::WindowFullScreen);
  ov->setGeometry(want);
}

void TFormMain::grabScreen(bool& overlayKept, bool moving) {
  // Out of the picture first. The struts stay where they are (the dock keeps them on a
  // window of its own), so nothing else on the screen moves while we read it. The X11
  // reader itself waits until whatever we uncovered has been repainted, for as long as
  // that takes and no longer.
  //
  // Where the desktop allows it, our windows stay mapped and the screen source takes them
  // off the screen for the read: taken from the overlay, the window manager has nothing to
  // do (it would otherwise let go of the overlay and manage it anew) and the overlay keeps
  // the keyboard; taken from the strip, the strip goes only once the overlay is on its
  // way, and the window manager maps the one while it lets go of the other.
  // Only the strip and the overlay: a Setting or About window open on the screen is part of
  // what is captured, as any other window.
  overlayKept = false;
  std::vector<QWindow*> shown;
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(overlayWin_)})
    if (w->isVisible() && w->windowHandle()) shown.push_back(w->windowHandle());
  screen_->aboutToUncover();
  const bool concealed = !moving && screen_->conceal(shown);
  if (concealed)
    overlayKept = life_.overlayUp() && overlayWin_->isVisible() &&
                  !overlayWin_->windowState().testFlag(Qt::WindowMinimized);
  if (!concealed) {
    WindowLifecycle::OwnChange own(life_);
    hideStrip();
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(overlayWin_)})
      if (w->isVisible() && !(w == this && life_.stripBlanked())) {
        setOpacity(w, 0.0);  // no fading out under a compositor
        w->hide();
      }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  timingMark("hidden");
  ImageMain->setVisible(true);
  ImageMain->setGeometry(0, 0, screenWidth(), screenHeight());
  screen_->grab(captureScreen(), capture_);
  timingMark("screen-read");
}

void TFormMain::BtnCaptureClick() {
  // A desktop that does not let us read the screen at all: say so, and leave the strip as
  // it is rather than freezing a picture of nothing.
  screen_->checkReadable();
  timingMark("capture-click");
  setStayOnTop(false);
  apply(session_.beginCapture(toolSettings()));
  setPanelMainColor(kPanelMainActive);

  // The strip's button captures the primary, the overlay's the monitor it covers, the
  // command the monitor it names.
  QScreen* const primary = QGuiApplication::primaryScreen();
  QScreen* const target =
      commandMonitor_ ? commandMonitor_.data() : (life_.overlayUp() ? captureScreen() : primary);
  const bool moving = life_.overlayUp() && target != captureScreen();
  captured_ = target;
  life_.captureOn(target && target != primary ? std::optional(placeOf(screenLayout(target)))
                                              : std::nullopt);

  bool overlayKept = false;
  try {
    grabScreen(overlayKept, moving);
  } catch (...) {
    captureFailed();
    throw;
  }
  if (!overlayKept) {
    // The window comes back as the full-screen overlay. It is asked for first and painted
    // (below) while the window manager does its part of showing it, from scratch: it was
    // hidden for the read.
    // Opaque again before it is mapped: a compositor fades a window in up to the opacity
    // it has when mapped (xcompmgr -f), and a window mapped at 0 stayed invisible.
    setOpacity(overlayWin_, 1.0);
    showAsOverlay(false, true);
  }
  BtnMeasure->setEnabled(true);
  BtnDetectObject->setEnabled(true);
  BtnMultiObject->setEnabled(true);
  BtnColor->setEnabled(true);
  if (!overlayKept) {
    overlayWin_->raise();
    overlayWin_->activateWindow();
  }
  apply(session_.endCapture(toolSettings()));
  ImageMain->update();
  timingMark("shown");
  if (overlayKept) {
    // Painted while still off the screen (X keeps nothing of it there: the paint only
    // fills the window's buffer), then put back: the server's Expose has the buffer sent,
    // one full-screen copy to the screen.
    overlayWin_->repaint();
    screen_->reveal();
    timingMark("on-screen");
  } else {
    // Mapped anew: painted while the window manager maps it; the strip, kept on the screen
    // for the read but out of sight, goes now, under the overlay.
    if (life_.capabilities().paintBeforeMap) overlayWin_->paintAhead();
    hideStrip();
    screen_->reveal();
  }
}

bool TFormMain::BtnStandar() {
  if (session_.captureBeforeTool()) BtnCapture->click();
  if (session_.captureAgainBeforeTool(toolSettings())) BtnCapture->click();
  // A read that failed has put the strip back and said why: no tool on a picture that
  // was not taken.
  if (!session_.state().MyIsLoad) return false;
  setStayOnTop(false);
  showAsOverlay();
  overlayWin_->raise();
  overlayWin_->activateWindow();
  ImageMain->setVisible(true);
  setPanelMainColor(kPanelMainActive);
  return true;
}

void TFormMain::BtnMeasureClick() {
  if (BtnStandar()) apply(session_.chooseTool(kToolMeasure));
}

void TFormMain::BtnDetectObjectClick() {
  if (BtnStandar()) apply(session_.chooseTool(kToolDetect));
}

void TFormMain::BtnColorClick() {
  if (BtnStandar()) apply(session_.chooseTool(kToolColorPick));
}

void TFormMain::BtnMultiObjectClick() {
  if (BtnStandar()) apply(session_.multiObject(RG_MO_Type->itemIndex()));
}

}  // namespace tess
