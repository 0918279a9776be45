#pragma once
// The clipboard: plain text, and a picture.

#include <string>

#include "core/Raster.h"

namespace tess {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
  // A picture with its alpha (0x00000000 where transparent): offered as image/png and the
  // other picture types the platform knows.
  virtual void setImage(const Raster& picture) = 0;
};

// Qt's clipboard: the X11 selection owned by the program, the Windows clipboard.
class QtClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override;
  std::string text() const override;
  void setImage(const Raster& picture) override;
};

}  // namespace tess
