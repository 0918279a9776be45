#pragma once
// What the tools on the overlay work on, and what each pointer event does to it: the
// capture, the overlay picture, the ten object slots, the detected box with its two
// handles, the measurement. No Qt: the window feeds events in device pixels and shows
// the answers (ToolView), so the tools run and are tested without a display.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Objects.h"
#include "core/Overlay.h"
#include "core/Placement.h"
#include "core/Raster.h"
#include "core/ToolState.h"

namespace tess {

// The settings an event works with, read once for it.
struct ToolSettings {
  Thresholds thresholds{};
  TGraphicsColor line = 16711680;  // blue
};

// Sizes of the controls that stand on the overlay, in device pixels (rounded up), and the
// first row below the toolbar, where those controls can be seen and grabbed.
struct ControlSizes {
  Extent handle{20, 20};
  Extent save{100, 25};
  Extent info{98, 50};
  int toolbarBottom = 32;
};

// What changed for the window to show; anything unset stays as it is. Places are device
// pixels on the overlay.
struct ToolView {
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
  std::optional<int> saveSlot;  // the button reads "Save Object <saveSlot + 1>"
  std::optional<TPoint> infoAt, saveAt, topLeftAt, bottomRightAt;
  std::optional<bool> dragCursor;  // the diagonal resize cursor while a handle moves
  std::vector<Rect> dirty;         // overlay pixels to repaint
  bool repaintAll = false;

  void hideObjectControls() { infoShown = saveShown = handlesShown = false; }
};

// Save Object's request: the cut-out and the background the transparent save clears.
struct SaveRequest {
  Raster picture;  // empty when the slot holds nothing of the capture
  TGraphicsColor background = 0;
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

  // Capture Screen: before the screen is read, and after (failed: the read threw).
  ToolView beginCapture(const ToolSettings& s);
  ToolView endCapture(bool failed, const ToolSettings& s);
  // A tool button, after the window is the overlay again.
  ToolView chooseTool(std::uint8_t tool);
  // Multi Object with the operation chosen in its panel (0 detect, 1 measure).
  ToolView multiObject(int operation);
  ToolView stop();
  // The picture no longer fits the screen (a new mode or scale): the next tool reads the
  // screen anew instead of showing it.
  void forgetCapture() { st_.MyIsLoad = false; }

  // The overlay's mouse, in device pixels.
  ToolView press(TPoint p);
  ToolView move(TPoint p, const ToolSettings& s);
  ToolView release(TPoint p, bool shift, const ToolSettings& s);

  // A handle's mouse; p is the pointer on the overlay in device pixels.
  ToolView handleDown(Handle h, TPoint p);
  ToolView handleMove(Handle h, TPoint p, bool shift, const ToolSettings& s);
  ToolView handleUp(const ToolSettings& s);
  bool dragging() const { return st_.InReposition; }

  // The multi-object panel.
  ToolView chooseOperation(int operation);
  ToolView chooseSlot(int k);
  ToolView drawGroupClick();
  ToolView setOutlined(const std::array<bool, kUsedSlotCount>& on);
  ToolView hideMultiPanel();

  // Save Object: the selected slot cut out of the capture, made only now.
  SaveRequest saveObject(ToolView& view) const;

 private:
  ToolView standard();
  ToolView detectRelease(const ToolSettings& s);
  void pick(ToolView& v, TGraphicsColor c) const;
  void placeObjectControls(ToolView& v) const;
  void placeReadout(ToolView& v, TPoint p, TPoint offset) const;
  Rect area() const;
  void flush(ToolView& v);
  void drawObjects();

  ToolState st_;
  Raster capture_;
  Overlay overlay_;
  Pixel pen_ = rgb(0, 0, 255);
  int slot_ = 0;
  std::array<bool, kUsedSlotCount> outlined_{};
  ControlSizes sizes_;
};

}  // namespace tess
