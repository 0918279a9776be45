#pragma once
// The overlay picture that the user sees: the capture plus the tools' marks. It remembers
// where marks were drawn so that "redraw from the capture" restores only those places,
// at a cost that does not grow with the screen, and it collects the rectangles that
// changed so that the widget repaints only those.

#include <vector>

#include "Raster.h"

namespace tess {

class Overlay {
 public:
  Raster& image() { return image_; }
  const Raster& image() const { return image_; }

  // Makes the overlay a full copy of the capture; everything is dirty.
  void load(const Raster& capture);

  // Makes the overlay equal to the capture again (wipes every mark).
  void restore(const Raster& capture);

  // restore() for a caller about to draw over every pixel of `redrawn` again: the marks
  // lying wholly inside one of those rectangles are not copied back (they stay marks), so
  // redrawing the same outlines on each mouse move does not pay for them twice.
  void restoreExcept(const Raster& capture, const std::vector<Rect>& redrawn);

  // The drawing primitives of Draw.h, recorded as marks and as dirty rectangles.
  Rect line(int x0, int y0, int x1, int y1, Pixel color);
  Rect outline(int x0, int y0, int x1, int y1, Pixel color);
  // Restores the overlay, then tints the box from the capture.
  Rect tint(const Raster& capture, int x0, int y0, int x1, int y1, Pixel color);
  Rect magnifier(const Raster& capture, int X, int Y);

  // Rectangles changed since the last call, and forget them.
  std::vector<Rect> takeDirty();
  // Where the overlay may differ from the capture.
  const std::vector<Rect>& marks() const { return marks_; }

 private:
  void mark(const Rect& r);

  Raster image_;
  std::vector<Rect> marks_;
  std::vector<Rect> dirty_;
};

}  // namespace tess
