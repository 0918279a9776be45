// The tools' handlers on the overlay, the handles, the multi-object panel and the save.
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtMath>
#include <algorithm>

#include "Clipboard.h"
#include "Controls.h"
#include "Draw.h"
#include "FormMain.h"
#include "Groups.h"
#include "ImageFile.h"
#include "Objects.h"
#include "OverlayView.h"
#include "Placement.h"
#include "Scan.h"
#include "Shape.h"
#include "Texts.h"

namespace tess {

namespace {

long long absDiff(long long a, long long b) { return a > b ? a - b : b - a; }

// A control's size in device pixels, rounded up: placed at a device pixel, it then ends no
// further right or lower than the size says.
Extent extentOf(const QWidget* w, qreal scale) {
  return {qCeil(w->width() * scale), qCeil(w->height() * scale)};
}

}  // namespace

void TFormMain::ShowPickedColor(TGraphicsColor c) {
  const TGraphicsColor brush = c & 0x00ffffff;
  ShapeCOlor->setBrushColor(qcolor(brush));
  const std::string text = colorText(brush);
  EditColor->setText(QString::fromStdString(text));
  clipboard_->setText(text);
}

void TFormMain::ShowObjectTint(int xmin, int ymin, int xmax, int ymax) {
  overlay_.tint(capture_, xmin, ymin, xmax, ymax, linePixel());
}

void TFormMain::DrawObjects() {
  std::array<bool, kUsedSlotCount> checked{};
  for (int k = 0; k < kUsedSlotCount; ++k)
    checked[static_cast<std::size_t>(k)] = CK_MO_Draw->checked(k);
  tess::DrawObjects(overlay_, capture_, st_, checked, overlayPen_);
}

// ---------------------------------------------------------------------------------------
// The overlay's mouse

void TFormMain::ImageMainMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  st_.Tool2_XMin = X;
  st_.Tool2_YMin = Y;
  st_.MyIsTool2 = true;
  PanelInfoObject->hide();
  BtnSaveObj->hide();
  ShapeX1Y1->hide();
  ShapeX2Y2->hide();

  if (st_.MyTool == kToolMeasure) {
    // The colour comes from the untouched capture, then the measurement replaces it on
    // the clipboard.
    if (capture_.contains(X, Y)) ShowPickedColor(toGraphicsColor(capture_.at(X, Y)));
    clipboard_->setText(measureClipboardText(st_.MyMeasure.Width, st_.MyMeasure.Height));
    LabelColor->setText(QString::fromStdString(positionText(X, Y)));
  } else if (st_.MyTool == kToolColorPick) {
    // Colour Pick reads what is on the screen, marks included.
    const Raster& shown = overlay_.image();
    if (shown.contains(X, Y)) ShowPickedColor(toGraphicsColor(shown.at(X, Y)));
    LabelColor->setText(QString::fromStdString(positionText(X, Y)));
  }
}

