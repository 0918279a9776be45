#include "settings/FormSetting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include "core/Placement.h"
#include "widgets/Controls.h"
#include "widgets/Shape.h"
#include "widgets/TextFit.h"

namespace tess {

namespace {

// A label in the room the layout leaves it, its text at the top-left as an 8-point label
// sized to its text had it.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* l = make<QLabel>(parent, name, x, y, w, h);
  l->setText(text);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

QSlider* trackBar(QWidget* parent, const char* name, int y) {
  auto* s = make<QSlider>(parent, name, 50, y, 192, 24);
  s->setOrientation(Qt::Horizontal);
  s->setRange(0, 255);
  s->setValue(0);
  return s;
}

// Custom colours of the colour dialog, 0x00BBGGRR as the layout gives them. Qt's dialog
// has sixteen custom slots, so the first sixteen are offered.
constexpr unsigned kCustomColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                      0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x0000FF,
                                      0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
                                      0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};

}  // namespace

TFormSetting::TFormSetting(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("FormSetting"));
  setWindowTitle(QStringLiteral("Setting"));
  // The shortcut's line below the layout's 429 rows.
  setFixedSize(314, 429 + 88);

  Shape1 = make<Shape>(this, "Shape1", 16, 197, 40, 40);
  Shape1->setBrushColor(qcolor(kDefaultLineColor));
  Button1 = make<QPushButton>(this, "Button1", 200, 200, 131, 41);
  Button1->setText(QStringLiteral("Change Line Color"));
  Button1->hide();
  CB_CaptureScreen = make<QCheckBox>(this, "CB_CaptureScreen", 16, 248, 20, 19);
  // Down to the box below it, and to the window's margin.
  QLabel* const label4 =
      label(this, "Label4",
            QStringLiteral("Capture Screen When Click :\n- Measure\n- Detect Object\n- Multi "
                           "Object\n- Color"),
            40, 250, 258, 89);
  CB_SaveTransparent = make<QCheckBox>(this, "CB_SaveTransparent", 16, 339, 282, 19);
  CB_SaveTransparent->setText(QStringLiteral("  Save Image Transparent"));

  GroupBox1 = make<QGroupBox>(this, "GroupBox1", 16, 16, 288, 169);
  GroupBox1->setTitle(QStringLiteral("Threshold"));
  // The labels left of the level box and the sliders end where those begin.
  QLabel* const label6 = label(GroupBox1, "Label6", QStringLiteral("Level"), 16, 16, 40, 21);
  CB_Level = make<QComboBox>(GroupBox1, "CB_Level", 56, 14, 136, 23);
  CB_Level->setEditable(false);
  CB_Level->addItems({QStringLiteral("Zero"), QStringLiteral("Low"), QStringLiteral("Medium"),
                      QStringLiteral("High"), QStringLiteral("Max")});
  CB_Level->setCurrentIndex(0);

  QLabel* const label1 = label(GroupBox1, "Label1", QStringLiteral("Red"), 16, 45, 34, 24);
  tR = trackBar(GroupBox1, "tR", 45);
  eRed = label(GroupBox1, "eRed", QStringLiteral("0"), 242, 45, 40, 15);
  QLabel* const label2 = label(GroupBox1, "Label2", QStringLiteral("Green"), 16, 77, 34, 24);
  tG = trackBar(GroupBox1, "tG", 77);
  eGreen = label(GroupBox1, "eGreen", QStringLiteral("0"), 242, 77, 40, 15);
  QLabel* const label3 = label(GroupBox1, "Label3", QStringLiteral("Blue"), 16, 109, 34, 24);
  tB = trackBar(GroupBox1, "tB", 109);
  eBlue = label(GroupBox1, "eBlue", QStringLiteral("0"), 242, 108, 40, 15);

  QLabel* const label5 =
      label(this, "Label5", QStringLiteral("Line Color\nRectangle Color"), 72, 197, 226, 51);

  // The layout's sizes were made for an 8-point font: the desktop's is fitted to them.
  const QStringList widestValue{QStringLiteral("255")};
  keepTextsWhole(this, {{label1, {}},
                        {label2, {}},
                        {label3, {}},
                        {label4, {}},
                        {label5, {}},
                        {label6, {}},
                        {eRed, widestValue},
                        {eGreen, widestValue},
                        {eBlue, widestValue},
                        {CB_SaveTransparent, {}}});

  label(this, "LabelKey", QStringLiteral("Capture shortcut"), 16, 429, 282, 18);
  KeyCapture = make<QKeySequenceEdit>(this, "KeyCapture", 16, 449, 200, 24);
  BtnClearKey = make<QPushButton>(this, "BtnClearKey", 224, 449, 74, 24);
  BtnClearKey->setText(QStringLiteral("Clear"));
  LabelKeyStatus = label(this, "LabelKeyStatus", QString(), 16, 477, 288, 34);
  LabelKeyStatus->setWordWrap(true);
  LabelKeyStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

  connect(tR, &QSlider::valueChanged, this, &TFormSetting::tRChange);
  connect(tG, &QSlider::valueChanged, this, &TFormSetting::tGChange);
  connect(tB, &QSlider::valueChanged, this, &TFormSetting::tBChange);
  connect(CB_Level, &QComboBox::currentIndexChanged, this, &TFormSetting::CB_LevelChange);
  connect(Shape1, &Shape::mousePressed, this, &TFormSetting::Shape1MouseDown);
  connect(Button1, &QPushButton::clicked, this, &TFormSetting::Button1Click);

  colorPrompt = [this](const QColor& initial) -> std::optional<QColor> {
    QColorDialog dlg(initial, this);
    int i = 0;
    for (unsigned c : kCustomColors) {
      if (i >= QColorDialog::customCount()) break;
      QColorDialog::setCustomColor(i++, qcolor(static_cast<TGraphicsColor>(c)));
    }
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.selectedColor();
  };
}

