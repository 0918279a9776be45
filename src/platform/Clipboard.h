#pragma once
// The clipboard's plain text.

#include <string>

namespace tess {

void setClipboardText(const std::string& text);
std::string clipboardText();

}  // namespace tess