void TFormMain::ImageMainMouseMove(Qt::KeyboardModifiers, int X, int Y) {
  if (!st_.MyIsLoad) return;
  if (st_.MyTool == kToolMeasure || st_.MyTool == kToolMultiMeasure) {
    const int W = capture_.width(), H = capture_.height();
    Bounds b;
    if (st_.MyTool == kToolMeasure) {
      overlay_.restore(capture_);
      b = MeasureScan(capture_, X, Y, W, H, thresholds());
    } else {
      DrawObjects();
      b = MeasureScan(overlay_.image(), X, Y, W, H, thresholds());
    }
    overlayPen_ = linePixel();
    overlay_.line(b.XMin, Y, b.XMax, Y, overlayPen_);
    overlay_.line(X, b.YMin, X, b.YMax, overlayPen_);
    if (st_.MyTool == kToolMeasure)
      st_.MyMeasure = {b.XMax - b.XMin, b.YMax - b.YMin, b.XMin, b.YMin, b.XMax, b.YMax};
    showPanelText(sizeText(b.XMax - b.XMin, b.YMax - b.YMin));
    PanelInfoObject->show();
    placeReadout(X, Y, 20, 30);
    flushOverlay();
  } else if (st_.MyTool == kToolDetect && st_.MyIsTool2) {
    overlay_.restore(capture_);
    overlay_.outline(st_.Tool2_XMin, st_.Tool2_YMin, X, Y, overlayPen_);
    PanelInfoObject->show();
    showPanelText(sizeText(absDiff(X, st_.Tool2_XMin) + 1, absDiff(Y, st_.Tool2_YMin) + 1));
    placeReadout(X, Y, 10, 10);
    flushOverlay();
  } else if (st_.MyTool == kToolColorPick) {
    // One pixel read; the picture is not repainted.
    const Raster& shown = overlay_.image();
    const TGraphicsColor c = shown.contains(X, Y) ? toGraphicsColor(shown.at(X, Y)) : 0;
    placeReadout(X, Y, 20, 30);
    PanelInfoObject->show();
    ShapePositionColor->setBrushColor(qcolor(c));
    showPanelText(colorText(c));
    LabelPosition->show();
    ShapePositionColor->show();
    LabelColor->setText(QString::fromStdString(positionText(X, Y)));
  }
}

void TFormMain::ImageMainMouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, int X, int Y) {
  st_.MyIsTool2 = false;
  st_.Tool2_XMax = X;
  st_.Tool2_YMax = Y;

  if (st_.MyTool == kToolDetect) {
    LabelColor->setText(QString::fromStdString(spanText(
        absDiff(st_.Tool2_XMax, st_.Tool2_XMin) + 1, absDiff(st_.Tool2_YMax, st_.Tool2_YMin) + 1)));
    if (st_.Tool2_XMax < st_.Tool2_XMin) std::swap(st_.Tool2_XMax, st_.Tool2_XMin);
    if (st_.Tool2_YMax < st_.Tool2_YMin) std::swap(st_.Tool2_YMax, st_.Tool2_YMin);
    Bounds b = DetectObjectBounds(capture_, st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax,
                                  st_.Tool2_YMax, thresholds());
    overlayPen_ = linePixel();
    int AWidth = b.XMax - b.XMin;
    int AHeight = b.YMax - b.YMin;
    // Crossed bounds (the corner colours similar to each other) are no object: never a
    // negative size.
    const DetectionOutcome outcome = judgeDetection(AWidth, AHeight);
    const bool found = outcome.object;
    if (!found && (AWidth < 0 || AHeight < 0)) {
      b = {st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMin, st_.Tool2_YMin};
      AWidth = AHeight = 0;
      PanelInfoObject->hide();  // the drag's span is no result
    }
    ShowObjectTint(b.XMin, b.YMin, b.XMax, b.YMax);
    if (found) {
      if (outcome.handles) {
        ShapeX1Y1->show();
        ShapeX2Y2->show();
      }
      const int k = RG_MO_Object->itemIndex();
      BtnSaveObj->setText(QStringLiteral("Save Object %1").arg(k + 1));
      BtnSaveObj->show();
      PanelInfoObject->show();
      // The background colour: the dragged rectangle's top-left corner as the search used it.
      const int cx = std::clamp(st_.Tool2_XMin, 0, std::max(0, capture_.width() - 1));
      const int cy = std::clamp(st_.Tool2_YMin, 0, std::max(0, capture_.height() - 1));
      const TGraphicsColor C = capture_.isEmpty() ? 0 : toGraphicsColor(capture_.at(cx, cy));
      st_.Tool2_XMin = b.XMin;
      st_.Tool2_YMin = b.YMin;
      st_.Tool2_XMax = b.XMax;
      st_.Tool2_YMax = b.YMax;
      StoreObject(st_, k, b.XMin, b.YMin, b.XMax, b.YMax, C);
      st_.MyMeasure = {b.XMax - b.XMin, b.YMax - b.YMin, b.XMin, b.YMin, b.XMax, b.YMax};
      clipboard_->setText(measureClipboardText(st_.MyMeasure.Width, st_.MyMeasure.Height));
      placeObjectControls();
    } else {
      const TPoint p =
          keepInside({b.XMax + 10, b.YMax + 30}, extentOf(PanelInfoObject, scale()), overlayArea());
      placeDevice(PanelInfoObject, p.X, p.Y);
    }
    showPanelText(sizeText(AWidth, AHeight));
    flushOverlay();
  } else if (st_.MyTool == kToolColorPick) {
    overlay_.restore(capture_);
    if (shift.testFlag(Qt::ShiftModifier)) overlay_.magnifier(capture_, X, Y);
    flushOverlay();
  }
}

