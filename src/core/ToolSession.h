#pragma once
// What the tools on the overlay work on, and what each pointer event does to it: the
// capture, the overlay picture, the ten object slots, the detected box with its two
// handles, the measurement. No Qt: the window feeds events in device pixels and applies
// the answers (ToolChanges), so the tools run and are tested without a display.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/MarkedPicture.h"
#include "core/Objects.h"
#include "core/Placement.h"
#include "core/Raster.h"
#include "core/Scan.h"
#include "core/ToolState.h"

namespace tess {

// The settings an event works with, read once for it.
struct ToolSettings {
  Thresholds thresholds{};
  TGraphicsColor line = 16711680;   // blue
  bool captureOnEveryTool = false;  // a tool button reads the screen anew each time
  bool saveTransparent = false;     // Save Object and Ctrl+C clear the object's background
};

// Sizes of the controls that stand on the overlay, in device pixels (rounded up), and the
// first row below the toolbar, where those controls can be seen and grabbed.
struct ControlSizes {
  Extent handle{20, 20};
  Extent save{100, 25};
  Extent info{98, 50};
  int toolbarBottom = 32;
};

// The changes the window applies to its controls after an event; anything unset stays as
// it is. Places are device pixels on the overlay.
struct ToolChanges {
  std::optional<std::string> panelText;       // the size/colour panel's text (LabelPosition)
  std::optional<std::string> statusText;      // the toolbar's position text (LabelColor)
  std::optional<std::string> clipboard;       // copied
  std::optional<TGraphicsColor> picked;       // the toolbar's colour: swatch and "#RRGGBB"
  std::optional<TGraphicsColor> swatch;       // the toolbar's swatch alone
  std::optional<TGraphicsColor> readout;      // the panel's colour swatch, shown
  std::optional<TGraphicsColor> handleColor;  // the handles' fill and frame
  std::optional<bool> readoutSwatchShown;     // the panel's colour swatch
  std::optional<bool> infoShown;              // the size panel
  std::optional<bool> saveShown;              // "Save Object n"
  std::optional<bool> handlesShown;
  std::optional<bool> multiPanelShown;
  std::optional<bool> objectListShown;  // the multi-object panel's slots (Detect Object)
  std::optional<bool> drawListShown;    // its outlines to draw (Measure)
  std::optional<int> saveSlot;          // the button reads "Save Object <saveSlot + 1>"
  std::optional<TPoint> infoAt, saveAt, topLeftAt, bottomRightAt;
  std::optional<bool> dragCursor;  // the diagonal resize cursor while a handle moves
  std::vector<Rect> dirty;         // overlay pixels to repaint
  bool repaintAll = false;

  void hideObjectControls() { infoShown = saveShown = handlesShown = false; }
};

// Save Object's cut-out and the background the detection sampled around it. What is
// written is finished(): with "transparent" set, that background cleared. Finished only
// once the file is chosen, with the settings of that moment: a cancelled save costs no pass
// over the picture.
struct SaveRequest {
  Raster picture;  // empty when the slot holds nothing of the capture
  TGraphicsColor background = 0;

  Raster finished(const ToolSettings& s) &&;
};

// A key the focused control left alone, and what the window does with it.
enum class Key { Escape, Copy, Other };
enum class KeyAction {
  PassOn,      // the window's default handling
  Stop,        // as "&Stop": leave the overlay
  CopyObject,  // the detected object's cut-out onto the clipboard
};

// Escape or "&Stop" while a tool is on leaves the overlay. A handle still held (dragged, or
// its control still grabbing the mouse) is let go first, where it is, as its release would:
// its mouse grab and the drag cursor must not outlive the overlay.
struct EscapePlan {
  bool leave = false;
  bool letGoFirst = false;
};

class ToolSession {
 public:
  const ToolState& state() const { return st_; }
  // The untouched capture; the screen reader fills it.
  Raster& capture() { return capture_; }
  const Raster& capture() const { return capture_; }
  const Raster& overlay() const { return overlay_.image(); }
  // A fresh capture is shown as it is; the marks need a picture of their own. Made while
  // nothing else happens (after the capture is on the screen), the first mark need not
  // wait for the copy.
  void prepareMarks() { overlay_.detach(); }
  bool marksPrepared() const { return !overlay_.sharesCapture(); }
  int selectedSlot() const { return slot_; }
  bool outlined(int k) const { return outlined_[static_cast<std::size_t>(k)]; }

