#pragma once
// The program's windows as one state machine: the docked strip, the full-screen overlay,
// minimised, withdrawn. The window code tells it what happened (the user asked for
// something, the desktop did something) and it answers what the windows are to do next;
// the window code carries that out in the order the desktops need. Nothing here knows a
// window, a toolkit or a desktop by name: a desktop is described by what it can do.

#include <optional>

namespace tess {

// How the desktop minimises a window of ours.
enum class MinimiseWay {
  Toolkit,     // the toolkit's minimised state is the desktop's (Windows, no manager)
  AskManager,  // asked of the window manager, whose answer is the window's new state (X11)
  Withdraw,    // no minimised state for our windows: they are withdrawn, and a start of the
               // program brings them back (a tiling manager's dock area, Wayland's layers)
};

// What the window code needs to know of a desktop.
struct DesktopCapabilities {
  MinimiseWay minimise = MinimiseWay::Toolkit;
  // The manager lays panels out in a dock area it gives away as soon as the panel is
  // unmapped, and moves the windows beside it: the docked strip is made invisible for a
  // capture instead of being unmapped.
  bool keepStripMapped = false;
  // Our dialogs may be raised and activated over the overlay; false where asking for the
  // focus would end the overlay's full-screen state (the manager focuses them itself).
  bool activateDialogs = true;
  // A hidden window can be painted before it is shown again, and the paint goes to the
  // screen with the map (X11 keeps the window's buffer); elsewhere a window is painted once
  // the window system has shown it.
  bool paintBeforeMap = false;
  // A window's paint buffer exists (and its memory can be made ready) before its first
  // paint; Qt's Wayland windows make theirs at the first paint.
  bool bufferBeforeFirstPaint = true;
  // The toolkit's device-pixel ratio may be a rounded one (Qt 6.4 on Wayland rounds 1.5 up
  // to 2): a captured picture of another size than that ratio gives tells the real scale.
  bool ratioMayBeRounded = false;
  // The window system shows a window at the opacity the program sets (X11's compositing
  // managers, Windows); Wayland has no such request.
  bool windowOpacity = true;
  friend bool operator==(const DesktopCapabilities&, const DesktopCapabilities&) = default;
};

// The primary monitor the windows were placed on: where it is in device pixels and in the
// toolkit's logical pixels (a new scale alone changes only the latter).
struct MonitorPlace {
  int x = 0, y = 0, width = 0, height = 0;
  int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
  double ratio = 1.0;
  friend bool operator==(const MonitorPlace&, const MonitorPlace&) = default;
};

enum class Phase {
  Docked,         // the strip at the top edge, its band reserved
  Overlay,        // the frozen screen, the toolbar across its top; the band stays reserved
  MinimiseAsked,  // the overlay, asked of the manager to be minimised; not confirmed yet
  Minimised,      // in the task bar: the band given back
  Withdrawn,      // off the desktop altogether until brought forward
  Closed,
};

// What the strip is to the window manager.
enum class StripRole {
  Panel,   // kept at the screen's edge, above the work area it reserves
  Window,  // an ordinary window, with a place in the task bar to come back from
};

// Minimise, as the window code is to carry it out.
enum class MinimiseStep {
  None,              // nothing to minimise (closed)
  RestoreShown,      // the program is not the active one: the click brings it forward instead
  Withdraw,          // both windows off the desktop, the band given back
  AskForOverlay,     // the manager asked to minimise the overlay; the band stays until it has
  OverlayByToolkit,  // the overlay minimised by the toolkit, the band given back
  StripToWindow,     // the strip made an ordinary window (mapped first), then minimised
  StripByToolkit,    // the strip, an ordinary window already, minimised
};

// Coming back from the task bar.
enum class RestoreStep {
  Ignore,        // not ours to follow (withdrawn, closed)
  Overlay,       // the full-screen overlay again, the band reserved again
  EndCapture,    // the monitors changed meanwhile: the capture ends as Stop ends it
  Strip,         // the docked strip again, as it is
  StripAsPanel,  // the docked strip again, mapped anew as a panel
};

// A new layout of the monitors.
enum class LayoutStep {
  Ignore,      // the primary is where it was, or our windows are minimised
  Replace,     // the strip placed again on the new primary; a frozen picture is forgotten
  EndCapture,  // as Replace, after the capture has ended as Stop ends it
};

class WindowLifecycle {
 public:
  explicit WindowLifecycle(DesktopCapabilities caps = {}) : caps_(caps) {}

