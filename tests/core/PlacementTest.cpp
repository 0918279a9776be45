#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/Placement.h"

namespace tess {
namespace {

constexpr Extent kHandle{20, 20}, kSave{100, 25}, kInfo{98, 50};
constexpr Rect kArea{0, 32, 1920, 1080};  // a 1920x1080 screen under a 32-row toolbar

ToolState detected(int xmin, int ymin, int xmax, int ymax) {
  ToolState s;
  s.Tool2_XMin = xmin;
  s.Tool2_YMin = ymin;
  s.Tool2_XMax = xmax;
  s.Tool2_YMax = ymax;
  return s;
}

Rect at(TPoint p, Extent e) { return {p.X, p.Y, p.X + e.width, p.Y + e.height}; }

// Empty when every control lies inside the area and none covers another.
std::string problems(const ObjectControls& c) {
  const std::array<Rect, 4> r{at(c.topLeft, kHandle), at(c.bottomRight, kHandle), at(c.save, kSave),
                              at(c.info, kInfo)};
  const char* names[] = {"top-left handle", "bottom-right handle", "save", "info"};
  std::string out;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i].intersected(kArea) != r[i]) out += std::string(names[i]) + " outside; ";
    for (std::size_t j = i + 1; j < r.size(); ++j)
      if (!r[i].intersected(r[j]).empty()) out += std::string(names[i]) + " on " + names[j] + "; ";
  }
  return out;
}

// Objects with handles (more than 10 by 10), of many sizes, everywhere on the screen:
// flush with each edge, a few pixels off it, under the toolbar, the whole height.
TEST(Centred, TruncatesTowardZeroOnOddAndNarrowMonitors) {
  struct Case {
    int start, span, size, expected;
  };
  const Case cases[] = {
      {0, 1920, 1110, 405},       {0, 1366, 1110, 128}, {0, 1025, 1110, -42},  // not -43
      {0, 1024, 1110, -43},       {0, 1111, 1110, 0},   {0, 1109, 1110, 0},    // not -1
      {0, 800, 1110, -155},       {0, 1, 1110, -554},   {1920, 1025, 1110, 1878},
      {-1024, 1024, 1110, -1067}, {0, 1080, 429, 325},  // the settings dialog, down
  };
  for (const Case& c : cases)
    EXPECT_EQ(centred(c.start, c.span, c.size), c.expected)
        << c.start << "+" << c.span << " for " << c.size;
}

// The strip stays on its own monitor: centred where it fits, else from the monitor's left
// edge and no wider than the monitor (its first buttons are the ones that must stay usable).
TEST(StripSpan, CentredWhereItFitsElseFlushLeftAndNoWider) {
  struct Case {
    int start, span;
    Span expected;
  };
  const Case cases[] = {
      {0, 1920, {405, 1110}},       {1920, 1920, {2325, 1110}}, {-1920, 1920, {-1515, 1110}},
      {0, 1111, {0, 1110}},         {0, 1110, {0, 1110}},       {0, 1109, {0, 1109}},
      {0, 1024, {0, 1024}},         {0, 800, {0, 800}},         {1280, 800, {1280, 800}},
      {-1024, 1024, {-1024, 1024}}, {1920, 1024, {1920, 1024}},  // not over its left neighbour
      {0, 960, {0, 960}},  // 1920 device pixels at scale 2, in logical pixels
  };
  for (const Case& c : cases) {
    const Span s = stripSpan(c.start, c.span, 1110);
    EXPECT_EQ(s, c.expected) << c.start << "+" << c.span << ": " << s.start << "+" << s.size;
    EXPECT_GE(s.start, c.start);
    EXPECT_LE(s.start + s.size, c.start + c.span);
  }
}

TEST(ObjectControls, AlwaysOnTheScreenAndApart) {
  const int W = kArea.right, H = kArea.bottom;
  for (int w : {11, 15, 19, 40, 120, 400, W}) {
    for (int h : {11, 15, 19, 40, 120, 400, H - 40, H}) {
      for (int x : {0, 1, 5, 19, 20, 21, 300, W - w - 21, W - w - 20, W - w - 5, W - w}) {
        for (int y : {0, 10, 31, 32, 33, 51, 52, 300, H - h - 80, H - h - 30, H - h - 5, H - h}) {
          if (x < 0 || y < 0 || x + w > W || y + h > H) continue;
          const ObjectControls c =
              placeObjectControls(detected(x, y, x + w, y + h), kHandle, kSave, kInfo, kArea);
          const std::string p = problems(c);
          EXPECT_EQ(p, "") << "object " << x << "," << y << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST(ObjectControls, UsualPlacesWhereverTheyFit) {
  const ObjectControls c =
      placeObjectControls(detected(300, 200, 420, 280), kHandle, kSave, kInfo, kArea);
  EXPECT_EQ(c.topLeft, (TPoint{280, 180}));
  EXPECT_EQ(c.bottomRight, (TPoint{420, 280}));
  EXPECT_EQ(c.save, (TPoint{310, 310}));
  EXPECT_EQ(c.info, (TPoint{430, 310}));
}

TEST(ObjectControls, SmallObjectInTheCornerHandlesSideBySide) {
  // 15x15 in the bottom-right corner: the bottom-right handle is pushed to (1900, 1060),
  // onto the place of the other one; that one steps left.
  ObjectControls c =
      placeObjectControls(detected(1905, 1065, 1920, 1080), kHandle, kSave, kInfo, kArea);
  EXPECT_EQ(c.bottomRight, (TPoint{1900, 1060}));
  EXPECT_EQ(c.topLeft, (TPoint{1880, 1045}));
  // Under the toolbar at the left: the bottom-right one steps right.
  c = placeObjectControls(detected(0, 0, 15, 15), kHandle, kSave, kInfo, kArea);
  EXPECT_EQ(c.topLeft, (TPoint{0, 32}));
  EXPECT_EQ(c.bottomRight, (TPoint{20, 32}));
}

TEST(Readout, BesideTheCursorNeverOnIt) {
  const Extent panel{98, 50};
  for (TPoint cursor : {TPoint{0, 32}, TPoint{1919, 1079}, TPoint{1830, 500}, TPoint{900, 1020},
                        TPoint{1919, 32}, TPoint{0, 1079}}) {
    const Rect r = at(besideCursor(cursor, {20, 30}, panel, kArea), panel);
    EXPECT_EQ(r.intersected(kArea), r) << cursor.X << "," << cursor.Y;
    EXPECT_FALSE(r.contains(cursor.X, cursor.Y)) << cursor.X << "," << cursor.Y;
  }
  EXPECT_EQ(besideCursor({900, 500}, {20, 30}, panel, kArea), (TPoint{920, 530}));
  EXPECT_EQ(besideCursor({1900, 500}, {20, 30}, panel, kArea), (TPoint{1782, 530}));
}

}  // namespace
}  // namespace tess