// ---------------------------------------------------------------------------------------
// Where the controls on the overlay stand

Rect TFormMain::overlayArea() const {
  // Under the toolbar a control can be neither seen nor grabbed.
  return {0, qCeil((PanelMain->y() + PanelMain->height()) * scale()), capture_.width(),
          capture_.height()};
}

void TFormMain::placeObjectControls() {
  const qreal s = scale();
  const ObjectControls c =
      tess::placeObjectControls(st_, extentOf(ShapeX1Y1, s), extentOf(BtnSaveObj, s),
                                extentOf(PanelInfoObject, s), overlayArea());
  placeDevice(ShapeX1Y1, c.topLeft.X, c.topLeft.Y);
  placeDevice(ShapeX2Y2, c.bottomRight.X, c.bottomRight.Y);
  placeDevice(BtnSaveObj, c.save.X, c.save.Y);
  placeDevice(PanelInfoObject, c.info.X, c.info.Y);
}

void TFormMain::placeReadout(int X, int Y, int dx, int dy) {
  const TPoint p =
      besideCursor({X, Y}, {dx, dy}, extentOf(PanelInfoObject, scale()), overlayArea());
  placeDevice(PanelInfoObject, p.X, p.Y);
}

// ---------------------------------------------------------------------------------------
// The keyboard

void TFormMain::keyPressEvent(QKeyEvent* e) {
  // Keys the focused control leaves alone arrive here.
  if (e->key() == Qt::Key_Escape && st_.MyTool != kToolNone) {
    guarded([&] { FormKeyEscape(); });
    return;
  }
  QWidget::keyPressEvent(e);
}

void TFormMain::FormKeyEscape() {
  if (st_.MyTool == kToolNone) return;  // the strip: there is no overlay to leave
  // A handle still held is let go first, where it is, as its release would: its mouse grab
  // and the drag cursor must not outlive the overlay.
  QWidget* grabber = QWidget::mouseGrabber();
  Shape* held = grabber == ShapeX1Y1 ? ShapeX1Y1 : grabber == ShapeX2Y2 ? ShapeX2Y2 : nullptr;
  if (st_.InReposition || held) ControlMouseUp(held);
  BitBtn1Click();
}

// ---------------------------------------------------------------------------------------
// The handles

namespace {
Handle handleOf(const Shape* s) {
  return s->objectName() == QLatin1String("ShapeX1Y1") ? Handle::TopLeft : Handle::BottomRight;
}
TPoint cursorDevicePos() {
  const QPoint p = QCursor::pos();
  QScreen* s = QGuiApplication::primaryScreen();
  const qreal dpr = s ? s->devicePixelRatio() : 1.0;
  return {qRound(p.x() * dpr), qRound(p.y() * dpr)};
}
}  // namespace

void TFormMain::ControlMouseDown(Shape* sender) {
  if (!sender) return;
  st_.InReposition = true;
  sender->grabMouse();
  st_.OldPos = cursorDevicePos();
}