  // The desktop can change what it does while we run (a window manager replaced).
  void setCapabilities(const DesktopCapabilities& caps) { caps_ = caps; }
  const DesktopCapabilities& capabilities() const { return caps_; }

  Phase phase() const { return phase_; }
  StripRole stripRole() const { return stripRole_; }
  // The overlay is the window the user works with: shown, or minimised or withdrawn from it.
  bool overlayUp() const;
  // The docked strip is mapped but made invisible (see keepStripMapped).
  bool stripBlanked() const { return stripBlanked_; }
  bool closed() const { return phase_ == Phase::Closed; }

  // --- Events

  // The strip is docked for the first time, on `place`.
  void started(const MonitorPlace& place);
  // The overlay is shown (a capture, a tool chosen, a restore of the overlay).
  void overlayShown();
  // Stop (or Escape): back to the docked strip. Withdrawn windows stay withdrawn, with
  // the strip to come back. Answers whether the strip must be mapped anew as a panel.
  bool stopped(bool stripMapped);
  // Whether the strip may be made invisible rather than unmapped, now.
  bool mayBlankStrip(bool docked) const;
  void stripBlankedChanged(bool blanked) { stripBlanked_ = blanked; }
  // The minimise button. `active`: the program has the keyboard (a click from outside, on
  // a strip some managers do not focus first, counts too).
  MinimiseStep minimise(bool active);
  // The toolkit has no handle to ask the manager with: the step falls back to its own.
  void minimisedByToolkit() { phase_ = Phase::Minimised; }
  // The manager minimised the overlay, asked or on its own (its key, its task bar).
  void managerMinimisedOverlay();
  // A capture freezes `monitor`, where it is another than the primary (the capture
  // command's monitor under the pointer); nullopt: the primary. Kept until Stop.
  void captureOn(const std::optional<MonitorPlace>& monitor);
  // The other monitor the capture is on, if it is on one.
  const std::optional<MonitorPlace>& capturedMonitor() const { return captured_; }
  // A window of ours came back from the task bar, the primary monitor now at `place`,
  // and the monitor captured (see captureOn) at `captured` (an empty place where it is
  // gone). The band is reserved again whatever the answer.
  RestoreStep restored(const MonitorPlace& place, const MonitorPlace& captured = {});
  // Another start of the program asked for us. Answers, when we were withdrawn, whether the
  // overlay comes back (true) or the strip (false); nothing when there was nothing to do.
  std::optional<bool> broughtForward();
  // The monitors changed; `minimised`: a window of ours is in the task bar right now;
  // `captured` as for restored(). A capture ends when the primary (whose strip the overlay
  // carries) or the monitor it froze changed or went.
  LayoutStep layoutChanged(const MonitorPlace& place, bool minimised,
                           const MonitorPlace& captured = {});
  void closing() { phase_ = Phase::Closed; }

  // Our own changes of the windows' states are under way: a state change seen meanwhile is
  // ours, not the desktop's (no restore from the task bar).
  class OwnChange {
   public:
    explicit OwnChange(WindowLifecycle& l) : life_(l) { ++life_.ownChanges_; }
    ~OwnChange() { --life_.ownChanges_; }
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

   private:
    WindowLifecycle& life_;
  };
  bool ownChangeUnderWay() const { return ownChanges_ > 0; }

 private:
  DesktopCapabilities caps_;
  Phase phase_ = Phase::Docked;
  StripRole stripRole_ = StripRole::Panel;
  bool fromOverlay_ = false;  // minimised or withdrawn from the overlay
  bool stripBlanked_ = false;
  MonitorPlace place_;
  std::optional<MonitorPlace> captured_;  // a capture of another monitor than the primary
  int ownChanges_ = 0;
  // Whether the frozen picture still fits the monitor it covers.
  bool captureStillFits(const MonitorPlace& place, const MonitorPlace& captured) const;
};

}  // namespace tess
