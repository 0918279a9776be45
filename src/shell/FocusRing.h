#pragma once
// A ring around the toolbar control that has the keyboard focus, so that Tab and the Alt
// letters show where they went.
//
// The style's own sign is a one-pixel border recoloured from a darker shade of the strip to
// its highlight blue: (182, 64, 64) to (38, 112, 158) on the pink-red strip, two colours of
// the same lightness (contrast 1.02:1), and nothing else changes. The ring is two pixels of
// black around the control, on the strip between the buttons (3 pixels apart at least):
// contrast 6.8:1 against the strip's (255, 89, 89), 5.25:1 against the overlay's (255, 0, 0).
// The control itself, its place and size stay as they are.

#include <QWidget>

namespace tess {

class FocusRing : public QWidget {
  Q_OBJECT
 public:
  // Follows the focus among bar's children as they are now.
  explicit FocusRing(QWidget* bar);

  static constexpr int kWidth = 2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  QWidget* bar_;
};

}  // namespace tess
