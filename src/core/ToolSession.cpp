#include "core/ToolSession.h"

#include <algorithm>
#include <utility>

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

void ToolSession::pick(ToolChanges& v, TGraphicsColor c) const {
  const TGraphicsColor brush = c & 0x00ffffff;
  v.picked = brush;
  v.clipboard = colorText(brush);
}

void ToolSession::placeObjectControls(ToolChanges& v) const {
  const ObjectControls c =
      tess::placeObjectControls(st_, sizes_.handle, sizes_.save, sizes_.info, area());
  v.topLeftAt = c.topLeft;
  v.bottomRightAt = c.bottomRight;
  v.saveAt = c.save;
  v.infoAt = c.info;
}

void ToolSession::placeReadout(ToolChanges& v, TPoint p, TPoint offset) const {
  v.infoAt = besideCursor(p, offset, sizes_.info, area());
}

void ToolSession::flush(ToolChanges& v) {
  std::vector<Rect> d = overlay_.takeDirty();
  v.dirty.insert(v.dirty.end(), d.begin(), d.end());
}

void ToolSession::drawObjects() { DrawObjects(overlay_, capture_, st_, outlined_, pen_); }

// ---------------------------------------------------------------------------------------
// Capture and tool buttons

ToolChanges ToolSession::beginCapture(const ToolSettings& s) {
  if (st_.MyTool == kToolNone) st_.MyTool = kToolMeasure;
  ToolChanges v;
  v.saveShown = v.readoutSwatchShown = v.multiPanelShown = v.infoShown = false;
  v.handleColor = s.line & 0x00ffffff;
  return v;
}

ToolChanges ToolSession::endCapture(const ToolSettings& s) {
  st_.MyIsLoad = true;
  ToolChanges v;
  pen_ = toPixel(s.line);
  // Same size as last time: the copy reuses its buffer (no fresh pages to fault in).
  overlay_.load(capture_);
  overlay_.takeDirty();
  v.repaintAll = true;
  return v;
}

ToolChanges ToolSession::standard() {
  st_.InReposition = false;
  ToolChanges v;
  v.saveShown = v.readoutSwatchShown = v.multiPanelShown = v.infoShown = false;
  v.handlesShown = false;
  return v;
}

ToolChanges ToolSession::chooseTool(std::uint8_t tool) {
  ToolChanges v = standard();
  st_.MyTool = tool;
  return v;
}

ToolChanges ToolSession::multiObject(int operation) {
  ToolChanges v = standard();
  v.multiPanelShown = true;
  if (operation == 0) st_.MyTool = kToolDetect;
  if (operation == 1) st_.MyTool = kToolMultiMeasure;
  return v;
}

ToolChanges ToolSession::stop() {
  st_.MyTool = kToolNone;
  st_.InReposition = false;
  ToolChanges v;
  v.multiPanelShown = false;
  v.handlesShown = false;
  return v;
}

KeyAction ToolSession::keyAction(Key k, bool overlayUp, bool saveOffered) const {
  if (k == Key::Escape && st_.MyTool != kToolNone) return KeyAction::Stop;
  // Ctrl+C copies the object "Save Object" offers; elsewhere (the docked strip, an edit
  // box's own copy) the key is the window's.
  if (k == Key::Copy && overlayUp && saveOffered) return KeyAction::CopyObject;
  return KeyAction::PassOn;
}

EscapePlan ToolSession::escape(bool handleGrabbed) const {
  // On the strip there is no overlay to leave.
  if (st_.MyTool == kToolNone) return {};
  return {true, st_.InReposition || handleGrabbed};
}

// ---------------------------------------------------------------------------------------
// The overlay's mouse: each tool's part below

ToolChanges ToolSession::press(TPoint p) {
  st_.Tool2_XMin = p.X;
  st_.Tool2_YMin = p.Y;
  st_.MyIsTool2 = true;
  ToolChanges v;
  v.hideObjectControls();
  if (st_.MyTool == kToolMeasure) measurePress(p, v);
  if (st_.MyTool == kToolColorPick) colorPickPress(p, v);
  return v;
}