Thresholds TFormSetting::thresholds() const {
  return {static_cast<std::uint8_t>(tR->value()), static_cast<std::uint8_t>(tG->value()),
          static_cast<std::uint8_t>(tB->value())};
}

TGraphicsColor TFormSetting::lineColor() const {
  const QColor c = Shape1->brushColor();
  return graphicsColor(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                       static_cast<unsigned>(c.blue()));
}

bool TFormSetting::captureOnEveryTool() const { return CB_CaptureScreen->isChecked(); }
bool TFormSetting::saveTransparent() const { return CB_SaveTransparent->isChecked(); }

void TFormSetting::ShowOnTop(bool askFocus) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    move(centred(g.x(), g.width(), width()), centred(g.y(), g.height(), height()));
  }
  setWindowState(windowState() & ~Qt::WindowMinimized);
  const bool wasShown = isVisible();
  show();
  if (!askFocus && !wasShown) return;
  raise();
  activateWindow();
}

void TFormSetting::keyPressEvent(QKeyEvent* e) {
  // Escape closes it as a dialog's would: without a window manager there is no title bar
  // to close it with. Closing hides it; the values stay.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TFormSetting::tRChange() { eRed->setText(QString::number(tR->value())); }
void TFormSetting::tGChange() { eGreen->setText(QString::number(tG->value())); }
void TFormSetting::tBChange() { eBlue->setText(QString::number(tB->value())); }

void TFormSetting::CB_LevelChange() {
  static constexpr int kLevels[] = {0, 10, 40, 80, 255};
  const int i = CB_Level->currentIndex();
  if (i < 0 || i >= 5) return;
  tR->setValue(kLevels[i]);
  tG->setValue(kLevels[i]);
  tB->setValue(kLevels[i]);
}

void TFormSetting::Shape1MouseDown() { chooseLineColor(); }
void TFormSetting::Button1Click() { chooseLineColor(); }

void TFormSetting::chooseLineColor() {
  // The dialog opens on its own last confirmed colour, not on the swatch's.
  if (auto c = colorPrompt(dialogColor_)) {
    dialogColor_ = *c;
    Shape1->setBrushColor(QColor(c->red(), c->green(), c->blue()));
  }
}

}  // namespace tess
