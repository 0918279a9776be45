#include "core/Color.h"

namespace tess {

std::string colorText(TGraphicsColor c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "#";
  for (std::uint8_t v : {redOf(c), greenOf(c), blueOf(c)}) {
    s += kHex[v >> 4];
    s += kHex[v & 0xf];
  }
  return s;
}

}  // namespace tess
