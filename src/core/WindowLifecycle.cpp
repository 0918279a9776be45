#include "core/WindowLifecycle.h"

namespace tess {

bool WindowLifecycle::overlayUp() const {
  switch (phase_) {
    case Phase::Overlay:
    case Phase::MinimiseAsked:
      return true;
    case Phase::Minimised:
    case Phase::Withdrawn:
      return fromOverlay_;
    case Phase::Docked:
    case Phase::Closed:
      return false;
  }
  return false;
}

void WindowLifecycle::started(const MonitorPlace& place) {
  phase_ = Phase::Docked;
  stripRole_ = StripRole::Panel;
  fromOverlay_ = false;
  stripBlanked_ = false;
  place_ = place;
}

void WindowLifecycle::overlayShown() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Overlay;
  fromOverlay_ = false;
}

bool WindowLifecycle::stopped(bool stripMapped) {
  captured_.reset();
  const bool remap = !stripMapped || stripRole_ != StripRole::Panel;
  stripRole_ = StripRole::Panel;
  fromOverlay_ = false;
  // Withdrawn windows stay off the desktop: what comes back later is the strip.
  if (phase_ != Phase::Withdrawn && phase_ != Phase::Closed) phase_ = Phase::Docked;
  return remap;
}

bool WindowLifecycle::mayBlankStrip(bool docked) const {
  return stripRole_ == StripRole::Panel && docked && caps_.keepStripMapped;
}

MinimiseStep WindowLifecycle::minimise(bool active) {
  if (phase_ == Phase::Closed) return MinimiseStep::None;
  const bool overlay = overlayUp();
  if (!active && !(stripRole_ == StripRole::Panel && !overlay)) return MinimiseStep::RestoreShown;
  fromOverlay_ = overlay;
  if (caps_.minimise == MinimiseWay::Withdraw) {
    phase_ = Phase::Withdrawn;
    return MinimiseStep::Withdraw;
  }
  if (overlay) {
    if (caps_.minimise == MinimiseWay::AskManager) {
      // The band stays reserved until the manager has done it: one that keeps a
      // full-screen window up leaves the overlay where it was, over a strip still docked.
      phase_ = Phase::MinimiseAsked;
      return MinimiseStep::AskForOverlay;
    }
    phase_ = Phase::Minimised;
    return MinimiseStep::OverlayByToolkit;
  }
  phase_ = Phase::Minimised;
  // A panel has no place in a task bar to come back from.
  if (stripRole_ == StripRole::Panel) {
    stripRole_ = StripRole::Window;
    return MinimiseStep::StripToWindow;
  }
  return MinimiseStep::StripByToolkit;
}

void WindowLifecycle::managerMinimisedOverlay() {
  if (!overlayUp() || phase_ == Phase::Withdrawn) return;
  phase_ = Phase::Minimised;
  fromOverlay_ = true;
}

void WindowLifecycle::captureOn(const std::optional<MonitorPlace>& monitor) { captured_ = monitor; }

bool WindowLifecycle::captureStillFits(const MonitorPlace& place,
                                       const MonitorPlace& captured) const {
  // The strip's monitor too: the overlay carries the toolbar, which Stop docks there.
  return place == place_ && (!captured_ || captured == *captured_);
}

RestoreStep WindowLifecycle::restored(const MonitorPlace& place, const MonitorPlace& captured) {
  if (phase_ == Phase::Closed || phase_ == Phase::Withdrawn) return RestoreStep::Ignore;
  if (overlayUp()) {
    phase_ = Phase::Overlay;
    fromOverlay_ = false;
    const bool fits = captureStillFits(place, captured);
    place_ = place;
    // The frozen picture no longer fits the screen it would cover.
    return fits ? RestoreStep::Overlay : RestoreStep::EndCapture;
  }
  phase_ = Phase::Docked;
  if (stripRole_ != StripRole::Panel) {
    stripRole_ = StripRole::Panel;
    return RestoreStep::StripAsPanel;
  }
  return RestoreStep::Strip;
}

std::optional<bool> WindowLifecycle::broughtForward() {
  if (phase_ != Phase::Withdrawn) return std::nullopt;
  const bool overlay = fromOverlay_;
  phase_ = overlay ? Phase::Overlay : Phase::Docked;
  fromOverlay_ = false;
  return overlay;
}

LayoutStep WindowLifecycle::layoutChanged(const MonitorPlace& place, bool minimised,
                                          const MonitorPlace& captured) {
  // Minimised, the windows follow when they come back (see restored()).
  if (phase_ == Phase::Closed || minimised || phase_ == Phase::Minimised) return LayoutStep::Ignore;
  if (overlayUp() ? captureStillFits(place, captured) : place == place_) return LayoutStep::Ignore;
  place_ = place;
  return overlayUp() ? LayoutStep::EndCapture : LayoutStep::Replace;
}

}  // namespace tess
