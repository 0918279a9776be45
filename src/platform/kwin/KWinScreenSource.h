#pragma once
// Reads the screen through KWin's own screenshot interface (org.kde.KWin.ScreenShot2 on the
// session bus, the one Spectacle uses): a monitor at its native resolution, one captured
// pixel per device pixel at any scale (1.25 and 1.5 too), and without the pointer.
//
// KWin answers only programs whose .desktop file asks for the interface
// (X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2), found by the executable's
// path; the program installs one for itself. Refused, this reader hands every later read to
// `fallback` (the screenshot portal), which any program may use.
//
// KWin writes the raw pixels into a pipe we pass along with the call, and answers with
// their size, stride and QImage format.

#include <memory>
#include <string>

#include "platform/ScreenSource.h"

namespace tess {

class KWinScreenSource : public ScreenSource {
 public:
  // Whether KWin runs on the session bus (a cheap question, asked once at start).
  static bool offered();

  explicit KWinScreenSource(std::unique_ptr<ScreenSource> fallback);
  ~KWinScreenSource() override;

  void grab(QScreen* monitor, Raster& out) override;
  void checkReadable() const override;

  // False once KWin has refused this program; the fallback reads from then on.
  bool granted() const { return !refused_; }

  // Of the last successful read through KWin, for the benchmarks: the call until its
  // answer with the pixels read; their conversion into the raster.
  struct Timings {
    double answerMs = 0;
    double convertMs = 0;
  };
  const Timings& lastTimings() const { return last_; }

 private:
  std::unique_ptr<ScreenSource> fallback_;
  bool refused_ = false;
  Timings last_;
};

}  // namespace tess
