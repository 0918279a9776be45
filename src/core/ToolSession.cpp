#include "core/ToolSession.h"

#include <algorithm>

#include "core/Scan.h"
#include "core/Texts.h"

namespace tess {

namespace {

long long absDiff(long long a, long long b) { return a > b ? a - b : b - a; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Helpers

Rect ToolSession::area() const {
  // Under the toolbar a control can be neither seen nor grabbed.
  return {0, sizes_.toolbarBottom, capture_.width(), capture_.height()};
}

void ToolSession::pick(ToolView& v, TGraphicsColor c) const {
  const TGraphicsColor brush = c & 0x00ffffff;
  v.picked = brush;
  v.clipboard = colorText(brush);
}

void ToolSession::placeObjectControls(ToolView& v) const {
  const ObjectControls c =
      tess::placeObjectControls(st_, sizes_.handle, sizes_.save, sizes_.info, area());
  v.topLeftAt = c.topLeft;
  v.bottomRightAt = c.bottomRight;
  v.saveAt = c.save;
  v.infoAt = c.info;
}

void ToolSession::placeReadout(ToolView& v, TPoint p, TPoint offset) const {
  v.infoAt = besideCursor(p, offset, sizes_.info, area());
}

void ToolSession::flush(ToolView& v) {
  std::vector<Rect> d = overlay_.takeDirty();
  v.dirty.insert(v.dirty.end(), d.begin(), d.end());
}

void ToolSession::drawObjects() { DrawObjects(overlay_, capture_, st_, outlined_, pen_); }

// ---------------------------------------------------------------------------------------
// Capture and tool buttons

ToolView ToolSession::beginCapture(const ToolSettings& s) {
  if (st_.MyTool == kToolNone) st_.MyTool = kToolMeasure;
  ToolView v;
  v.saveShown = v.readoutSwatchShown = v.multiPanelShown = v.infoShown = false;
  v.handleColor = s.line & 0x00ffffff;
  return v;
}

ToolView ToolSession::endCapture(bool failed, const ToolSettings& s) {
  st_.MyIsLoad = true;
  ToolView v;
  // A failed read keeps the last capture on the overlay, marks included.
  if (!failed) pen_ = toPixel(s.line);
  if (!failed || capture_.isEmpty()) {
    // Same size as last time: the copy reuses its buffer (no fresh pages to fault in).
    overlay_.load(capture_);
    overlay_.takeDirty();
    v.repaintAll = true;
  }
  return v;
}

ToolView ToolSession::standard() {
  st_.InReposition = false;
  ToolView v;
  v.saveShown = v.readoutSwatchShown = v.multiPanelShown = v.infoShown = false;
  v.handlesShown = false;
  return v;
}

ToolView ToolSession::chooseTool(std::uint8_t tool) {
  ToolView v = standard();
  st_.MyTool = tool;
  return v;
}

ToolView ToolSession::multiObject(int operation) {
  ToolView v = standard();
  v.multiPanelShown = true;
  if (operation == 0) st_.MyTool = kToolDetect;
  if (operation == 1) st_.MyTool = kToolMultiMeasure;
  return v;
}

ToolView ToolSession::stop() {
  st_.MyTool = kToolNone;
  st_.InReposition = false;
  ToolView v;
  v.multiPanelShown = false;
  v.handlesShown = false;
  return v;
}

// ---------------------------------------------------------------------------------------
// The overlay's mouse

ToolView ToolSession::press(TPoint p) {
  st_.Tool2_XMin = p.X;
  st_.Tool2_YMin = p.Y;
  st_.MyIsTool2 = true;
  ToolView v;
  v.hideObjectControls();
  switch (st_.MyTool) {
    case kToolMeasure:
      // The colour comes from the untouched capture, then the measurement replaces it on
      // the clipboard.
      if (capture_.contains(p.X, p.Y)) pick(v, toGraphicsColor(capture_.at(p.X, p.Y)));
      v.clipboard = measureClipboardText(st_.MyMeasure.Width, st_.MyMeasure.Height);
      v.statusText = positionText(p.X, p.Y);
      break;
    case kToolColorPick:
      // Colour Pick reads what is on the screen, marks included.
      if (overlay_.image().contains(p.X, p.Y))
        pick(v, toGraphicsColor(overlay_.image().at(p.X, p.Y)));
      v.statusText = positionText(p.X, p.Y);
      break;
    default:
      break;
  }
  return v;
}

ToolView ToolSession::move(TPoint p, const ToolSettings& s) {
  ToolView v;
  if (!st_.MyIsLoad) return v;
  const int X = p.X, Y = p.Y;
  switch (st_.MyTool) {
    case kToolMeasure:
    case kToolMultiMeasure: {
      const int W = capture_.width(), H = capture_.height();
      Bounds b;
      if (st_.MyTool == kToolMeasure) {
        overlay_.restore(capture_);
        b = MeasureScan(capture_, X, Y, W, H, s.thresholds);
      } else {
        // Multi measure stops at the outlines: it scans the overlay with them drawn.
        drawObjects();
        b = MeasureScan(overlay_.image(), X, Y, W, H, s.thresholds);
      }
      pen_ = toPixel(s.line);
      overlay_.line(b.XMin, Y, b.XMax, Y, pen_);
      overlay_.line(X, b.YMin, X, b.YMax, pen_);
      if (st_.MyTool == kToolMeasure)
        st_.MyMeasure = {b.XMax - b.XMin, b.YMax - b.YMin, b.XMin, b.YMin, b.XMax, b.YMax};
      v.panelText = sizeText(b.XMax - b.XMin, b.YMax - b.YMin);
      v.infoShown = true;
      placeReadout(v, p, {20, 30});
      flush(v);
      break;
    }
    case kToolDetect:
      if (!st_.MyIsTool2) break;
      overlay_.restore(capture_);
      overlay_.outline(st_.Tool2_XMin, st_.Tool2_YMin, X, Y, pen_);
      v.infoShown = true;
      v.panelText = sizeText(absDiff(X, st_.Tool2_XMin) + 1, absDiff(Y, st_.Tool2_YMin) + 1);
      placeReadout(v, p, {10, 10});
      flush(v);
      break;
    case kToolColorPick: {
      // One pixel read; the picture is not repainted.
      const Raster& shown = overlay_.image();
      const TGraphicsColor c = shown.contains(X, Y) ? toGraphicsColor(shown.at(X, Y)) : 0;
      placeReadout(v, p, {20, 30});
      v.infoShown = true;
      v.readout = c;
      v.readoutSwatchShown = true;
      v.panelText = colorText(c);
      v.statusText = positionText(X, Y);
      break;
    }
    default:
      break;
  }
  return v;
}

ToolView ToolSession::release(TPoint p, bool shift, const ToolSettings& s) {
  st_.MyIsTool2 = false;
  st_.Tool2_XMax = p.X;
  st_.Tool2_YMax = p.Y;
  ToolView v;
  switch (st_.MyTool) {
    case kToolDetect:
      return detectRelease(s);
    case kToolColorPick:
      overlay_.restore(capture_);
      if (shift) overlay_.magnifier(capture_, p.X, p.Y);
      flush(v);
      break;
    default:
      break;
  }
  return v;
}

ToolView ToolSession::detectRelease(const ToolSettings& s) {
  ToolView v;
  v.statusText = spanText(absDiff(st_.Tool2_XMax, st_.Tool2_XMin) + 1,
                          absDiff(st_.Tool2_YMax, st_.Tool2_YMin) + 1);
  if (st_.Tool2_XMax < st_.Tool2_XMin) std::swap(st_.Tool2_XMax, st_.Tool2_XMin);
  if (st_.Tool2_YMax < st_.Tool2_YMin) std::swap(st_.Tool2_YMax, st_.Tool2_YMin);
  Bounds b = DetectObjectBounds(capture_, st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax,
                                st_.Tool2_YMax, s.thresholds);
  pen_ = toPixel(s.line);
  int AWidth = b.XMax - b.XMin;
  int AHeight = b.YMax - b.YMin;
  // Crossed bounds (the corner colours similar to each other) are no object: never a
  // negative size.
  const DetectionOutcome outcome = judgeDetection(AWidth, AHeight);
  const bool found = outcome.object;
  if (!found && (AWidth < 0 || AHeight < 0)) {
    b = {st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMin, st_.Tool2_YMin};
    AWidth = AHeight = 0;
    v.infoShown = false;  // the drag's span is no result
  }
  overlay_.tint(capture_, b.XMin, b.YMin, b.XMax, b.YMax, pen_);
  if (found) {
    if (outcome.handles) v.handlesShown = true;
    v.saveSlot = slot_;
    v.saveShown = true;
    v.infoShown = true;
    // The background colour: the dragged rectangle's top-left corner as the search used it.
    const int cx = std::clamp(st_.Tool2_XMin, 0, std::max(0, capture_.width() - 1));
    const int cy = std::clamp(st_.Tool2_YMin, 0, std::max(0, capture_.height() - 1));
    const TGraphicsColor C = capture_.isEmpty() ? 0 : toGraphicsColor(capture_.at(cx, cy));
    st_.Tool2_XMin = b.XMin;
    st_.Tool2_YMin = b.YMin;
    st_.Tool2_XMax = b.XMax;
    st_.Tool2_YMax = b.YMax;
    StoreObject(st_, slot_, b.XMin, b.YMin, b.XMax, b.YMax, C);
    st_.MyMeasure = {AWidth, AHeight, b.XMin, b.YMin, b.XMax, b.YMax};
    v.clipboard = measureClipboardText(AWidth, AHeight);
    placeObjectControls(v);
  } else {
    v.infoAt = keepInside({b.XMax + 10, b.YMax + 30}, sizes_.info, area());
  }
  v.panelText = sizeText(AWidth, AHeight);
  flush(v);
  return v;
}

// ---------------------------------------------------------------------------------------
// The handles

ToolView ToolSession::handleDown(Handle, TPoint p) {
  st_.InReposition = true;
  st_.OldPos = p;
  return {};
}

ToolView ToolSession::handleMove(Handle h, TPoint p, bool shift, const ToolSettings& s) {
  ToolView v;
  if (!st_.InReposition) return v;
  // From where the corner is, not from where its handle is shown: a handle kept on the
  // screen stands away from its corner, and the corner must follow the pointer's travel.
  TPoint pos = handlePosition(st_, h);
  if (!applyHandleMove(st_, h, pos, p, shift)) return v;
  v.dragCursor = true;
  placeObjectControls(v);
  v.panelText =
      sizeText(absDiff(st_.Tool2_XMax, st_.Tool2_XMin), absDiff(st_.Tool2_YMax, st_.Tool2_YMin));
  if (st_.MyTool == kToolDetect) {
    pen_ = toPixel(s.line);
    v.handleColor = s.line & 0x00ffffff;
    overlay_.restore(capture_);
    overlay_.outline(st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax, pen_);
    flush(v);
  }
  return v;
}

ToolView ToolSession::handleUp(const ToolSettings& s) {
  ToolView v;
  if (st_.InReposition && st_.MyTool == kToolDetect) {
    overlay_.tint(capture_, st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax,
                  toPixel(s.line));
    // The background colour stays the one the detection sampled outside the object. The
    // pixel at the adjusted top-left corner is usually the object itself (always, when
    // only the bottom-right handle moved), and a transparent save would then clear the
    // object instead of its background.
    const TGraphicsColor C =
        st_.MyRectangle[static_cast<std::size_t>(std::clamp(slot_, 0, 9))].Color;
    StoreObject(st_, slot_, st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax, C);
    flush(v);
  }
  v.dragCursor = false;
  st_.InReposition = false;
  return v;
}

// ---------------------------------------------------------------------------------------
// The multi-object panel

ToolView ToolSession::chooseOperation(int operation) {
  if (operation == 0) st_.MyTool = kToolDetect;
  if (operation == 1) st_.MyTool = kToolMultiMeasure;
  ToolView v;
  v.hideObjectControls();
  return v;
}

ToolView ToolSession::chooseSlot(int k) {
  slot_ = k;
  ToolView v;
  v.hideObjectControls();
  return v;
}

ToolView ToolSession::drawGroupClick() {
  ToolView v;
  v.saveShown = v.infoShown = false;
  return v;
}

ToolView ToolSession::setOutlined(const std::array<bool, kUsedSlotCount>& on) {
  outlined_ = on;
  drawObjects();
  ToolView v;
  flush(v);
  return v;
}

ToolView ToolSession::hideMultiPanel() {
  ToolView v;
  v.multiPanelShown = false;
  return v;
}

// ---------------------------------------------------------------------------------------
// Save Object

SaveRequest ToolSession::saveObject(ToolView& v) const {
  v.saveShown = v.infoShown = false;
  const Type_Rectangle slot = st_.MyRectangle[static_cast<std::size_t>(std::clamp(slot_, 0, 9))];
  v.swatch = slot.Color;
  // Corners put in order and clipped to the capture: a handle may have been dragged past
  // the other one or off the screen.
  return {cutOut(capture_, slot), slot.Color};
}

}  // namespace tess
