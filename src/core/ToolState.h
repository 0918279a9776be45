#pragma once
// The state the tools share for the whole run, owned by the main window.

#include <array>
#include <cstdint>

#include "core/Color.h"

namespace tess {

// An object rectangle. XMax and YMax are one past the last column and row when the
// rectangle comes from a detection; after a handle drag the corners may be in any order.
struct Type_Rectangle {
  std::int32_t XMin = 0;
  std::int32_t YMin = 0;
  std::int32_t XMax = 0;
  std::int32_t YMax = 0;
  TGraphicsColor Color = 0;
  friend bool operator==(const Type_Rectangle&, const Type_Rectangle&) = default;
};

// The last measurement: Width = XMax - XMin, Height = YMax - YMin.
struct Type_Measure {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t XMin = 0;
  std::int32_t YMin = 0;
  std::int32_t XMax = 0;
  std::int32_t YMax = 0;
  friend bool operator==(const Type_Measure&, const Type_Measure&) = default;
};

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Codes of MyTool. 4 is not a tool.
enum : std::uint8_t {
  kToolNone = 0,
  kToolMeasure = 1,
  kToolDetect = 2,
  kToolColorPick = 3,
  kToolMultiMeasure = 5,
};

// The object slots. The state holds 21 (0..20), a fixed part of its layout, but only the
// first ten are ever addressed: slot k is item k of the multi-object panel's object list
// ("Object 1" is slot 0), and the list has ten items. Slots 10..20 stay zero; StoreObject
// writes any slot that exists and ignores the rest, and drawing, saving and handle drags
// only look at 0..9.
constexpr int kSlotCount = 21;
constexpr int kUsedSlotCount = 10;

struct ToolState {
  std::uint8_t MyTool = kToolNone;
  bool MyIsLoad = false;
  bool MyIsTool2 = false;
  std::int32_t Tool2_XMin = 0;
  std::int32_t Tool2_YMin = 0;
  std::int32_t Tool2_XMax = 0;
  std::int32_t Tool2_YMax = 0;
  std::array<Type_Rectangle, kSlotCount> MyRectangle{};
  Type_Measure MyMeasure{};
  bool InReposition = false;
  TPoint OldPos{};
};

// Writes slot k unchanged (no ordering, no clipping). k outside 0..20 is ignored.
inline void StoreObject(ToolState& s, int k, std::int32_t xmin, std::int32_t ymin,
                        std::int32_t xmax, std::int32_t ymax, TGraphicsColor color) {
  if (k < 0 || k >= kSlotCount) return;
  s.MyRectangle[static_cast<std::size_t>(k)] = {xmin, ymin, xmax, ymax, color};
}

}  // namespace tess
