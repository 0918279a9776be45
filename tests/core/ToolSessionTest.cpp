// The tools as the window drives them: events in device pixels in, what to show out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Pictures.h"
#include "core/Texts.h"
#include "core/ToolSession.h"

namespace tess {
namespace {

using test::grey;
using test::kBlack;
using test::kWhite;
using test::th;

constexpr Pixel kBlue = rgb(0, 0, 255);
const ToolSettings kSettings{th(0), 16711680};  // exact colours, blue lines

// 40 by 30 white with a black 12 by 12 block at (10, 8); small controls and no toolbar,
// so that every place on it can be worked out by hand.
Raster blockScreen() {
  Raster pic(40, 30, kWhite);
  pic.fill({10, 8, 22, 20}, kBlack);
  return pic;
}

ToolSession captured(const Raster& pic, std::uint8_t tool) {
  ToolSession s;
  s.setControlSizes({{2, 2}, {4, 2}, {5, 3}, 0});
  s.capture() = pic;
  s.beginCapture(kSettings);
  s.endCapture(kSettings);
  s.chooseTool(tool);
  return s;
}

// Drags the detection rectangle from `from` to `to`; returns the release's answer.
ToolChanges detect(ToolSession& s, TPoint from, TPoint to) {
  s.press(from);
  s.move(to, kSettings);
  return s.release(to, false, kSettings);
}

TEST(ToolSession, CaptureStartsMeasureAndLoadsTheOverlay) {
  ToolSession s;
  s.capture() = blockScreen();
  const ToolChanges before = s.beginCapture(kSettings);
  EXPECT_EQ(s.state().MyTool, kToolMeasure);
  EXPECT_EQ(before.infoShown, false);
  EXPECT_EQ(before.saveShown, false);
  EXPECT_EQ(before.multiPanelShown, false);
  EXPECT_EQ(before.handleColor, std::optional<TGraphicsColor>(16711680));
  EXPECT_TRUE(s.endCapture(kSettings).repaintAll);
  EXPECT_TRUE(s.state().MyIsLoad);
  EXPECT_TRUE(s.overlay() == s.capture());
}

TEST(ToolSession, NothingMovesBeforeACapture) {
  ToolSession s;
  s.chooseTool(kToolMeasure);
  const ToolChanges v = s.move({3, 3}, kSettings);
  EXPECT_FALSE(v.panelText || v.infoShown || !v.dirty.empty());
  EXPECT_EQ(s.state().MyMeasure, Type_Measure{});
}

TEST(ToolSession, MeasureMoves) {
  struct Case {
    TPoint at;
    Type_Measure measure;
    const char* text;
  };
  const Case cases[] = {
      {{15, 12}, {12, 12, 10, 8, 22, 20}, "Width = 12\r\nHeight = 12"},  // inside the block
      {{3, 25}, {40, 30, 0, 0, 40, 30}, "Width = 40\r\nHeight = 30"},    // white to the edges
      {{21, 19}, {12, 12, 10, 8, 22, 20}, "Width = 12\r\nHeight = 12"},  // its last pixel
      {{50, 12}, {0, 0, 50, 12, 50, 12}, "Width = 0\r\nHeight = 0"},     // off the capture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.X << "," << c.at.Y);
    ToolSession s = captured(blockScreen(), kToolMeasure);
    s.move({30, 3}, kSettings);  // an earlier crosshair, wiped by the next move
    const ToolChanges v = s.move(c.at, kSettings);
    EXPECT_EQ(s.state().MyMeasure, c.measure);
    EXPECT_EQ(v.panelText, std::optional<std::string>(c.text));
    EXPECT_EQ(v.infoShown, true);
    EXPECT_FALSE(v.dirty.empty());
    // The crosshair covers exactly the counted pixels; nothing else differs.
    const Type_Measure& m = c.measure;
    Raster want = s.capture();
    for (int x = m.XMin; x < m.XMax; ++x) want.set(x, c.at.Y, kBlue);
    for (int y = m.YMin; y < m.YMax; ++y) want.set(c.at.X, y, kBlue);
    EXPECT_TRUE(s.overlay() == want);
  }
}

TEST(ToolSession, MeasurePressCopiesTheLastMeasurementAndPicksFromTheCapture) {
  ToolSession s = captured(blockScreen(), kToolMeasure);
  ToolChanges v = s.press({2, 2});  // before any move: zero
  EXPECT_EQ(v.clipboard, std::optional<std::string>("width: 0px;\r\nheight: 0px;\r\n"));
  EXPECT_EQ(v.picked, std::optional<TGraphicsColor>(0xffffff));
  s.release({2, 2}, false, kSettings);
  s.move({15, 12}, kSettings);
  v = s.press({15, 12});  // on the crosshair: the colour is the capture's, not the mark's
  EXPECT_EQ(v.clipboard, std::optional<std::string>("width: 12px;\r\nheight: 12px;\r\n"));
  EXPECT_EQ(v.picked, std::optional<TGraphicsColor>(0));
  EXPECT_EQ(v.statusText, std::optional<std::string>("Left = 15 , Top = 12"));
  EXPECT_EQ(v.infoShown, false);
  EXPECT_EQ(v.handlesShown, false);
  EXPECT_TRUE(s.state().MyIsTool2);
  s.release({16, 14}, false, kSettings);
  EXPECT_EQ(s.state().Tool2_XMax, 16);
  EXPECT_FALSE(s.state().MyIsTool2);
}

TEST(ToolSession, DetectDragShowsItsSpanAndOutline) {
  ToolSession s = captured(blockScreen(), kToolDetect);
  s.press({8, 5});
  const ToolChanges v = s.move({3, 24}, kSettings);
  EXPECT_EQ(v.panelText, std::optional<std::string>("Width = 6\r\nHeight = 20"));
  EXPECT_EQ(v.infoShown, true);
  // From the smaller corner, the larger column and row left out.
  EXPECT_EQ(s.overlay().at(3, 5), kBlue);
  EXPECT_EQ(s.overlay().at(7, 23), kBlue);
  EXPECT_EQ(s.overlay().at(8, 10), kWhite);
  EXPECT_EQ(s.overlay().at(5, 24), kWhite);
}

TEST(ToolSession, DetectStoresTintsAndCopies) {
  struct Case {
    int slot;
    TPoint from, to;
  };
  // Either direction, into the chosen slot.
  for (const Case& c : {Case{0, {5, 5}, {25, 24}}, Case{2, {25, 24}, {5, 5}}}) {
    ToolSession s = captured(blockScreen(), kToolDetect);
    s.chooseSlot(c.slot);
    const ToolChanges v = detect(s, c.from, c.to);
    EXPECT_EQ(s.state().MyRectangle[static_cast<std::size_t>(c.slot)],
              (Type_Rectangle{10, 8, 22, 20, 0xffffff}));
    EXPECT_EQ(s.state().MyMeasure, (Type_Measure{12, 12, 10, 8, 22, 20}));
    EXPECT_EQ(v.clipboard, std::optional<std::string>("width: 12px;\r\nheight: 12px;\r\n"));
    EXPECT_EQ(v.statusText, std::optional<std::string>("Xr = 21 , Yr = 20"));
    EXPECT_EQ(v.panelText, std::optional<std::string>("Width = 12\r\nHeight = 12"));
    EXPECT_EQ(v.saveSlot, std::optional<int>(c.slot));
    EXPECT_EQ(v.saveShown, true);
    EXPECT_EQ(v.handlesShown, true);                          // more than 10 by 10
    EXPECT_EQ(v.topLeftAt, (std::optional<TPoint>({0, 0})));  // (-10, -12) kept inside
    EXPECT_EQ(v.bottomRightAt, (std::optional<TPoint>({22, 20})));
    // The box tinted blue at half opacity from the capture; the drag outline gone.
    EXPECT_EQ(s.overlay().at(10, 8), rgb(0, 0, 128));
    EXPECT_EQ(s.overlay().at(21, 19), rgb(0, 0, 128));
    EXPECT_EQ(s.overlay().at(22, 19), kWhite);
    EXPECT_EQ(s.overlay().at(5, 5), kWhite);
  }
}

TEST(ToolSession, ASmallObjectHasNoHandles) {
  Raster pic(40, 30, kWhite);
  pic.fill({10, 8, 15, 11}, kBlack);  // 5 by 3
  ToolSession s = captured(pic, kToolDetect);
  const ToolChanges v = detect(s, {5, 5}, {20, 20});
  EXPECT_EQ(s.state().MyRectangle[0], (Type_Rectangle{10, 8, 15, 11, 0xffffff}));
  EXPECT_FALSE(v.handlesShown);
  EXPECT_EQ(v.saveShown, true);
}

TEST(ToolSession, EmptyOrCrossedDetectionsAreNoObject) {
  // Corners similar to each other with the differing rows in the wrong order: the search's
  // top bound comes out below its bottom bound.
  Raster crossed(21, 21, grey(10));
  crossed.set(0, 0, grey(5));
  crossed.set(20, 20, grey(15));
  for (int y = 0; y <= 4; ++y) crossed.set(10, y, grey(20));
  for (int y = 7; y <= 20; ++y) crossed.set(5, y, grey(0));
  struct Case {
    const char* name;
    Raster pic;
    TPoint from, to;
  };
  const Case cases[] = {
      {"click without moving", blockScreen(), {3, 3}, {3, 3}},
      {"crossed bounds", crossed, {0, 0}, {20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s = captured(c.pic, kToolDetect);
    const ToolChanges v = [&] {
      s.press(c.from);
      s.move(c.to, kSettings);
      return s.release(c.to, false, {th(10), 16711680});
    }();
    EXPECT_EQ(s.state().MyRectangle, ToolState{}.MyRectangle);
    EXPECT_EQ(s.state().MyMeasure, Type_Measure{});
    EXPECT_FALSE(v.clipboard);
    EXPECT_FALSE(v.saveShown == true || v.handlesShown == true || v.infoShown == true);
    EXPECT_EQ(v.panelText, std::optional<std::string>("Width = 0\r\nHeight = 0"));
    EXPECT_TRUE(s.overlay() == s.capture());
  }
}

TEST(ToolSession, ColorPickReadsTheOverlay) {
  Raster pic = blockScreen();
  pic.set(30, 20, rgb(0x1A, 0x2B, 0x3C));
  ToolSession s = captured(pic, kToolMeasure);
  s.move({15, 25}, kSettings);  // a crosshair through (12, 25)
  s.chooseTool(kToolColorPick);
  ToolChanges v = s.move({30, 20}, kSettings);
  EXPECT_EQ(v.panelText, std::optional<std::string>("#1A2B3C"));
  EXPECT_EQ(v.readout, std::optional<TGraphicsColor>(toGraphicsColor(rgb(0x1A, 0x2B, 0x3C))));
  EXPECT_EQ(v.readoutSwatchShown, true);
  EXPECT_EQ(v.statusText, std::optional<std::string>("Left = 30 , Top = 20"));
  EXPECT_FALSE(v.picked);  // a move does not pick
  EXPECT_TRUE(v.dirty.empty());
  v = s.press({12, 25});  // on the crosshair: the mark's colour
  EXPECT_EQ(v.clipboard, std::optional<std::string>("#0000FF"));
  s.release({12, 25}, false, kSettings);  // the release redraws the capture
  EXPECT_EQ(s.press({12, 25}).clipboard, std::optional<std::string>("#FFFFFF"));
}

TEST(ToolSession, ShiftReleaseMagnifiesAndAPlainOneWipes) {
  Raster pic = test::coordinatePicture(260, 220);
  ToolSession s = captured(pic, kToolColorPick);
  s.press({120, 110});
  s.release({120, 110}, true, kSettings);
  // Source (110 + i, 100 + j) fills the 10 by 10 block at (20 + 10 i, 10 + 10 j).
  for (auto [i, j] : {std::pair{0, 0}, {19, 19}, {7, 3}})
    for (auto [dx, dy] : {std::pair{0, 0}, {9, 9}})
      EXPECT_EQ(s.overlay().at(20 + 10 * i + dx, 10 + 10 * j + dy), pic.at(110 + i, 100 + j));
  EXPECT_EQ(s.overlay().at(19, 10), pic.at(19, 10));
  s.press({120, 110});
  s.release({120, 110}, false, kSettings);
  EXPECT_TRUE(s.overlay() == s.capture());
}

// A handle drag of (dx, dy) device pixels moves its corner by exactly (dx, dy), from
// wherever the pointer took it, odd travels included.
TEST(ToolSession, HandleDragsMoveTheCornerByTheTravel) {
  struct Case {
    Handle h;
    TPoint grab;
    std::vector<TPoint> travel;  // pointer positions relative to the grab, in order
    Type_Rectangle box;
  };
  const Case cases[] = {
      {Handle::BottomRight, {23, 21}, {{5, 3}}, {10, 8, 27, 23}},
      {Handle::BottomRight, {23, 21}, {{3, 1}}, {10, 8, 25, 21}},
      {Handle::BottomRight, {23, 21}, {{1, 1}}, {10, 8, 23, 21}},
      {Handle::BottomRight, {23, 21}, {{2, 1}, {5, 3}}, {10, 8, 27, 23}},
      {Handle::BottomRight, {23, 21}, {{-7, -5}}, {10, 8, 15, 15}},
      {Handle::TopLeft, {1, 1}, {{1, 1}}, {11, 9, 22, 20}},
      {Handle::TopLeft, {1, 1}, {{-3, 5}}, {7, 13, 22, 20}},
      // Past the other corner: stored as dragged, unordered.
      {Handle::TopLeft, {1, 1}, {{17, 15}}, {27, 23, 22, 20}},
  };
  for (const Case& c : cases) {
    ToolSession s = captured(blockScreen(), kToolDetect);
    detect(s, {5, 5}, {25, 24});
    s.handleDown(c.h, c.grab);
    EXPECT_TRUE(s.dragging());
    ToolChanges v;
    for (TPoint t : c.travel)
      v = s.handleMove(c.h, {c.grab.X + t.X, c.grab.Y + t.Y}, false, kSettings);
    const Type_Rectangle& b = c.box;
    const ToolState& st = s.state();
    EXPECT_EQ((std::array{st.Tool2_XMin, st.Tool2_YMin, st.Tool2_XMax, st.Tool2_YMax}),
              (std::array{b.XMin, b.YMin, b.XMax, b.YMax}));
    EXPECT_EQ(v.panelText, std::optional<std::string>(
                               sizeText(std::abs(b.XMax - b.XMin), std::abs(b.YMax - b.YMin))));
    EXPECT_EQ(v.dragCursor, true);
    EXPECT_EQ(s.state().MyRectangle[0], (Type_Rectangle{10, 8, 22, 20, 0xffffff}));
    const ToolChanges up = s.handleUp(kSettings);
    EXPECT_FALSE(s.dragging());
    EXPECT_EQ(up.dragCursor, false);
    // Stored with the background the detection sampled; the detection's numbers stay.
    EXPECT_EQ(s.state().MyRectangle[0], (Type_Rectangle{b.XMin, b.YMin, b.XMax, b.YMax, 0xffffff}));
    EXPECT_EQ(s.state().MyMeasure, (Type_Measure{12, 12, 10, 8, 22, 20}));
  }
}

TEST(ToolSession, ShiftHoldsTheHandleAndTheNextMoveCarriesTheWholeTravel) {
  ToolSession s = captured(blockScreen(), kToolDetect);
  detect(s, {5, 5}, {25, 24});
  s.handleDown(Handle::BottomRight, {23, 21});
  s.handleMove(Handle::BottomRight, {25, 22}, false, kSettings);
  const ToolChanges held = s.handleMove(Handle::BottomRight, {30, 26}, true, kSettings);
  EXPECT_EQ(s.state().Tool2_XMax, 24);
  EXPECT_FALSE(held.panelText || held.dragCursor);
  s.handleMove(Handle::BottomRight, {31, 27}, false, kSettings);
  EXPECT_EQ((std::pair{s.state().Tool2_XMax, s.state().Tool2_YMax}), (std::pair{30, 26}));
  // The live outline follows the corners; the release tints the new box.
  EXPECT_EQ(s.overlay().at(29, 15), kBlue);
  s.handleUp(kSettings);
  EXPECT_EQ(s.overlay().at(29, 25), rgb(127, 127, 255));
  EXPECT_EQ(s.overlay().at(30, 25), kWhite);
}

TEST(ToolSession, AHandleMovesOnlyWhilePressed) {
  ToolSession s = captured(blockScreen(), kToolDetect);
  detect(s, {5, 5}, {25, 24});
  EXPECT_FALSE(s.handleMove(Handle::BottomRight, {30, 26}, false, kSettings).dragCursor);
  s.handleUp(kSettings);  // a release without a press stores nothing new
  EXPECT_EQ(s.state().MyRectangle[0], (Type_Rectangle{10, 8, 22, 20, 0xffffff}));
  // A tool button lets go of a drag: the next move does nothing.
  s.handleDown(Handle::BottomRight, {23, 21});
  s.chooseTool(kToolDetect);
  s.handleMove(Handle::BottomRight, {30, 26}, false, kSettings);
  EXPECT_EQ(s.state().Tool2_XMax, 22);
}

TEST(ToolSession, MultiMeasureStopsAtTheOutlines) {
  ToolSession s = captured(Raster(60, 40, grey(200)), kToolNone);
  s.multiObject(0);
  EXPECT_EQ(s.state().MyTool, kToolDetect);
  detect(s, {0, 0}, {0, 0});  // nothing found on a flat screen
  Raster pic(60, 40, grey(200));
  pic.fill({10, 10, 50, 30}, kBlack);
  s.capture() = pic;
  s.endCapture(kSettings);
  detect(s, {5, 5}, {55, 35});
  EXPECT_EQ(s.state().MyRectangle[0], (Type_Rectangle{10, 10, 50, 30, toGraphicsColor(grey(200))}));
  s.capture() = Raster(60, 40, grey(200));
  s.endCapture(kSettings);
  EXPECT_EQ(s.chooseOperation(1).handlesShown, false);
  EXPECT_EQ(s.state().MyTool, kToolMultiMeasure);
  std::array<bool, kUsedSlotCount> on{};
  on[0] = true;
  EXPECT_FALSE(s.setOutlined(on).dirty.empty());
  EXPECT_EQ(s.overlay().at(49, 29), kBlue);
  EXPECT_EQ(s.overlay().at(50, 30), grey(200));
  const ToolChanges inside = s.move({20, 20}, kSettings);
  EXPECT_EQ(inside.panelText, std::optional<std::string>("Width = 38\r\nHeight = 18"));
  EXPECT_EQ(s.move({20, 10}, kSettings).panelText,
            std::optional<std::string>("Width = 40\r\nHeight = 1"));
  EXPECT_EQ(s.state().MyMeasure, (Type_Measure{40, 20, 10, 10, 50, 30}));  // not measured
  EXPECT_EQ(s.hideMultiPanel().multiPanelShown, false);
}

TEST(ToolSession, SaveCutsTheSelectedSlotOutOfTheCapture) {
  Raster pic = blockScreen();
  pic.set(12, 9, rgb(1, 2, 3) & 0x00ffffffu);  // alpha 0 in the capture: saved opaque
  ToolSession s = captured(pic, kToolDetect);
  s.chooseSlot(4);
  detect(s, {5, 5}, {25, 24});
  ToolChanges v;
  const SaveRequest r = s.saveObject(v);
  EXPECT_EQ(v.saveShown, false);
  EXPECT_EQ(v.infoShown, false);
  EXPECT_EQ(v.swatch, std::optional<TGraphicsColor>(0xffffff));
  EXPECT_EQ(r.background, TGraphicsColor{0xffffff});
  ASSERT_EQ((std::pair{r.picture.width(), r.picture.height()}), (std::pair{12, 12}));
  EXPECT_EQ(r.picture.at(0, 0), kBlack);
  EXPECT_EQ(r.picture.at(2, 1), rgb(1, 2, 3));
  // Another slot, never written: nothing to save.
  s.chooseSlot(5);
  EXPECT_TRUE(s.saveObject(v).picture.isEmpty());
}

TEST(ToolSession, ATransparentSaveOrCopyClearsTheSampledBackground) {
  // The object with two holes: white (the background exactly) and a near white.
  Raster pic = blockScreen();
  pic.set(15, 12, kWhite);
  pic.set(16, 12, grey(250));
  struct Case {
    const char* name;
    bool transparent;
    Thresholds t;
    bool whiteCleared, nearWhiteCleared;
  };
  const Case cases[] = {
      {"opaque", false, th(10), false, false},
      {"exact background", true, th(0), true, false},
      {"within the thresholds", true, th(10), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s = captured(pic, kToolDetect);
    detect(s, {5, 5}, {25, 24});
    const ToolSettings settings{c.t, 16711680, false, c.transparent};
    ToolChanges v;
    const Raster saved = s.saveObject(v).finished(settings);
    const Raster copied = s.copyObject(settings);
    ASSERT_EQ((std::pair{saved.width(), saved.height()}), (std::pair{12, 12}));
    EXPECT_TRUE(copied == saved);  // Ctrl+C puts on the clipboard what Save writes
    EXPECT_EQ(saved.at(5, 4), c.whiteCleared ? Pixel{0} : kWhite);
    EXPECT_EQ(saved.at(6, 4), c.nearWhiteCleared ? Pixel{0} : grey(250));
    EXPECT_EQ(saved.at(0, 0), kBlack);
  }
  // A slot never written: nothing to copy, transparent or not.
  ToolSession s = captured(pic, kToolDetect);
  s.chooseSlot(3);
  EXPECT_TRUE(s.copyObject({th(0), 16711680, false, true}).isEmpty());
}

// A tool button reads the screen first when nothing is loaded, and again with "capture on
// every tool"; a first read that never happened (an unreadable screen) is not followed by a
// second. The window's button asks in this order.
TEST(ToolSession, WhenAToolButtonReadsTheScreen) {
  struct Case {
    const char* name;
    bool loaded, forgotten, everyTool, readable;
    int reads;
  };
  const Case cases[] = {
      {"first tool", false, false, false, true, 1},
      {"first tool, every tool", false, false, true, true, 2},
      {"loaded", true, false, false, true, 0},
      {"loaded, every tool", true, false, true, true, 1},
      {"first tool, unreadable", false, false, true, false, 1},
      {"picture no longer fits", true, true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s = c.loaded ? captured(blockScreen(), kToolMeasure) : ToolSession{};
    if (c.forgotten) s.forgetCapture();
    const ToolSettings settings{th(0), 16711680, c.everyTool, false};
    int reads = 0;
    const auto read = [&] {
      ++reads;
      if (!c.readable) return;  // refused before anything starts
      s.capture() = blockScreen();
      s.beginCapture(settings);
      s.endCapture(settings);
    };
    if (s.captureBeforeTool()) read();
    if (s.captureAgainBeforeTool(settings)) read();
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(ToolSession, KeysTheWindowLeavesAlone) {
  struct Case {
    const char* name;
    Key key;
    std::uint8_t tool;
    bool overlayUp, saveOffered;
    KeyAction want;
  };
  const Case cases[] = {
      {"Escape with a tool", Key::Escape, kToolColorPick, true, false, KeyAction::Stop},
      {"Escape on the strip", Key::Escape, kToolNone, true, true, KeyAction::PassOn},
      {"Ctrl+C on an object", Key::Copy, kToolDetect, true, true, KeyAction::CopyObject},
      {"Ctrl+C, no object", Key::Copy, kToolDetect, true, false, KeyAction::PassOn},
      {"Ctrl+C on the strip", Key::Copy, kToolDetect, false, true, KeyAction::PassOn},
      {"another key", Key::Other, kToolDetect, true, true, KeyAction::PassOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s;
    s.chooseTool(c.tool);
    EXPECT_EQ(s.keyAction(c.key, c.overlayUp, c.saveOffered), c.want);
  }
}

TEST(ToolSession, EscapeLetsGoOfAHeldHandleBeforeLeaving) {
  struct Case {
    const char* name;
    bool stopped, dragging, grabbed;
    bool leave, letGo;
  };
  const Case cases[] = {
      {"nothing held", false, false, false, true, false},
      {"a drag under way", false, true, false, true, true},
      {"a handle grabbing the mouse", false, false, true, true, true},
      {"on the strip", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSession s = captured(blockScreen(), kToolDetect);
    detect(s, {5, 5}, {25, 24});
    if (c.dragging) s.handleDown(Handle::BottomRight, {23, 21});
    if (c.stopped) s.stop();
    const EscapePlan plan = s.escape(c.grabbed);
    EXPECT_EQ((std::pair{plan.leave, plan.letGoFirst}), (std::pair{c.leave, c.letGo}));
  }
}

TEST(ToolSession, TheOperationChoosesTheToolAndItsList) {
  struct Case {
    int operation;
    std::uint8_t tool;
    std::optional<bool> objectList, drawList;
  };
  const Case cases[] = {
      {0, kToolDetect, true, false},
      {1, kToolMultiMeasure, false, true},
      {-1, kToolColorPick, std::nullopt, std::nullopt},  // none chosen: as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    ToolSession s = captured(blockScreen(), kToolColorPick);
    const ToolChanges v = s.chooseOperation(c.operation);
    EXPECT_EQ(s.state().MyTool, c.tool);
    EXPECT_EQ(v.objectListShown, c.objectList);
    EXPECT_EQ(v.drawListShown, c.drawList);
    EXPECT_FALSE(v.infoShown.value_or(true) || v.saveShown.value_or(true) ||
                 v.handlesShown.value_or(true));
  }
}

}  // namespace
}  // namespace tess
