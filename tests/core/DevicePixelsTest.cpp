// The overlay's logical-to-device arithmetic at the scales desktops use: 1, 1.25, 1.5, 2.
#include <gtest/gtest.h>

#include <array>

#include "core/DevicePixels.h"

namespace tess {
namespace {

TEST(DevicePixels, ScaleIsThePicturesOwnOnlyWhereQtRoundedAFractionalOneUp) {
  struct Case {
    const char* name;
    double dpr;
    Extent picture, screen;
    bool wayland;
    double want;
  };
  const Case cases[] = {
      {"unscaled", 1, {1920, 1080}, {1920, 1080}, true, 1},
      {"1.5 rounded up to 2", 2, {2880, 1620}, {1920, 1080}, true, 1.5},
      {"1.25 rounded up to 2", 2, {2400, 1350}, {1920, 1080}, true, 1.25},
      {"a true 2", 2, {3840, 2160}, {1920, 1080}, true, 2},
      {"1.5 elsewhere than Wayland", 2, {2880, 1620}, {1920, 1080}, false, 2},
      {"X11's own 1.25", 1.25, {2400, 1350}, {1920, 1080}, false, 1.25},
      {"a whole step below: some other picture", 2, {1920, 1080}, {1920, 1080}, true, 2},
      {"across and down disagree", 2, {2880, 1080}, {1920, 1080}, true, 2},
      {"no picture yet", 2, {0, 0}, {1920, 1080}, true, 2},
      {"no screen", 2, {2880, 1620}, {0, 0}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(overlayScale(c.dpr, c.picture, c.screen, c.wayland), c.want);
  }
}

TEST(DevicePixels, ADeviceRectangleIsRepaintedThroughWholeLogicalPixels) {
  struct Case {
    double s;
    Rect device, want;
  };
  const Case cases[] = {
      {1, {3, 4, 7, 9}, {3, 4, 7, 9}},
      {1.25, {5, 5, 6, 6}, {4, 4, 5, 5}},  // device 5 is logical 4..4.8
      {1.25, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {1.5, {3, 3, 7, 7}, {2, 2, 5, 5}},  // odd corners widen outward
      {1.5, {0, 0, 2880, 1620}, {0, 0, 1920, 1080}},
      {2, {3, 5, 8, 9}, {1, 2, 4, 5}},
      {2, {3839, 2159, 3840, 2160}, {1919, 1079, 1920, 1080}},  // the last pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.s << " from " << c.device.left);
    const Rect r = logicalCover(c.device, c.s);
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
              (std::array{c.want.left, c.want.top, c.want.right, c.want.bottom}));
  }
}

TEST(DevicePixels, ALogicalPointFallsInTheDevicePixelItShows) {
  struct Case {
    double s;
    PointF p;
    TPoint want;
  };
  const Case cases[] = {
      {1, {10, 20}, {10, 20}},
      {1, {10.5, 0.99}, {10, 0}},
      {1.25, {3, 4}, {3, 5}},
      {1.25, {0, 1535.2}, {0, 1919}},  // the bottom row of a 1920-row screen
      {1.5, {1, 2}, {1, 3}},
      {1.5, {0, 0}, {0, 0}},
      // Wayland's 1/256 steps at 1.5: 667 + 85/256 is device 1000.998, the left edge of
      // 1001 short by the step's rounding; one step less is still 1000.
      {1.5, {667 + 85 / 256.0, 667 + 84 / 256.0}, {1001, 1000}},
      {2, {378.5, 379}, {757, 758}},
      {2, {378.5 - 1 / 256.0, 1919.5}, {756, 3839}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.s << " at " << c.p.x << "," << c.p.y);
    EXPECT_EQ(devicePixel(c.p, c.s), c.want);
  }
}

TEST(DevicePixels, TheOverlaysOriginScalesOnlyTheDistanceFromItsScreensCorner) {
  struct Case {
    double s;
    TPoint screen, widget, want;
  };
  const Case cases[] = {
      {1.5, {0, 0}, {0, 0}, {0, 0}},
      {2, {3840, 0}, {3840, 0}, {3840, 0}},  // a second screen starts at its device corner
      {1.5, {3840, 0}, {3850, 4}, {3855, 6}},
      {1.5, {0, 0}, {1, 3}, {2, 5}},  // 1.5 and 4.5: half a pixel rounds away from zero
      {1.5, {0, 0}, {-3, -1}, {-5, -2}},
      {1.25, {0, 0}, {2, 4}, {3, 5}},
      {1, {100, 50}, {107, 53}, {107, 53}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.s << " widget " << c.widget.X);
    EXPECT_EQ(deviceOrigin(c.screen, c.widget, c.s), c.want);
  }
}

TEST(DevicePixels, TheSystemsPointerWinsWithinOneLogicalPixelOfTheEvent) {
  struct Case {
    double s;
    TPoint event, pointer, want;
  };
  const Case cases[] = {
      {1, {300, 200}, {301, 199}, {301, 199}},
      {1, {300, 200}, {302, 200}, {300, 200}},  // two away at scale 1: another moment's
      {1.25, {300, 200}, {302, 198}, {302, 198}},
      {1.5, {301, 200}, {302, 199}, {302, 199}},
      {1.5, {301, 200}, {304, 200}, {301, 200}},
      {1.5, {301, 200}, {301, 203}, {301, 200}},  // close across, too far down
      {2, {758, 20}, {757, 21}, {757, 21}},
      {2, {758, 20}, {761, 20}, {758, 20}},
      {1.5, {0, 0}, {-1, 0}, {-1, 0}},  // the edge: a held handle's pointer off the overlay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "scale " << c.s << " pointer " << c.pointer.X << "," << c.pointer.Y);
    EXPECT_EQ(reconcilePointer(c.event, c.pointer, c.s), c.want);
  }
}

TEST(DevicePixels, TheWindowsExactEventWinsWhenItIsTheSameEvent) {
  struct Case {
    double s;
    PointF widget, exact;
    TPoint want;
  };
  const Case cases[] = {
      {2, {379, 10}, {378.5, 10}, {757, 20}},  // Qt 6.4 rounded 378.5 to 379
      {2, {379, 10}, {380, 9}, {760, 18}},     // a whole logical pixel off: still this one
      {2, {379, 10}, {381, 10}, {758, 20}},    // farther: another event's, the widget's stands
      {1.5, {667, 5}, {667 + 85 / 256.0, 5}, {1001, 7}},
      {1.25, {3, 4}, {3.2, 4.6}, {4, 5}},
      {1, {5, 6}, {5, 8}, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "scale " << c.s << " exact " << c.exact.x << "," << c.exact.y);
    EXPECT_EQ(reconcileWindowEvent(c.widget, c.exact, c.s), c.want);
  }
}

}  // namespace
}  // namespace tess
