#pragma once
// The clipboard's plain text.

#include <string>

namespace tess {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
};

// Qt's clipboard: the X11 selection owned by the program, the Windows clipboard.
class QtClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override;
  std::string text() const override;
};

}  // namespace tess