  void setControlSizes(const ControlSizes& c) { sizes_ = c; }

  // Capture Screen: before the screen is read, and after it was read. A read that failed
  // ends as Stop ends a capture (stop()), and forgetCapture() makes the next tool read anew.
  ToolChanges beginCapture(const ToolSettings& s);
  ToolChanges endCapture(const ToolSettings& s);
  // A tool button reads the screen before its tool starts when nothing is loaded yet, and
  // again once something is if "capture on every tool" is set. Asked in that order, each
  // just before its read: after a failed first read nothing is loaded, and no second read
  // follows.
  bool captureBeforeTool() const { return !st_.MyIsLoad; }
  bool captureAgainBeforeTool(const ToolSettings& s) const {
    return st_.MyIsLoad && s.captureOnEveryTool;
  }
  // A tool button, after the window is the overlay again.
  ToolChanges chooseTool(std::uint8_t tool);
  // Multi Object with the operation chosen in its panel (0 detect, 1 measure).
  ToolChanges multiObject(int operation);
  ToolChanges stop();
  // overlayUp: the window is the overlay; saveOffered: "Save Object" is shown.
  KeyAction keyAction(Key k, bool overlayUp, bool saveOffered) const;
  // handleGrabbed: a handle's control still has the mouse.
  EscapePlan escape(bool handleGrabbed) const;
  // The picture no longer fits the screen (a new mode or scale), or a read failed: the next
  // tool reads the screen anew instead of showing it.
  void forgetCapture() { st_.MyIsLoad = false; }

  // The overlay's mouse, in device pixels.
  ToolChanges press(TPoint p);
  ToolChanges move(TPoint p, const ToolSettings& s);
  ToolChanges release(TPoint p, bool shift, const ToolSettings& s);

  // A handle's mouse; p is the pointer on the overlay in device pixels.
  ToolChanges handleDown(Handle h, TPoint p);
  ToolChanges handleMove(Handle h, TPoint p, bool shift, const ToolSettings& s);
  ToolChanges handleUp(const ToolSettings& s);
  bool dragging() const { return st_.InReposition; }

  // The multi-object panel.
  ToolChanges chooseOperation(int operation);
  ToolChanges chooseSlot(int k);
  ToolChanges drawGroupClick();
  ToolChanges setOutlined(const std::array<bool, kUsedSlotCount>& on);
  ToolChanges hideMultiPanel();

  // Save Object: the selected slot cut out of the capture, made only now. The button and
  // the size panel go.
  SaveRequest saveObject(ToolChanges& v) const;
  // Ctrl+C: what Save Object would write, finished; the button and the panel stay. Empty
  // when the slot holds nothing of the capture.
  Raster copyObject(const ToolSettings& s) const;

 private:
  ToolChanges standard();
  SaveRequest cutOutSlot() const;

  // The tools, one at a time.
  void measurePress(TPoint p, ToolChanges& v);
  void measureMove(TPoint p, const ToolSettings& s, ToolChanges& v);
  void detectMove(TPoint p, ToolChanges& v);
  void detectRelease(const ToolSettings& s, ToolChanges& v);
  void colorPickPress(TPoint p, ToolChanges& v);
  void colorPickMove(TPoint p, ToolChanges& v);
  void colorPickRelease(TPoint p, bool shift, ToolChanges& v);
  void multiMeasureMove(TPoint p, const ToolSettings& s, ToolChanges& v);
  Bounds crosshair(const Raster& scanned, TPoint p, const ToolSettings& s, ToolChanges& v);
  void pick(ToolChanges& v, TGraphicsColor c) const;
  void placeObjectControls(ToolChanges& v) const;
  void placeReadout(ToolChanges& v, TPoint p, TPoint offset) const;
  Rect area() const;
  void flush(ToolChanges& v);
  void drawObjects();

  ToolState st_;
  Raster capture_;
  MarkedPicture overlay_;
  Pixel pen_ = rgb(0, 0, 255);
  int slot_ = 0;
  std::array<bool, kUsedSlotCount> outlined_{};
  ControlSizes sizes_;
};

}  // namespace tess
