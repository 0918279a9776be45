#pragma once
// The strip's size and colours, shared by the main window's files.

#include <QColor>

namespace tess {

inline constexpr int kStripWidth = 1110;
inline constexpr int kStripHeight = 32;
inline const QColor kWindowColor(255, 6, 13);      // 853759
inline const QColor kPanelMainColor(255, 89, 89);  // 5855743
inline const QColor kPanelMainActive(255, 0, 0);   // 255

}  // namespace tess
