#pragma once
// Reads the screen through the desktop's screenshot portal (org.freedesktop.portal.Screenshot
// on the session bus): the way left where the compositor offers no wlr-screencopy (GNOME,
// KDE), and a diagnostic path elsewhere.
//
// The portal answers a request with a Response signal on a request object whose path we
// can predict, so we listen before calling. The picture comes as a file:// URI; the
// file holds the whole screen and may be readable by anyone (xdg-desktop-portal-wlr writes
// it to /tmp), so it is deleted as soon as it is read, and a file that arrives after we
// stopped waiting is deleted unread.

#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Raster.h"
#include "platform/ScreenSource.h"

class QImage;

namespace tess {

class PortalListener;

class PortalScreenSource : public ScreenSource {
 public:
  // On the wlr backend an answer takes 0.1-0.5 s, the first one up to a second more while
  // the portal starts; GNOME asks the user once, which takes as long as the user does.
  static constexpr int kDefaultTimeoutMs = 30000;

  // What a picture of another size than the desktop's device pixels means where it cannot
  // be brought to them: the message, from the picture's size and the desktop's.
  using SizeRefusal = std::function<std::string(QSize picture, QSize desktop)>;

  // With `refuse`, a picture of the whole desktop that is not of the desktop's size in
  // device pixels fails the read with refuse's message: the compositor scales the program's
  // windows, and what the program takes for device pixels are not the screen's, whatever
  // the picture holds (not even a whole-factor enlargement is taken back). Without, the
  // monitor's part is taken as monitorPartOfDesktop() says (outputs of different scales in
  // one picture).
  explicit PortalScreenSource(int timeoutMs = kDefaultTimeoutMs, SizeRefusal refuse = {});
  ~PortalScreenSource() override;
  PortalScreenSource(const PortalScreenSource&) = delete;
  PortalScreenSource& operator=(const PortalScreenSource&) = delete;

  // Asks for the whole desktop and keeps the monitor's part of it.
  void grab(QScreen* monitor, Raster& out) override;
  // Asks the portal for its Screenshot interface's version: no session bus, no portal,
  // or a portal without Screenshot are each said here, before the strip moves.
  void checkReadable() const override;

  // Of the last successful grab, for the benchmarks: from the call to the Response; the
  // file's read and deletion; the decode; the primary's part converted into the raster.
  struct Timings {
    double answerMs = 0;
    double fileMs = 0;
    double decodeMs = 0;
    double convertMs = 0;
    std::string uri;
  };
  const Timings& lastTimings() const { return last_; }

 private:
  // Where the picture is decoded when it can be decoded in place: swapped with the capture
  // once the decode has succeeded (a failed decode leaves the last capture whole), and kept,
  // so that the next capture finds its memory ready.
  Raster spare_;
  int timeoutMs_;
  SizeRefusal refuse_;
  unsigned serial_ = 0;
  mutable bool portalSeen_ = false;
  std::unique_ptr<PortalListener> listener_;
  Timings last_;
};

// A monitor's part of a picture of the whole desktop, in the monitor's device pixels. A
// picture at a whole multiple of the monitor's scale there comes back to its own pixels
// where each became a square of equal ones; any other size is a resampled picture, and
// throws ScreenError saying so. A picture of one screen is that screen itself.
QImage monitorPartOfDesktop(const QImage& desktop, const QScreen* monitor);

// One pixel of each k x k square of an RGB32 picture whose squares are each of one colour;
// nothing when one is not (a filtered enlargement).
std::optional<QImage> everyKthPixel(const QImage& img, int k);

}  // namespace tess