void TFormMain::ControlMouseMove(Shape* sender, Qt::KeyboardModifiers shift) {
  if (!st_.InReposition || !sender) return;
  // From where the corner is, not from where its handle is shown: a handle kept on the
  // screen stands away from its corner, and the corner must follow the pointer's travel.
  TPoint pos = handlePosition(st_, handleOf(sender));
  if (!applyHandleMove(st_, handleOf(sender), pos, cursorDevicePos(),
                       shift.testFlag(Qt::ShiftModifier)))
    return;
  if (!QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(Qt::SizeFDiagCursor);
  placeObjectControls();
  showPanelText(
      sizeText(absDiff(st_.Tool2_XMax, st_.Tool2_XMin), absDiff(st_.Tool2_YMax, st_.Tool2_YMin)));
  if (st_.MyTool == kToolDetect) {
    overlayPen_ = linePixel();
    const QColor line = qcolor(lineColor());
    for (Shape* s : {ShapeX1Y1, ShapeX2Y2}) {
      s->setBrushColor(line);
      s->setPenColor(line);
    }
    overlay_.restore(capture_);
    overlay_.outline(st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax, overlayPen_);
    flushOverlay();
  }
}

void TFormMain::ControlMouseUp(Shape* sender) {
  if (st_.InReposition && st_.MyTool == kToolDetect) {
    ShowObjectTint(st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax);
    const int k = RG_MO_Object->itemIndex();
    // The background colour stays the one the detection sampled outside the object. The
    // pixel at the adjusted top-left corner is usually the object itself (always, when
    // only the bottom-right handle moved), and a transparent save would then clear the
    // object instead of its background.
    const TGraphicsColor C = st_.MyRectangle[static_cast<std::size_t>(std::clamp(k, 0, 9))].Color;
    StoreObject(st_, k, st_.Tool2_XMin, st_.Tool2_YMin, st_.Tool2_XMax, st_.Tool2_YMax, C);
    flushOverlay();
  }
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (sender) sender->releaseMouse();
  st_.InReposition = false;
}

// ---------------------------------------------------------------------------------------
// The multi-object panel

void TFormMain::RG_MO_TypeClick() {
  if (RG_MO_Type->itemIndex() == 0) {
    st_.MyTool = kToolDetect;
    RG_MO_Object->show();
    CK_MO_Draw->hide();
  }
  if (RG_MO_Type->itemIndex() == 1) {
    st_.MyTool = kToolMultiMeasure;
    RG_MO_Object->hide();
    CK_MO_Draw->show();
  }
  BtnSaveObj->hide();
  PanelInfoObject->hide();
  ShapeX1Y1->hide();
  ShapeX2Y2->hide();
}

void TFormMain::RG_MO_ObjectClick() {
  BtnSaveObj->hide();
  PanelInfoObject->hide();
  ShapeX1Y1->hide();
  ShapeX2Y2->hide();
}

void TFormMain::CK_MO_DrawClick() {
  BtnSaveObj->hide();
  PanelInfoObject->hide();
}

void TFormMain::CK_MO_DrawItemClick(int) {
  DrawObjects();
  flushOverlay();
}

void TFormMain::Button9Click() { PanelMultiObject->hide(); }

// ---------------------------------------------------------------------------------------
// Save Object

void TFormMain::BtnSaveObjClick() {
  BtnSaveObj->hide();
  PanelInfoObject->hide();
  const int k = RG_MO_Object->itemIndex();
  const Type_Rectangle slot = st_.MyRectangle[static_cast<std::size_t>(std::clamp(k, 0, 9))];
  ShapeCOlor->setBrushColor(qcolor(slot.Color));
  // Corners put in order and clipped to the capture: a handle may have been dragged past
  // the other one or off the screen.
  saveObj_ = cutOut(capture_, slot);
  ImageSaveObj->resize(saveObj_.width(), saveObj_.height());
  if (saveObj_.isEmpty())
    throw SaveError("The selected object is empty: there is nothing to save.");
  const std::optional<QString> file = chooseSaveFile();
  if (!file) return;
  Raster bmp = saveObj_;
  if (saveTransparent()) makeTransparent(bmp, slot.Color, thresholds());
  saveImageFile(bmp, QFileInfo(*file).absoluteFilePath().toStdString());
}

}  // namespace tess
