// The tools' handlers on the overlay, the handles, the multi-object panel, the keyboard and
// the save: each hands its event to the session and applies the changes it answers.
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtMath>
#include <algorithm>
#include <utility>

#include "core/Objects.h"
#include "imageio/ImageFile.h"
#include "platform/Clipboard.h"
#include "shell/FormMain.h"
#include "shell/OverlayView.h"
#include "widgets/Controls.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

namespace tess {

namespace {

// A control's size in device pixels, rounded up: placed at a device pixel, it then ends no
// further right or lower than the size says.
Extent extentOf(const QWidget* w, qreal scale) {
  return {qCeil(w->width() * scale), qCeil(w->height() * scale)};
}

void showIf(QWidget* w, const std::optional<bool>& shown) {
  if (shown) w->setVisible(*shown);
}

}  // namespace

ToolSettings TFormMain::toolSettings() const {
  return {thresholds(), lineColor(), captureOnEveryTool(), saveTransparent()};
}

ControlSizes TFormMain::controlSizes() const {
  const qreal s = scale();
  return {extentOf(ShapeX1Y1, s), extentOf(BtnSaveObj, s), extentOf(PanelInfoObject, s),
          qCeil((PanelMain->y() + PanelMain->height()) * s)};
}

void TFormMain::apply(const ToolChanges& v) {
  const auto text = [](const std::string& t) { return QString::fromStdString(t); };
  if (v.panelText) LabelPosition->setText(text(*v.panelText));
  if (v.statusText) LabelColor->setText(text(*v.statusText));
  if (v.picked) {
    ShapeCOlor->setBrushColor(qcolor(*v.picked));
    EditColor->setText(text(colorText(*v.picked)));
  }
  if (v.swatch) ShapeCOlor->setBrushColor(qcolor(*v.swatch));
  if (v.clipboard) clipboard_->setText(*v.clipboard);
  if (v.readout) ShapePositionColor->setBrushColor(qcolor(*v.readout));
  if (v.readoutSwatchShown == true) LabelPosition->show();
  showIf(ShapePositionColor, v.readoutSwatchShown);
  if (v.handleColor) {
    for (Shape* s : {ShapeX1Y1, ShapeX2Y2}) {
      s->setBrushColor(qcolor(*v.handleColor));
      s->setPenColor(qcolor(*v.handleColor));
    }
  }
  if (v.saveSlot) BtnSaveObj->setText(QStringLiteral("Save Object %1").arg(*v.saveSlot + 1));
  // The handles are children of the overlay, the others of the window: both start at the
  // screen's top-left corner.
  if (v.topLeftAt) placeDevice(ShapeX1Y1, v.topLeftAt->X, v.topLeftAt->Y);
  if (v.bottomRightAt) placeDevice(ShapeX2Y2, v.bottomRightAt->X, v.bottomRightAt->Y);
  if (v.saveAt) placeDevice(BtnSaveObj, v.saveAt->X, v.saveAt->Y);
  if (v.infoAt) placeDevice(PanelInfoObject, v.infoAt->X, v.infoAt->Y);
  showIf(ShapeX1Y1, v.handlesShown);
  showIf(ShapeX2Y2, v.handlesShown);
  showIf(BtnSaveObj, v.saveShown);
  showIf(PanelInfoObject, v.infoShown);
  showIf(PanelMultiObject, v.multiPanelShown);
  showIf(RG_MO_Object, v.objectListShown);
  showIf(CK_MO_Draw, v.drawListShown);
  if (v.dragCursor == true && !QGuiApplication::overrideCursor())
    QGuiApplication::setOverrideCursor(Qt::SizeFDiagCursor);
  if (v.dragCursor == false)
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  for (const Rect& r : v.dirty) ImageMain->updateDeviceRect(r);
  if (v.repaintAll) ImageMain->update();
}

// ---------------------------------------------------------------------------------------
// The overlay's mouse, in device pixels

void TFormMain::ImageMainMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  session_.setControlSizes(controlSizes());
  apply(session_.press({X, Y}));
}

void TFormMain::ImageMainMouseMove(Qt::KeyboardModifiers, int X, int Y) {
  session_.setControlSizes(controlSizes());
  apply(session_.move({X, Y}, toolSettings()));
}

void TFormMain::ImageMainMouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, int X, int Y) {
  session_.setControlSizes(controlSizes());
  apply(session_.release({X, Y}, shift.testFlag(Qt::ShiftModifier), toolSettings()));
}

// ---------------------------------------------------------------------------------------
// The keyboard