ToolChanges ToolSession::move(TPoint p, const ToolSettings& s) {
  ToolChanges v;
  if (!st_.MyIsLoad) return v;
  switch (st_.MyTool) {
    case kToolMeasure:
      measureMove(p, s, v);
      break;
    case kToolMultiMeasure:
      multiMeasureMove(p, s, v);
      break;
    case kToolDetect:
      if (st_.MyIsTool2) detectMove(p, v);
      break;
    case kToolColorPick:
      colorPickMove(p, v);
      break;
    default:
      break;
  }
  return v;
}

ToolChanges ToolSession::release(TPoint p, bool shift, const ToolSettings& s) {
  st_.MyIsTool2 = false;
  st_.Tool2_XMax = p.X;
  st_.Tool2_YMax = p.Y;
  ToolChanges v;
  if (st_.MyTool == kToolDetect) detectRelease(s, v);
  if (st_.MyTool == kToolColorPick) colorPickRelease(p, shift, v);
  return v;
}

// ---------------------------------------------------------------------------------------
// Measure: a crosshair out to the edges of the area under the pointer

void ToolSession::measurePress(TPoint p, ToolChanges& v) {
  // The colour comes from the untouched capture, then the measurement replaces it on the
  // clipboard.
  if (capture_.contains(p.X, p.Y)) pick(v, toGraphicsColor(capture_.at(p.X, p.Y)));
  v.clipboard = measureClipboardText(st_.MyMeasure.Width, st_.MyMeasure.Height);
  v.statusText = positionText(p.X, p.Y);
}

void ToolSession::measureMove(TPoint p, const ToolSettings& s, ToolChanges& v) {
  overlay_.restore(capture_);
  const Bounds b = crosshair(capture_, p, s, v);
  st_.MyMeasure = {b.XMax - b.XMin, b.YMax - b.YMin, b.XMin, b.YMin, b.XMax, b.YMax};
}

// Scans `scanned` from p and draws the crosshair over the counted pixels, with its size on
// the panel beside the pointer.
Bounds ToolSession::crosshair(const Raster& scanned, TPoint p, const ToolSettings& s,
                              ToolChanges& v) {
  const Bounds b =
      MeasureScan(scanned, p.X, p.Y, capture_.width(), capture_.height(), s.thresholds);
  pen_ = toPixel(s.line);
  overlay_.line(b.XMin, p.Y, b.XMax, p.Y, pen_);
  overlay_.line(p.X, b.YMin, p.X, b.YMax, pen_);
  v.panelText = sizeText(b.XMax - b.XMin, b.YMax - b.YMin);
  v.infoShown = true;
  placeReadout(v, p, {20, 30});
  flush(v);
  return b;
}

// ---------------------------------------------------------------------------------------
// Detect Object: a dragged rectangle, the object found in it, its two handles

void ToolSession::detectMove(TPoint p, ToolChanges& v) {
  overlay_.restore(capture_);
  overlay_.outline(st_.Tool2_XMin, st_.Tool2_YMin, p.X, p.Y, pen_);
  v.infoShown = true;
  v.panelText = sizeText(absDiff(p.X, st_.Tool2_XMin) + 1, absDiff(p.Y, st_.Tool2_YMin) + 1);
  placeReadout(v, p, {10, 10});
  flush(v);
}

void ToolSession::detectRelease(const ToolSettings& s, ToolChanges& v) {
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
}

// ---------------------------------------------------------------------------------------
// Detect Object's handles: a corner dragged, the box stored again on the release

ToolChanges ToolSession::handleDown(Handle, TPoint p) {
  st_.InReposition = true;
  st_.OldPos = p;
  return {};
}

