#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/WindowLifecycle.h"

namespace tess {
namespace {

// The primary monitor the windows start on, and the one it becomes (a new scale at the same
// mode: only the logical size differs).
constexpr MonitorPlace kPrimary{0, 0, 1920, 1080, 0, 0, 1920, 1080, 1.0};
constexpr MonitorPlace kRescaled{0, 0, 1920, 1080, 0, 0, 960, 540, 2.0};
// Another monitor, left of the primary, that the capture command froze; and the same with
// another mode.
constexpr MonitorPlace kOther{-1280, 0, 1280, 1024, -1280, 0, 1280, 1024, 1.0};
constexpr MonitorPlace kOtherResized{-1280, 0, 1024, 768, -1280, 0, 1024, 768, 1.0};

const char* name(Phase p) {
  switch (p) {
    case Phase::Docked:
      return "docked";
    case Phase::Overlay:
      return "overlay";
    case Phase::MinimiseAsked:
      return "minimise-asked";
    case Phase::Minimised:
      return "minimised";
    case Phase::Withdrawn:
      return "withdrawn";
    case Phase::Closed:
      return "closed";
  }
  return "?";
}

const char* name(MinimiseStep s) {
  switch (s) {
    case MinimiseStep::None:
      return "none";
    case MinimiseStep::RestoreShown:
      return "restore-shown";
    case MinimiseStep::Withdraw:
      return "withdraw";
    case MinimiseStep::AskForOverlay:
      return "ask-for-overlay";
    case MinimiseStep::OverlayByToolkit:
      return "overlay-by-toolkit";
    case MinimiseStep::StripToWindow:
      return "strip-to-window";
    case MinimiseStep::StripByToolkit:
      return "strip-by-toolkit";
  }
  return "?";
}

const char* name(RestoreStep s) {
  switch (s) {
    case RestoreStep::Ignore:
      return "ignore";
    case RestoreStep::Overlay:
      return "overlay";
    case RestoreStep::EndCapture:
      return "end-capture";
    case RestoreStep::Strip:
      return "strip";
    case RestoreStep::StripAsPanel:
      return "strip-as-panel";
  }
  return "?";
}

const char* name(LayoutStep s) {
  switch (s) {
    case LayoutStep::Ignore:
      return "ignore";
    case LayoutStep::Replace:
      return "replace";
    case LayoutStep::EndCapture:
      return "end-capture";
  }
  return "?";
}

// Plays a script of events and writes down each answer, then where the windows stand:
// "<answers> | <phase> <strip role> <overlay up or not>". Events:
//   start  overlay  stop  stop:unmapped  min  min:inactive  toolkit  wm-min
//   restore  restore:moved  forward  layout  layout:moved  layout:moved-minimised  close
//   capture-other (the overlay up on kOther)  other:resized  other:gone
std::string play(const DesktopCapabilities& caps, const std::string& script) {
  WindowLifecycle life(caps);
  std::istringstream events(script);
  std::ostringstream out;
  std::string e;
  MonitorPlace other = kOther;  // where the other monitor is now
  while (events >> e) {
    if (e == "start") {
      life.started(kPrimary);
      out << "- ";
    } else if (e == "overlay") {
      life.overlayShown();
      out << "- ";
    } else if (e == "capture-other") {
      life.captureOn(kOther);
      life.overlayShown();
      out << "- ";
    } else if (e == "other:resized" || e == "other:gone") {
      other = e == "other:gone" ? MonitorPlace{} : kOtherResized;
      out << "- ";
    } else if (e == "stop" || e == "stop:unmapped") {
      out << (life.stopped(e == "stop") ? "remap " : "keep ");
    } else if (e == "min" || e == "min:inactive") {
      out << name(life.minimise(e == "min")) << ' ';
    } else if (e == "toolkit") {
      life.minimisedByToolkit();
      out << "- ";
    } else if (e == "wm-min") {
      life.managerMinimisedOverlay();
      out << "- ";
    } else if (e == "restore" || e == "restore:moved") {
      out << name(life.restored(e == "restore" ? kPrimary : kRescaled, other)) << ' ';
    } else if (e == "forward") {
      const std::optional<bool> overlay = life.broughtForward();
      out << (!overlay ? "none " : *overlay ? "overlay " : "strip ");
    } else if (e == "layout" || e == "layout:moved" || e == "layout:moved-minimised") {
      out << name(life.layoutChanged(e == "layout" ? kPrimary : kRescaled,
                                     e == "layout:moved-minimised", other))
          << ' ';
    } else if (e == "close") {
      life.closing();
      out << "- ";
    } else {
      ADD_FAILURE() << "no event " << e;
    }
  }
  out << "| " << name(life.phase()) << ' '
      << (life.stripRole() == StripRole::Panel ? "panel" : "window") << ' '
      << (life.overlayUp() ? "up" : "down");
  return out.str();
}

constexpr DesktopCapabilities kAskManager{MinimiseWay::AskManager, false, true};
constexpr DesktopCapabilities kToolkit{MinimiseWay::Toolkit, false, true};
constexpr DesktopCapabilities kDockArea{MinimiseWay::Withdraw, true, false};
constexpr DesktopCapabilities kLayers{MinimiseWay::Withdraw, false, true};

struct Walk {
  const char* what;
  DesktopCapabilities caps;
  const char* script;
  const char* expected;
};

void PrintTo(const Walk& w, std::ostream* os) { *os << w.what; }

class WindowLifecycleWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(WindowLifecycleWalk, AnswersEachEventAndEndsWhereExpected) {
  const Walk& w = GetParam();
  EXPECT_EQ(play(w.caps, w.script), w.expected) << w.what;
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, WindowLifecycleWalk,
    ::testing::Values(
        Walk{"capture and stop", kAskManager, "start overlay stop", "- - keep | docked panel down"},
        Walk{"stop with the strip unmapped maps it anew", kAskManager,
             "start overlay stop:unmapped", "- - remap | docked panel down"},
        // Minimising the docked strip: an ordinary window in the task bar, a panel again
        // when it comes back.
        Walk{"strip minimised and restored, manager asked", kAskManager, "start min restore",
             "- strip-to-window strip-as-panel | docked panel down"},
        Walk{"strip minimised and restored, toolkit", kToolkit, "start min restore",
             "- strip-to-window strip-as-panel | docked panel down"},
        Walk{"a strip clicked from outside is still the user's window", kAskManager,
             "start min:inactive", "- strip-to-window | minimised window down"},
        Walk{"the strip, an ordinary window already, minimised by the toolkit", kAskManager,
             "start min min", "- strip-to-window strip-by-toolkit | minimised window down"},
        Walk{"stop after a minimised strip makes it a panel again", kAskManager,
             "start min overlay stop", "- strip-to-window - remap | docked panel down"},
        // The overlay: asked of the manager, the band kept until it has done it.
        Walk{"overlay minimise asked, then confirmed, then restored", kAskManager,
             "start overlay min wm-min restore",
             "- - ask-for-overlay - overlay | overlay panel up"},
        Walk{"overlay minimise asked and never done: still the overlay", kAskManager,
             "start overlay min", "- - ask-for-overlay | minimise-asked panel up"},
        Walk{"overlay minimise asked without a handle falls back to the toolkit", kAskManager,
             "start overlay min toolkit", "- - ask-for-overlay - | minimised panel up"},
        Walk{"the manager minimises the overlay on its own", kAskManager,
             "start overlay wm-min restore", "- - - overlay | overlay panel up"},
        Walk{"overlay minimised by the toolkit", kToolkit, "start overlay min restore",
             "- - overlay-by-toolkit overlay | overlay panel up"},
        Walk{"not the active program on the overlay: brought forward instead", kAskManager,
             "start overlay min:inactive", "- - restore-shown | overlay panel up"},
        Walk{"the manager minimising the docked strip is not the overlay's", kAskManager,
             "start wm-min", "- - | docked panel down"},
        // No minimised state: withdrawn, and brought forward by a start of the program.
        Walk{"dock area: overlay withdrawn and brought forward", kDockArea,
             "start overlay min forward", "- - withdraw overlay | overlay panel up"},
        Walk{"dock area: strip withdrawn and brought forward", kDockArea, "start min forward",
             "- withdraw strip | docked panel down"},
        Walk{"layer shell: overlay withdrawn and brought forward", kLayers,
             "start overlay min forward", "- - withdraw overlay | overlay panel up"},
        Walk{"brought forward while shown: nothing to bring back", kDockArea,
             "start overlay forward", "- - none | overlay panel up"},
        Walk{"a capture while withdrawn shows the overlay", kDockArea, "start min overlay forward",
             "- withdraw - none | overlay panel up"},
        Walk{"a restore while withdrawn is not ours", kLayers, "start min restore",
             "- withdraw ignore | withdrawn panel down"},
        // Monitors changing.
        Walk{"same primary: nothing moves", kAskManager, "start layout",
             "- ignore | docked panel down"},
        Walk{"docked strip placed again", kAskManager, "start layout:moved layout:moved",
             "- replace ignore | docked panel down"},
        Walk{"overlay up: the capture ends", kAskManager, "start overlay layout:moved stop",
             "- - end-capture keep | docked panel down"},
        Walk{"minimised: followed on restore", kAskManager,
             "start overlay min wm-min layout:moved-minimised restore:moved stop",
             "- - ask-for-overlay - ignore end-capture keep | docked panel down"},
        Walk{"minimised phase: followed on restore even unseen", kToolkit,
             "start overlay min layout:moved restore:moved",
             "- - overlay-by-toolkit ignore "
             "end-capture | overlay panel up"},
        Walk{"withdrawn from the overlay: the capture ends, the strip comes back", kDockArea,
             "start overlay min layout:moved stop forward",
             "- - withdraw end-capture keep strip | docked panel down"},
        // A capture of another monitor than the primary: it ends when that monitor or the
        // primary changes or goes, and only then; Stop forgets it.
        Walk{"other monitor: a change elsewhere leaves the capture", kAskManager,
             "start capture-other layout", "- - ignore | overlay panel up"},
        Walk{"other monitor resized: the capture ends", kAskManager,
             "start capture-other other:resized layout stop",
             "- - - end-capture keep | docked panel down"},
        Walk{"other monitor unplugged: the capture ends", kAskManager,
             "start capture-other other:gone layout stop",
             "- - - end-capture keep | docked panel down"},
        Walk{"other monitor, the primary changed: the capture ends", kAskManager,
             "start capture-other layout:moved", "- - end-capture | overlay panel up"},
        Walk{"other monitor unplugged while minimised: ends on restore", kAskManager,
             "start capture-other min wm-min other:gone layout:moved-minimised restore",
             "- - ask-for-overlay - - ignore end-capture | overlay panel up"},
        Walk{"other monitor kept while minimised: the overlay on restore", kAskManager,
             "start capture-other min wm-min restore",
             "- - ask-for-overlay - overlay | overlay panel up"},
        Walk{"stop forgets the other monitor", kAskManager,
             "start capture-other stop other:gone overlay layout",
             "- - keep - - ignore | overlay panel up"},
        // Closed: nothing more.
        Walk{"closed", kAskManager, "start overlay close min restore layout:moved forward overlay",
             "- - - none ignore ignore none - | closed panel down"}),
    [](const ::testing::TestParamInfo<Walk>& info) { return "row" + std::to_string(info.index); });

TEST(WindowLifecycle, BlanksTheStripOnlyAsADockedPanelWhereTheManagerNeedsIt) {
  struct Row {
    DesktopCapabilities caps;
    bool minimiseFirst;
    bool docked;
    bool blank;
  } rows[] = {
      {kDockArea, false, true, true},
      {kDockArea, false, false, false},  // not docked: no dock area to keep
      {kAskManager, false, true, false},
      {kLayers, false, true, false},
      {kAskManager, true, true, false},  // an ordinary window, minimised
  };
  for (const Row& r : rows) {
    WindowLifecycle life(r.caps);
    life.started(kPrimary);
    if (r.minimiseFirst) life.minimise(true);
    EXPECT_EQ(life.mayBlankStrip(r.docked), r.blank);
  }
}

TEST(WindowLifecycle, OwnChangesNest) {
  WindowLifecycle life;
  EXPECT_FALSE(life.ownChangeUnderWay());
  {
    WindowLifecycle::OwnChange outer(life);
    {
      WindowLifecycle::OwnChange inner(life);
      EXPECT_TRUE(life.ownChangeUnderWay());
    }
    EXPECT_TRUE(life.ownChangeUnderWay());
  }
  EXPECT_FALSE(life.ownChangeUnderWay());
}

}  // namespace
}  // namespace tess
