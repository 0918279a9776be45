#pragma once
// The texts the tools show and copy. Line breaks are CR LF.

#include <string>

namespace tess {

inline constexpr const char* kCrLf = "\r\n";

// LabelPosition: "Width = " w CR LF "Height = " h
inline std::string sizeText(long long w, long long h) {
  return "Width = " + std::to_string(w) + kCrLf + "Height = " + std::to_string(h);
}
// LabelColor: "Left = " x " , Top = " y
inline std::string positionText(long long x, long long y) {
  return "Left = " + std::to_string(x) + " , Top = " + std::to_string(y);
}
// LabelColor after a detection: "Xr = " a " , Yr = " b
inline std::string spanText(long long xr, long long yr) {
  return "Xr = " + std::to_string(xr) + " , Yr = " + std::to_string(yr);
}
// Clipboard: "width: " w "px;" CR LF "height: " h "px;" CR LF
inline std::string measureClipboardText(long long w, long long h) {
  return "width: " + std::to_string(w) + "px;" + kCrLf + "height: " + std::to_string(h) + "px;" +
         kCrLf;
}

}  // namespace tess