ToolChanges ToolSession::handleMove(Handle h, TPoint p, bool shift, const ToolSettings& s) {
  ToolChanges v;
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

ToolChanges ToolSession::handleUp(const ToolSettings& s) {
  ToolChanges v;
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
// Color Pick: the colour under the pointer, and the magnifier on a Shift release

void ToolSession::colorPickPress(TPoint p, ToolChanges& v) {
  // Colour Pick reads what is on the screen, marks included.
  if (overlay_.image().contains(p.X, p.Y)) pick(v, toGraphicsColor(overlay_.image().at(p.X, p.Y)));
  v.statusText = positionText(p.X, p.Y);
}

void ToolSession::colorPickMove(TPoint p, ToolChanges& v) {
  // One pixel read; the picture is not repainted.
  const Raster& shown = overlay_.image();
  const TGraphicsColor c = shown.contains(p.X, p.Y) ? toGraphicsColor(shown.at(p.X, p.Y)) : 0;
  placeReadout(v, p, {20, 30});
  v.infoShown = true;
  v.readout = c;
  v.readoutSwatchShown = true;
  v.panelText = colorText(c);
  v.statusText = positionText(p.X, p.Y);
}

void ToolSession::colorPickRelease(TPoint p, bool shift, ToolChanges& v) {
  overlay_.restore(capture_);
  if (shift) overlay_.magnifier(capture_, p.X, p.Y);
  flush(v);
}

// ---------------------------------------------------------------------------------------
// Multi Object's measure: as Measure, stopping at the outlines of the stored objects

void ToolSession::multiMeasureMove(TPoint p, const ToolSettings& s, ToolChanges& v) {
  // It scans the overlay with the outlines drawn, and keeps no measurement.
  drawObjects();
  crosshair(overlay_.image(), p, s, v);
}

// ---------------------------------------------------------------------------------------
// The multi-object panel

ToolChanges ToolSession::chooseOperation(int operation) {
  ToolChanges v;
  // Detecting fills a slot, chosen from the object list; measuring stops at the outlines,
  // chosen from the draw list in its place.
  if (operation == 0 || operation == 1) {
    st_.MyTool = operation == 0 ? kToolDetect : kToolMultiMeasure;
    v.objectListShown = operation == 0;
    v.drawListShown = operation == 1;
  }
  v.hideObjectControls();
  return v;
}

ToolChanges ToolSession::chooseSlot(int k) {
  slot_ = k;
  ToolChanges v;
  v.hideObjectControls();
  return v;
}

ToolChanges ToolSession::drawGroupClick() {
  ToolChanges v;
  v.saveShown = v.infoShown = false;
  return v;
}

ToolChanges ToolSession::setOutlined(const std::array<bool, kUsedSlotCount>& on) {
  outlined_ = on;
  drawObjects();
  ToolChanges v;
  flush(v);
  return v;
}

ToolChanges ToolSession::hideMultiPanel() {
  ToolChanges v;
  v.multiPanelShown = false;
  return v;
}

// ---------------------------------------------------------------------------------------
// Save Object and Ctrl+C

SaveRequest ToolSession::cutOutSlot() const {
  const Type_Rectangle slot = st_.MyRectangle[static_cast<std::size_t>(std::clamp(slot_, 0, 9))];
  // Corners put in order and clipped to the capture: a handle may have been dragged past
  // the other one or off the screen.
  return {cutOut(capture_, slot), slot.Color};
}

SaveRequest ToolSession::saveObject(ToolChanges& v) const {
  v.saveShown = v.infoShown = false;
  SaveRequest r = cutOutSlot();
  v.swatch = r.background;
  return r;
}

Raster ToolSession::copyObject(const ToolSettings& s) const {
  SaveRequest r = cutOutSlot();
  if (r.picture.isEmpty()) return {};
  return std::move(r).finished(s);
}

Raster SaveRequest::finished(const ToolSettings& s) && {
  if (s.saveTransparent) makeTransparent(picture, background, s.thresholds);
  return std::move(picture);
}

}  // namespace tess
