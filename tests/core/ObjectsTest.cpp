#include <gtest/gtest.h>

#include "Pictures.h"
#include "core/Draw.h"
#include "core/Kernels.h"
#include "core/Objects.h"
#include "core/Scan.h"

namespace tess {
namespace {

using test::kBlack;
using test::kWhite;
using test::th;

constexpr Pixel kPen = rgb(255, 0, 0);

TEST(DrawObjects, MeasuringInsideAndOnAnOutline) {
  const Raster capture(100, 100, rgb(30, 120, 200));
  ToolState s;
  StoreObject(s, 3, 10, 10, 50, 30, 0);
  std::array<bool, kUsedSlotCount> checked{};
  checked[3] = true;
  MarkedPicture ov;
  ov.load(capture);
  DrawObjects(ov, capture, s, checked, kPen);

  // Inside: the outline's columns 10 and 49, rows 10 and 29 stop the runs: 38 by 18.
  EXPECT_EQ(MeasureScan(ov.image(), 20, 20, 100, 100, th(0)), (Bounds{11, 11, 49, 29}));
  // On the top edge: columns 10..49 of row 10, 40 by 1.
  EXPECT_EQ(MeasureScan(ov.image(), 20, 10, 100, 100, th(0)), (Bounds{10, 10, 50, 11}));
  // Column 50 and row 30 are left out.
  EXPECT_EQ(ov.image().at(50, 10), capture.at(50, 10));
  EXPECT_EQ(ov.image().at(10, 30), capture.at(10, 30));
}

TEST(DrawObjects, RestoresFirstAndSkipsUncheckedAndUnwritten) {
  const Raster capture(100, 100, kWhite);
  ToolState s;
  StoreObject(s, 0, 10, 10, 50, 30, 0);
  StoreObject(s, 1, 60, 60, 20, 20, 0);  // crossed corners
  StoreObject(s, 9, 5, 5, 95, 95, 0);
  std::array<bool, kUsedSlotCount> checked{};
  checked[0] = checked[1] = checked[9] = true;
  checked[4] = true;  // slot 4 never written: (0,0)-(0,0)

  MarkedPicture ov;
  ov.load(capture);
  ov.line(0, 50, 100, 50, kBlack);  // stale mark from the previous move
  DrawObjects(ov, capture, s, checked, kPen);

  Raster expected = capture;
  drawRectOutline(expected, 10, 10, 50, 30, kPen);
  drawRectOutline(expected, 60, 60, 20, 20, kPen);
  drawRectOutline(expected, 5, 5, 95, 95, kPen);
  EXPECT_TRUE(ov.image() == expected);

  // The next move: a crosshair in another colour over the outlines, then the objects
  // again with one slot moved. Same picture as drawing from a clean capture.
  ov.line(0, 20, 100, 20, kBlack);
  ov.line(20, 0, 20, 100, kBlack);
  StoreObject(s, 0, 12, 10, 50, 31, 0);
  DrawObjects(ov, capture, s, checked, kPen);
  expected = capture;
  drawRectOutline(expected, 12, 10, 50, 31, kPen);
  drawRectOutline(expected, 60, 60, 20, 20, kPen);
  drawRectOutline(expected, 5, 5, 95, 95, kPen);
  EXPECT_TRUE(ov.image() == expected);

  checked[9] = false;
  DrawObjects(ov, capture, s, checked, kPen);
  EXPECT_EQ(ov.image().at(5, 5), kWhite);
  EXPECT_EQ(ov.image().at(20, 20), kPen);
  // No slot checked: the capture again.
  DrawObjects(ov, capture, s, {}, kPen);
  EXPECT_TRUE(ov.image() == capture);
}

TEST(Detection, WhatIsAnObjectAndWhatGetsHandles) {
  struct Case {
    int width, height;
    bool object, handles;
  };
  const Case cases[] = {
      {11, 11, true, true},     {11, 10, true, false}, {10, 11, true, false},
      {10, 10, true, false},    {0, 5, true, false},   {5, 0, true, false},
      {0, 0, false, false},     {-1, 5, false, false}, {12, -3, false, false},
      {1920, 1080, true, true},
  };
  for (const Case& c : cases) {
    const DetectionOutcome o = judgeDetection(c.width, c.height);
    EXPECT_EQ(o.object, c.object) << c.width << "x" << c.height;
    EXPECT_EQ(o.handles, c.handles) << c.width << "x" << c.height;
  }
}

TEST(Detection, BlocksAtTheHandleThreshold) {
  // Black blocks on white, dragged around with room to spare: the detected box is the
  // block, and 11 x 11 is the smallest that gets handles.
  struct Case {
    int w, h;
    bool handles;
  };
  for (const Case c : {Case{11, 11, true}, Case{11, 10, false}, Case{10, 11, false}}) {
    Raster pic(40, 40, kWhite);
    pic.fill({10, 12, 10 + c.w, 12 + c.h}, kBlack);
    const Bounds b = DetectObjectBounds(pic, 0, 0, 39, 39, th(0));
    ASSERT_EQ(b, (Bounds{10, 12, 10 + c.w, 12 + c.h}));
    const DetectionOutcome o = judgeDetection(b.XMax - b.XMin, b.YMax - b.YMin);
    EXPECT_TRUE(o.object);
    EXPECT_EQ(o.handles, c.handles) << c.w << "x" << c.h;
  }
}

TEST(Handles, Positions) {
  ToolState s;
  s.Tool2_XMin = 100;
  s.Tool2_YMin = 50;
  s.Tool2_XMax = 300;
  s.Tool2_YMax = 250;
  EXPECT_EQ(handlePosition(s, Handle::TopLeft), (TPoint{80, 30}));
  EXPECT_EQ(handlePosition(s, Handle::BottomRight), (TPoint{300, 250}));
}

TEST(Handles, DragBottomRight) {
  ToolState s;
  s.Tool2_XMin = 100;
  s.Tool2_YMin = 50;
  s.Tool2_XMax = 300;
  s.Tool2_YMax = 250;
  TPoint handle = handlePosition(s, Handle::BottomRight);
  s.OldPos = {305, 255};  // grabbed a little inside the handle
  EXPECT_TRUE(applyHandleMove(s, Handle::BottomRight, handle, {320, 260}, false));
  EXPECT_EQ(handle, (TPoint{315, 255}));
  EXPECT_EQ(s.OldPos, (TPoint{320, 260}));
  EXPECT_EQ(s.Tool2_XMax, 315);
  EXPECT_EQ(s.Tool2_YMax, 255);
  EXPECT_EQ(s.Tool2_XMin, 100);
  EXPECT_EQ(s.Tool2_YMin, 50);
}

TEST(Handles, ShiftHeldThenReleasedJumpsByTheWholeTravel) {
  ToolState s;
  s.Tool2_XMin = 100;
  s.Tool2_YMin = 50;
  s.Tool2_XMax = 300;
  s.Tool2_YMax = 250;
  TPoint handle = handlePosition(s, Handle::TopLeft);
  s.OldPos = {90, 40};
  const ToolState before = s;
  EXPECT_FALSE(applyHandleMove(s, Handle::TopLeft, handle, {95, 45}, true));
  EXPECT_FALSE(applyHandleMove(s, Handle::TopLeft, handle, {120, 70}, true));
  EXPECT_EQ(handle, (TPoint{80, 30}));
  EXPECT_EQ(s.OldPos, before.OldPos);
  EXPECT_EQ(s.Tool2_XMin, 100);
  EXPECT_EQ(s.Tool2_YMin, 50);
  // Released: all 40 by 35 of travel at once.
  EXPECT_TRUE(applyHandleMove(s, Handle::TopLeft, handle, {130, 75}, false));
  EXPECT_EQ(handle, (TPoint{120, 65}));
  EXPECT_EQ(s.Tool2_XMin, 140);
  EXPECT_EQ(s.Tool2_YMin, 85);
  EXPECT_EQ(s.OldPos, (TPoint{130, 75}));
}

TEST(Handles, TopLeftPastBottomRightStaysUnordered) {
  ToolState s;
  s.Tool2_XMin = 100;
  s.Tool2_YMin = 50;
  s.Tool2_XMax = 300;
  s.Tool2_YMax = 250;
  TPoint handle = handlePosition(s, Handle::TopLeft);
  s.OldPos = {80, 30};
  EXPECT_TRUE(applyHandleMove(s, Handle::TopLeft, handle, {400, 330}, false));
  EXPECT_EQ(s.Tool2_XMin, 420);
  EXPECT_EQ(s.Tool2_YMin, 350);
  EXPECT_EQ(s.Tool2_XMax, 300);
  EXPECT_EQ(s.Tool2_YMax, 250);
  // The outline of the unordered rectangle is the ordered one.
  Raster a(500, 400, kWhite), b(500, 400, kWhite);
  drawRectOutline(a, s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax, kPen);
  drawRectOutline(b, 300, 250, 420, 350, kPen);
  EXPECT_TRUE(a == b);
}

TEST(CutOut, TheDetectedBlock) {
  Raster capture = test::blockPicture();
  capture.set(9, 5, rgb(1, 2, 3));
  const Bounds b = DetectObjectBounds(capture, 0, 0, 19, 19, th(0));
  const Raster cut = cutOut(capture, {b.XMin, b.YMin, b.XMax, b.YMax, 0});
  ASSERT_EQ(cut.width(), 5);
  ASSERT_EQ(cut.height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(cut.at(x, y), capture.at(7 + x, 4 + y));
  }
  EXPECT_EQ(cut.at(2, 1), rgb(1, 2, 3));
  EXPECT_FALSE(hasTransparency(cut));
}

TEST(CutOut, OrderedClippedAndOpaque) {
  Raster capture = test::coordinatePicture(30, 20);
  capture.set(28, 18, 0x00000000u);  // transparent black in the source
  capture.set(27, 18, 0x12345678u);
  const Raster cut = cutOut(capture, {40, 25, 25, 15, 0});  // crossed and past the edge
  ASSERT_EQ(cut.width(), 5);
  ASSERT_EQ(cut.height(), 5);
  EXPECT_EQ(cut.at(0, 0), capture.at(25, 15));
  EXPECT_EQ(cut.at(3, 3), kBlack);  // stays black, made opaque
  EXPECT_EQ(cut.at(2, 3), 0xff345678u);
  EXPECT_FALSE(hasTransparency(cut));

  EXPECT_TRUE(cutOut(capture, {40, 0, 50, 10, 0}).isEmpty());
  EXPECT_TRUE(cutOut(capture, {5, 5, 5, 10, 0}).isEmpty());
  EXPECT_TRUE(cutOut(capture, {-10, -10, 0, 0, 0}).isEmpty());
  EXPECT_TRUE(cutOut(Raster(), {0, 0, 5, 5, 0}).isEmpty());
}

TEST(MakeTransparent, ThresholdsZeroClearsExactlyTheBackground) {
  // A black ring on white with a white hole inside and a near-white pixel.
  Raster img(37, 9, kWhite);  // odd width: the tail after the 4-pixel blocks
  img.fill({5, 1, 30, 8}, kBlack);
  img.fill({10, 3, 20, 6}, kWhite);
  img.set(12, 4, rgb(255, 255, 254));
  img.set(13, 4, 0x00ffffffu);  // white with alpha 0 still counts as the background
  const std::size_t cleared = makeTransparent(img, graphicsColor(255, 255, 255), th(0));
  EXPECT_EQ(cleared, std::size_t{37 * 9 - 25 * 7 + 30 - 1});
  EXPECT_EQ(img.at(0, 0), 0x00000000u);
  EXPECT_EQ(img.at(11, 4), 0x00000000u);  // the hole
  EXPECT_EQ(img.at(13, 4), 0x00000000u);
  EXPECT_EQ(img.at(12, 4), rgb(255, 255, 254));
  EXPECT_EQ(img.at(5, 1), kBlack);  // black stays opaque black
  EXPECT_TRUE(hasTransparency(img));
}

TEST(MakeTransparent, Thresholds255ClearEverything) {
  Raster img = test::coordinatePicture(23, 7);
  EXPECT_EQ(makeTransparent(img, graphicsColor(0, 0, 0), th(255)), std::size_t{23 * 7});
  EXPECT_TRUE(img == Raster(23, 7, 0x00000000u));
}

TEST(MakeTransparent, PerChannelThresholds) {
  Raster img(9, 1, kWhite);
  img.set(1, 0, rgb(245, 255, 255));  // red -10
  img.set(2, 0, rgb(244, 255, 255));  // red -11
  img.set(3, 0, rgb(255, 250, 255));  // green -5
  img.set(4, 0, rgb(255, 249, 255));  // green -6
  img.set(5, 0, rgb(255, 255, 254));  // blue -1
  img.set(6, 0, rgb(255, 255, 253));  // blue -2
  EXPECT_EQ(makeTransparent(img, graphicsColor(255, 255, 255), th(10, 5, 1)), std::size_t{6});
  EXPECT_EQ(img.at(2, 0), rgb(244, 255, 255));
  EXPECT_EQ(img.at(4, 0), rgb(255, 249, 255));
  EXPECT_EQ(img.at(6, 0), rgb(255, 255, 253));
  EXPECT_EQ(img.at(1, 0) | img.at(3, 0) | img.at(5, 0), 0u);
}

}  // namespace
}  // namespace tess