void TFormMain::keyPressEvent(QKeyEvent* e) {
  // Keys the focused control leaves alone arrive here.
  const Key k = e->key() == Qt::Key_Escape       ? Key::Escape
                : e->matches(QKeySequence::Copy) ? Key::Copy
                                                 : Key::Other;
  switch (session_.keyAction(k, life_.overlayUp(), BtnSaveObj->isVisible())) {
    case KeyAction::Stop:
      guarded([&] { FormKeyEscape(); });
      return;
    case KeyAction::CopyObject:
      guarded([&] { CopyObject(); });
      return;
    case KeyAction::PassOn:
      break;
  }
  QWidget::keyPressEvent(e);
}

void TFormMain::FormKeyEscape() {
  Shape* const held = heldHandle_;
  const EscapePlan plan = session_.escape(held != nullptr);
  if (!plan.leave) return;
  if (plan.letGoFirst) ControlMouseUp(held);
  BitBtn1Click();
}

// ---------------------------------------------------------------------------------------
// The handles

namespace {
Handle handleOf(const Shape* s) {
  return s->objectName() == QLatin1String("ShapeX1Y1") ? Handle::TopLeft : Handle::BottomRight;
}
}  // namespace

// The pointer on the overlay in device pixels, from the event itself: the cursor's global
// position comes in whole logical pixels and, on Wayland, relative to the window. Where Qt
// rounded the event to a logical pixel (X11 at 1.5 or 2), the windowing system's own pointer,
// found where the event says within that rounding, gives the device pixel exactly; one
// pointer reading per event, so a drag of (dx, dy) moves the corner by exactly (dx, dy).
TPoint TFormMain::handleDevicePos(Shape* sender, const QMouseEvent& e) const {
  const QPoint d = ImageMain->eventPoint(sender->mapTo(ImageMain, e.position()), true);
  return {d.x(), d.y()};
}

void TFormMain::ControlMouseDown(Shape* sender, const QMouseEvent& e) {
  if (!sender) return;
  // No grab asked for: the handle that took the press has the moves until the release
  // (Qt's and the window system's implicit grab). Wayland grants a grab to popups alone,
  // and said so on the terminal at each grab and each release.
  heldHandle_ = sender;
  apply(session_.handleDown(handleOf(sender), handleDevicePos(sender, e)));
}

void TFormMain::ControlMouseMove(Shape* sender, const QMouseEvent& e) {
  if (!sender || !session_.dragging()) return;
  session_.setControlSizes(controlSizes());
  apply(session_.handleMove(handleOf(sender), handleDevicePos(sender, e),
                            e.modifiers().testFlag(Qt::ShiftModifier), toolSettings()));
}

void TFormMain::ControlMouseUp(Shape*) {
  heldHandle_ = nullptr;
  apply(session_.handleUp(toolSettings()));
}

// ---------------------------------------------------------------------------------------
// The multi-object panel

void TFormMain::RG_MO_TypeClick() { apply(session_.chooseOperation(RG_MO_Type->itemIndex())); }

void TFormMain::RG_MO_ObjectClick() { apply(session_.chooseSlot(RG_MO_Object->itemIndex())); }

void TFormMain::CK_MO_DrawClick() { apply(session_.drawGroupClick()); }

void TFormMain::CK_MO_DrawItemClick(int) {
  std::array<bool, kUsedSlotCount> checked{};
  for (int k = 0; k < kUsedSlotCount; ++k)
    checked[static_cast<std::size_t>(k)] = CK_MO_Draw->checked(k);
  apply(session_.setOutlined(checked));
}

void TFormMain::Button9Click() { apply(session_.hideMultiPanel()); }

// ---------------------------------------------------------------------------------------
// Save Object

void TFormMain::CopyObject() {
  const Raster picture = session_.copyObject(toolSettings());
  if (!picture.isEmpty()) clipboard_->setImage(picture);
}

void TFormMain::BtnSaveObjClick() {
  ToolChanges v;
  // Cut out of the capture now, not kept from every capture: a 4K screen is 33 MB.
  SaveRequest cut = session_.saveObject(v);
  apply(v);
  ImageSaveObj->resize(cut.picture.width(), cut.picture.height());
  if (cut.picture.isEmpty())
    throw SaveError("The selected object is empty: there is nothing to save.");
  const std::optional<QString> file = chooseSaveFile();
  if (!file) return;
  saveImageFile(std::move(cut).finished(toolSettings()),
                QFileInfo(*file).absoluteFilePath().toStdString());
}

}  // namespace tess
