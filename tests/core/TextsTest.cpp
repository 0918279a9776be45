#include <gtest/gtest.h>

#include "core/Texts.h"
#include "core/ToolState.h"

namespace tess {
namespace {

TEST(Texts, ByteExact) {
  EXPECT_EQ(sizeText(38, 18), "Width = 38\r\nHeight = 18");
  EXPECT_EQ(sizeText(-5, 0), "Width = -5\r\nHeight = 0");
  EXPECT_EQ(sizeText(3840, -2160), "Width = 3840\r\nHeight = -2160");
  EXPECT_EQ(positionText(7, 4), "Left = 7 , Top = 4");
  EXPECT_EQ(positionText(-1, -20), "Left = -1 , Top = -20");
  EXPECT_EQ(spanText(5, 3), "Xr = 5 , Yr = 3");
  EXPECT_EQ(spanText(-2, 0), "Xr = -2 , Yr = 0");
  EXPECT_EQ(measureClipboardText(38, 18), "width: 38px;\r\nheight: 18px;\r\n");
  EXPECT_EQ(measureClipboardText(-1, -7), "width: -1px;\r\nheight: -7px;\r\n");
  EXPECT_EQ(measureClipboardText(0, 0), "width: 0px;\r\nheight: 0px;\r\n");
}

TEST(StoreObject, WritesUnchangedAndIgnoresOutOfRange) {
  ToolState s;
  // Crossed corners and values outside any screen are kept as given.
  StoreObject(s, 0, 50, 30, 10, -10, 0x123456);
  EXPECT_EQ(s.MyRectangle[0], (Type_Rectangle{50, 30, 10, -10, 0x123456}));
  StoreObject(s, 20, 1, 2, 3, 4, 5);
  EXPECT_EQ(s.MyRectangle[20], (Type_Rectangle{1, 2, 3, 4, 5}));

  const ToolState before = s;
  StoreObject(s, -1, 9, 9, 9, 9, 9);
  StoreObject(s, kSlotCount, 9, 9, 9, 9, 9);
  StoreObject(s, 1000, 9, 9, 9, 9, 9);
  EXPECT_EQ(s.MyRectangle, before.MyRectangle);
}

}  // namespace
}  // namespace tess
