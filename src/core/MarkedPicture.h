#pragma once
// The overlay picture that the user sees: the capture plus the tools' marks. It remembers
// where marks were drawn so that "redraw from the capture" restores only those places,
// at a cost that does not grow with the screen, and it collects the rectangles that
// changed so that the widget repaints only those.

#include <vector>

#include "core/Raster.h"

namespace tess {

class MarkedPicture {
 public:
  MarkedPicture() = default;
  // A copy has a picture of its own: the capture its source shows may not outlive it.
  MarkedPicture(const MarkedPicture& o) : image_(o.image()), marks_(o.marks_), dirty_(o.dirty_) {}
  MarkedPicture& operator=(const MarkedPicture& o) {
    if (this != &o) {
      image_ = o.image();
      shared_ = nullptr;
      marks_ = o.marks_;
      dirty_ = o.dirty_;
    }
    return *this;
  }

  // What is shown. Until the first mark after load() this is the capture itself.
  const Raster& image() const { return shared_ ? *shared_ : image_; }
  // The overlay's own picture, to change directly (detaches from the capture).
  Raster& pixels() { return own(); }

  // Makes the overlay equal to the capture; everything is dirty. No pixels are copied: the
  // overlay shows the capture itself until the first mark needs a picture of its own (a
  // 4K copy is 33 MB, about as long as the rest of putting a fresh capture on the screen).
  // The capture must outlive the overlay's use of it, unchanged, or load() be called again.
  void load(const Raster& capture);
  void load(const Raster&&) = delete;  // a temporary would not outlive the overlay's use
  // Gives the overlay its own copy now, so that the first mark does not wait for it.
  void detach();
  bool sharesCapture() const { return shared_ != nullptr; }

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
  // The picture to draw on: detaches from the capture first.
  Raster& own();

  const Raster* shared_ = nullptr;
  // The shared capture's size at load(): a capture that has since changed size (read anew
  // into the same raster) is shown from scratch, everything dirty.
  int loadedWidth_ = 0, loadedHeight_ = 0;
  bool sharedResized() const {
    return shared_ && (shared_->width() != loadedWidth_ || shared_->height() != loadedHeight_);
  }
  Raster image_;
  std::vector<Rect> marks_;
  std::vector<Rect> dirty_;
};

}  // namespace tess
