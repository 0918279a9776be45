#include "shell/FormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "core/Draw.h"
#include "core/Placement.h"
#include "core/Scan.h"
#include "core/Texts.h"
#include "platform/Clipboard.h"
#include "settings/FormSetting.h"
#include "shell/FocusRing.h"
#include "shell/OverlayView.h"
#include "shell/OverlayWindow.h"
#include "shell/StripLook.h"
#include "shell/Timing.h"
#include "widgets/Controls.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"
#include "widgets/TextFit.h"

namespace tess {

namespace {

// The first palette seen with these colours. Qt gives every palette a widget is given a new
// cache key, even one of colours it had before.
QPalette sharedPalette(const QPalette& p) {
  static std::vector<QPalette> seen;  // one per toolbar colour, and per theme; a few
  for (const QPalette& s : seen)
    if (s == p) return s;
  if (seen.size() >= 8) seen.erase(seen.begin());
  seen.push_back(p);
  return p;
}

// A push button drawn as QPushButton draws itself, with a palette whose cache key stays
// the same while its colours do. The style keeps the pictures of a button in QPixmapCache
// under a name made of that key, and the toolbar gets a new palette at every Capture and
// every Stop (red, then pink again): each one left a set of pictures no paint asked for
// again, and their names. Qt 6.4 drops the pictures past the cache's limit but keeps the
// names (even QPixmapCache::clear() leaves them): 7 KB a capture, as long as the program
// runs.
class Button : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QPalette::ColorGroup group = option.palette.currentColorGroup();
    option.palette = sharedPalette(option.palette);
    option.palette.setCurrentColorGroup(group);
    painter.drawControl(QStyle::CE_PushButton, option);
  }
};

QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h,
                    bool enabled = true) {
  auto* b = make<Button>(parent, name, x, y, w, h);
  b->setText(QString::fromUtf8(text));
  b->setEnabled(enabled);
  b->setAutoDefault(false);
  return b;
}

// Nothing is kept between runs. Qt's file and colour dialogs keep their history, last
// folder and custom colours in QSettings(UserScope, "QtProject"), ~/.config/QtProject.conf,
// read when a dialog is made and written when it is destroyed; no option turns that off.
// The program's one kept setting, the capture shortcut, lives in a file it names itself
// (settings/ShortcutSetting.h), so the user-scope settings are sent to a folder that cannot
// exist (a path under the /dev/null device, not even for root): a read
// finds no file, and a write cannot create the folder. On Windows the native format is the
// registry (HKEY_CURRENT_USER\Software\QtProject), which no path moves and which every Qt
// program shares: there what is in it at the first dialog is put back as it was when the
// program ends, after the dialogs have written theirs.
#ifdef Q_OS_WIN
using SettingsValues = QMap<QString, QVariant>;

SettingsValues qtProjectSettings() {
  const QSettings s(QSettings::UserScope, QStringLiteral("QtProject"));
  SettingsValues values;
  for (const QString& key : s.allKeys()) values.insert(key, s.value(key));
  return values;
}

SettingsValues& settingsAtStart() {
  static SettingsValues values;
  return values;
}

void putBackQtProjectSettings() {
  if (qtProjectSettings() == settingsAtStart()) return;
  QSettings s(QSettings::UserScope, QStringLiteral("QtProject"));
  s.clear();
  for (auto it = settingsAtStart().cbegin(); it != settingsAtStart().cend(); ++it)
    s.setValue(it.key(), it.value());
}
#endif

void keepNoSettings() {
#ifdef Q_OS_WIN
  static bool once = [] {
    settingsAtStart() = qtProjectSettings();
    // After the dialogs' own writes: Qt's colour dialog writes its custom colours when its
    // data, made after this, is destroyed at exit.
    std::atexit(putBackQtProjectSettings);
    return true;
  }();
  (void)once;
#else
  for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(f, QSettings::UserScope, QStringLiteral("/dev/null/tessaron"));
#endif
}

// The Stop button's glyph: a red disc with a white cross. Drawn here: the style's own
// (looked up in the icon theme first) took ~13 ms of the start-up.
QIcon stopIcon() {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    p.setPen(QPen(QColor(150, 20, 20), u));
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QRectF(0.5 * u, 0.5 * u, 15 * u, 15 * u));
    p.setPen(QPen(Qt::white, 2 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5 * u, 5 * u), QPointF(11 * u, 11 * u));
    p.drawLine(QPointF(11 * u, 5 * u), QPointF(5 * u, 11 * u));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QStringList objectItems() {
  QStringList items;
  for (int i = 1; i <= kUsedSlotCount; ++i) items << QStringLiteral("Object %1").arg(i);
  return items;
}

}  // namespace

TFormMain::TFormMain(std::unique_ptr<ScreenSource> screen, std::unique_ptr<Dock> dock,
                     std::unique_ptr<Clipboard> clipboard, QWidget* parent)
    : QWidget(parent),
      screen_(std::move(screen)),
      dock_(std::move(dock)),
      clipboard_(std::move(clipboard)) {
  if (!dock_) dock_ = std::make_unique<NullDock>();
  if (!clipboard_) clipboard_ = std::make_unique<QtClipboard>();
  buildLayout();
  connectHandlers();
  reportError = [this](const QString& message) {
    QMessageBox::critical(shownWindow(), QStringLiteral("Tessaron"), message);
  };
  chooseSaveFile = [this]() -> std::optional<QString> {
    QFileDialog* dialog = saveDialog();
    if (!lastSaveFile_.isEmpty()) dialog->selectFile(lastSaveFile_);  // the last name
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
      return std::nullopt;
    lastSaveFile_ = dialog->selectedFiles().constFirst();
    return lastSaveFile_;
  };
  FormCreate();
}

TFormMain::~TFormMain() {
  FormDestroy();
  if (warmer_.joinable()) warmer_.join();
  // The dialogs' owners delete them before this window (main(), the tests); the toolbar
  // goes with the strip.
  PanelMain->setParent(this);
  delete overlayWin_;  // and the save dialog with it, which writes its history as it goes
#ifdef Q_OS_WIN
  putBackQtProjectSettings();
#endif
}

QWidget* TFormMain::overlayWindow() const { return overlayWin_; }

QWidget* TFormMain::shownWindow() {
  return life_.overlayUp() ? static_cast<QWidget*>(overlayWin_) : this;
}

// ---------------------------------------------------------------------------------------
// Layout

void TFormMain::buildLayout() {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("FormMain"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  resize(1023, 442);

  // The overlay: the same look, the same title, a window of its own.
  overlayWin_ = new OverlayWindow();
  QWidget* const ov = overlayWin_;
  ov->setObjectName(QStringLiteral("FormMainOverlay"));
  ov->setWindowTitle(windowTitle());
  ov->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  ov->setAutoFillBackground(true);
  ov->setPalette(pal);
  ov->resize(1023, 442);

  // Painted controls first: the overlay picture, then the handles above it.
  ImageMain = make<OverlayView>(ov, "ImageMain", -8, 0, 506, 264);
  ImageMain->setPicture([this] { return &session_.overlay(); });
  // The handles are the overlay's children: placed in its device pixels, and their events
  // mapped into it, a drag moves the corner by exactly the pointer's travel at any scale.
  ShapeX2Y2 = make<Shape>(ImageMain, "ShapeX2Y2", 0, 0, 20, 20);
  ShapeX1Y1 = make<Shape>(ImageMain, "ShapeX1Y1", 0, 0, 20, 20);
  for (Shape* s : {ShapeX2Y2, ShapeX1Y1}) {
    s->setCursor(Qt::PointingHandCursor);
    s->hide();
  }

  PanelInfoObject = make<QFrame>(ov, "PanelInfoObject", 16, 32, 98, 50);
  PanelInfoObject->setFrameStyle(QFrame::Box | QFrame::Plain);
  PanelInfoObject->setLineWidth(1);
  PanelInfoObject->setAutoFillBackground(true);
  QPalette neutral = PanelInfoObject->palette();  // not the window's red
  neutral.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  PanelInfoObject->setPalette(neutral);
  LabelPosition = make<QLabel>(PanelInfoObject, "LabelPosition", 8, 8, 86, 30);
  LabelPosition->setText(QStringLiteral("LabelPosition"));
  LabelPosition->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ShapePositionColor = make<Shape>(PanelInfoObject, "ShapePositionColor", 8, 24, 49, 17);

  PanelMain = make<QFrame>(this, "PanelMain", 0, 0, 1023, kStripHeight);
  PanelMain->setAutoFillBackground(true);
  setPanelMainColor(kPanelMainColor);
  BtnCapture = button(PanelMain, "BtnCapture", "&Capture Screen", 8, 3, 96, 25);
  BtnMeasure = button(PanelMain, "BtnMeasure", "&Measure", 107, 3, 75, 25, false);
  BtnDetectObject = button(PanelMain, "BtnDetectObject", "&Detect Object", 185, 3, 83, 25, false);
  BtnMultiObject = button(PanelMain, "BtnMultiObject", "Multi &Object", 272, 3, 80, 25, false);
  BtnColor = button(PanelMain, "BtnColor", "&Color Pick", 357, 3, 75, 25, false);
  // Alt+C is "&Capture Screen"'s: where two controls share a letter, the first in the
  // toolbar's order is pressed, as the platform the toolbar comes from does it (Qt would only
  // move the focus between the two). "&Color Pick" keeps its underlined C.
  BtnColor->setShortcut(QKeySequence());
  BitBtn1 = button(PanelMain, "BitBtn1", "&Stop", 440, 4, 75, 24);
  BitBtn1->setIcon(stopIcon());
  BtnSetting = button(PanelMain, "BtnSetting", "Setting", 518, 3, 75, 25);
  BtnMinimize = button(PanelMain, "BtnMinimize", "Minimi&ze", 597, 3, 75, 25);
  BtnEXIT = button(PanelMain, "BtnEXIT", "E&XIT", 676, 3, 75, 25);
  BtnAbout = button(PanelMain, "BtnAbout", "About", 760, 3, 75, 25);
  // Sized for its widest text, not its usual one: in the 9-point default font "#DDDDDD" takes
  // 66 pixels with the trailing cursor pixel, and 6 more of frame and margin (56 pixels cut
  // the "#" even of "#FFFFFF"). The swatch and the label close up to make the room.
  EditColor = make<QLineEdit>(PanelMain, "EditColor", 848, 3, 72, 23);
  EditColor->setReadOnly(true);
  EditColor->setText(QStringLiteral("#ffffff"));
  ShapeCOlor = make<Shape>(PanelMain, "ShapeCOlor", 924, 4, 33, 24);
  // Wider than the 92 pixels its texts need in an 8-point font: "Xr = 1920 , Yr = 1080"
  // (133 pixels in the 9-point default font) must be readable with the desktop's font too.
  LabelColor = make<QLabel>(PanelMain, "LabelColor", 962, 8, 146, 15);
  LabelColor->setText(QStringLiteral("X : 1200 , Y :  1200"));
  const QWidget* const order[] = {BtnEXIT,    BtnMeasure,  BtnDetectObject, BtnSetting,
                                  BtnColor,   BtnMinimize, EditColor,       BtnMultiObject,
                                  BtnCapture, BtnAbout,    BitBtn1};
  // Qt 6.4 can lose a widget when the chain closes on itself; walking it twice settles it.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
      setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  new FocusRing(PanelMain);  // after the toolbar's controls, which it watches

  BtnSaveObj = button(ov, "BtnSaveObj", "Save Object", 152, 56, 100, 25);
  BtnSaveObj->hide();

  PanelMultiObject = make<QFrame>(ov, "PanelMultiObject", 0, kStripHeight, 1023, 88);
  PanelMultiObject->setAutoFillBackground(true);
  QPalette white = PanelMultiObject->palette();
  white.setColor(QPalette::Window, Qt::white);
  PanelMultiObject->setPalette(white);
  RG_MO_Type = new RadioGroup(QStringLiteral("Operation"),
                              {QStringLiteral("Detect Object"), QStringLiteral("Measure")}, 1,
                              PanelMultiObject);
  RG_MO_Type->setObjectName(QStringLiteral("RG_MO_Type"));
  RG_MO_Type->setGeometry(16, 8, 185, 64);
  RG_MO_Type->setItemIndex(0);
  RG_MO_Object =
      new RadioGroup(QStringLiteral("Choose Obiect"), objectItems(), 10, PanelMultiObject);
  RG_MO_Object->setObjectName(QStringLiteral("RG_MO_Object"));
  RG_MO_Object->setGeometry(224, 8, 936, 64);
  RG_MO_Object->setItemIndex(0);
  CK_MO_Draw = new CheckGroup(QStringLiteral("Draw Object"), objectItems(), 10, PanelMultiObject);
  CK_MO_Draw->setObjectName(QStringLiteral("CK_MO_Draw"));
  CK_MO_Draw->setGeometry(0, 0, 936, 65);
  CK_MO_Draw->hide();
  Button9 = button(PanelMultiObject, "Button9", "Hide", 1176, 16, 75, 25);

  ImageSaveObj = make<QWidget>(ov, "ImageSaveObj", 8, 320, 90, 90);
  ImageSaveObj->hide();

  // The layout's sizes were made for an 8-point font: the desktop's is fitted to them, the
  // status line and the colour edit at their widest (a 4K screen).
  keepTextsWhole(PanelMain, {{BtnCapture, {}},
                             {BtnMeasure, {}},
                             {BtnDetectObject, {}},
                             {BtnMultiObject, {}},
                             {BtnColor, {}},
                             {BitBtn1, {}},
                             {BtnSetting, {}},
                             {BtnMinimize, {}},
                             {BtnEXIT, {}},
                             {BtnAbout, {}},
                             {EditColor, {QStringLiteral("#DDDDDD")}},
                             {LabelColor,
                              {QStringLiteral("Left = 3839 , Top = 2159"),
                               QStringLiteral("Xr = 3840 , Yr = 2160"),
                               QStringLiteral("X : 1200 , Y :  1200")}}});
  keepTextsWhole(ov, {{BtnSaveObj, {QStringLiteral("Save Object %1").arg(kUsedSlotCount)}},
                      {LabelPosition,
                       {QString::fromStdString(sizeText(3840, 2160)), QStringLiteral("#DDDDDD")}},
                      {Button9, {}}});

  keepNoSettings();  // before any dialog, which reads its history when it is made
}

// Made when first asked for: a file dialog takes ~20 ms to build, a fifth of the start-up.
QFileDialog* TFormMain::saveDialog() {
  if (SaveDialog1) return SaveDialog1;
  SaveDialog1 = new QFileDialog(overlayWin_);  // asked for on the overlay, kept above it
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
  // The list shows ".png", ".jpg", ".bmp"; the filters keep their patterns, which the
  // dialog filters by.
  SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
  SaveDialog1->setNameFilters({QStringLiteral(".png (*.png)"), QStringLiteral(".jpg (*.jpg)"),
                               QStringLiteral(".bmp (*.bmp)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("png"));
  // A name typed without an extension takes the chosen type's: ".jpg" gives "x.jpg". With
  // the details hidden the signal carries the shown name (".jpg"), otherwise the whole
  // filter (".jpg (*.jpg)"): the extension is the first word without its dot either way.
  connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    const QString ext = filter.section(QLatin1Char(' '), 0, 0).mid(1);
    if (!ext.isEmpty()) SaveDialog1->setDefaultSuffix(ext);
  });
  return SaveDialog1;
}

void TFormMain::connectHandlers() {
  auto on = [this](QPushButton* b, void (TFormMain::*handler)()) {
    connect(b, &QPushButton::clicked, this,
            [this, handler] { guarded([&] { (this->*handler)(); }); });
  };
  on(BtnCapture, &TFormMain::BtnCaptureClick);
  on(BtnMeasure, &TFormMain::BtnMeasureClick);
  on(BtnDetectObject, &TFormMain::BtnDetectObjectClick);
  on(BtnMultiObject, &TFormMain::BtnMultiObjectClick);
  on(BtnColor, &TFormMain::BtnColorClick);
  on(BitBtn1, &TFormMain::BitBtn1Click);
  on(BtnSetting, &TFormMain::BtnSettingClick);
  on(BtnMinimize, &TFormMain::BtnMinimizeClick);
  on(BtnEXIT, &TFormMain::BtnEXITClick);
  on(BtnAbout, &TFormMain::BtnAboutClick);
  on(BtnSaveObj, &TFormMain::BtnSaveObjClick);
  on(Button9, &TFormMain::Button9Click);

  connect(ImageMain, &OverlayView::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
            guarded([&] { ImageMainMouseDown(b, s, x, y); });
          });
  connect(ImageMain, &OverlayView::mouseMove, this, [this](Qt::KeyboardModifiers s, int x, int y) {
    guarded([&] { ImageMainMouseMove(s, x, y); });
  });
  connect(ImageMain, &OverlayView::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
            guarded([&] { ImageMainMouseUp(b, s, x, y); });
          });
  // A fresh capture is painted straight from the reader's picture. The marks get a picture
  // of their own (a 33 MB copy at 4K) a moment later, once the window system has had time
  // to show the overlay: copied at once, it would hold up the Expose that puts the overlay
  // on the screen. A mark drawn before then makes the copy itself.
  connect(
      ImageMain, &OverlayView::painted, this,
      [this] {
        if (session_.marksPrepared() || marksCopyQueued_) return;
        marksCopyQueued_ = true;
        QTimer::singleShot(kMarksCopyDelayMs, this, [this] {
          marksCopyQueued_ = false;
          if (!session_.marksPrepared()) session_.prepareMarks();
        });
      },
      Qt::QueuedConnection);
  connect(RG_MO_Type, &RadioGroup::clicked, this, [this] { guarded([&] { RG_MO_TypeClick(); }); });
  connect(RG_MO_Object, &RadioGroup::clicked, this,
          [this] { guarded([&] { RG_MO_ObjectClick(); }); });
  connect(CK_MO_Draw, &CheckGroup::clicked, this, [this] { guarded([&] { CK_MO_DrawClick(); }); });
  connect(CK_MO_Draw, &CheckGroup::itemClick, this,
          [this](int i) { guarded([&] { CK_MO_DrawItemClick(i); }); });

  overlayWin_->onKey = [this](QKeyEvent* e) { keyPressEvent(e); };
  overlayWin_->onStateChange = [this](QEvent* e) { overlayStateChanged(e); };
  overlayWin_->onResize = [this] {
    if (PanelMain->parentWidget() == overlayWin_)
      PanelMain->setGeometry(0, 0, overlayWin_->width(), kStripHeight);
    PanelMultiObject->setGeometry(0, kStripHeight, overlayWin_->width(), 88);
    keepOverlayOnItsMonitor();
  };
  // Closing the overlay through the window manager ends the program, as closing the strip does.
  overlayWin_->onClose = [this](QCloseEvent* e) { closeEvent(e); };
}

void TFormMain::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    reportError(QString::fromStdString(e.what()));
  } catch (...) {
    reportError(QStringLiteral("An unexpected error occurred."));
  }
}

// ---------------------------------------------------------------------------------------
// Geometry helpers

QRect TFormMain::primaryRect() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect();
}

QScreen* TFormMain::captureScreen() const {
  return captured_ ? captured_.data() : QGuiApplication::primaryScreen();
}

QRect TFormMain::captureRect() const {
  QScreen* s = captureScreen();
  return s ? s->geometry() : QRect();
}

int TFormMain::screenWidth() const { return captureRect().width(); }

int TFormMain::screenHeight() const { return captureRect().height(); }

// The tools' pixels per logical pixel: the screen's ratio, or the capture's own where Qt
// rounded a fractional scale (see OverlayView::scale()).
qreal TFormMain::scale() const { return ImageMain->scale(); }

void TFormMain::centre() {
  // On the primary monitor, wherever it is in the desktop, and on that monitor alone: one
  // narrower than the strip (800 wide, or 1920 device pixels at scale 2) gets a strip as
  // wide as itself, from its left edge. A strip the window manager made wider (i3's dock
  // area) keeps its width.
  const QRect primary = primaryRect();
  const Span span = stripSpan(primary.x(), primary.width(), std::max(width(), kStripWidth));
  if (span.size != width()) resize(span.size, height());
  move(span.start, y());
}

void TFormMain::moveToTop() { move(x(), stripTop()); }

// The primary's top edge, or below the bars the desktop keeps there before ours.
int TFormMain::stripTop() const {
  const std::optional<int> below = dock_->bandTop();
  if (!below || *below <= 0) return primaryRect().y();
  QScreen* s = QGuiApplication::primaryScreen();
  return primaryRect().y() + qRound(*below / (s ? s->devicePixelRatio() : 1.0));
}

int TFormMain::stripDeviceHeight() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return qRound(kStripHeight * (s ? s->devicePixelRatio() : 1.0));
}

void TFormMain::placeDevice(QWidget* w, int x, int y) {
  const qreal s = scale();
  if (s == 1.0)
    w->move(x, y);
  else
    w->move(qFloor(x / s), qFloor(y / s));
}

QPoint TFormMain::devicePos(const QWidget* w) const {
  const qreal s = scale();
  return {qRound(w->x() * s), qRound(w->y() * s)};
}

void TFormMain::setStayOnTop(bool on) {
  stayOnTop_ = on;
  if (QWindow* w = windowHandle()) {
    // Applied to the live window: changing a widget's flags would hide and remap it.
    w->setFlag(Qt::WindowStaysOnTopHint, on);
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
  }
}

void TFormMain::setPanelMainColor(const QColor& c) {
  QPalette p = PanelMain->palette();
  p.setColor(QPalette::Window, c);
  PanelMain->setPalette(p);
}

void TFormMain::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (PanelMain->parentWidget() == this) layOutToolbar();
}

// The toolbar is aligned to the top of the window it is in and follows its width. A window
// manager that lays panels out across the whole monitor (i3) makes the strip wider than
// asked: its controls then stay in the middle, where the strip stands elsewhere.
void TFormMain::layOutToolbar() {
  QWidget* const window = PanelMain->parentWidget();
  PanelMain->setGeometry(0, 0, window->width(), kStripHeight);
  const int offset = window == this && width() > kStripWidth ? (width() - kStripWidth) / 2 : 0;
  if (offset == toolbarOffset_) return;
  for (QWidget* c : PanelMain->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    c->move(c->x() + offset - toolbarOffset_, c->y());
  toolbarOffset_ = offset;
}

// The docked strip out of sight. Unmapped, as a rule; where the window manager would give
// its dock area away at once and move the windows beside it, left mapped and made
// invisible instead, so that the screen read is the one the user saw.
void TFormMain::hideStrip() {
  if (!isVisible()) return;
  if (life_.mayBlankStrip(dock_->isDocked())) {
    if (!life_.stripBlanked()) life_.stripBlankedChanged(dock_->blank(this, true));
    if (life_.stripBlanked()) return;
  }
  hide();
}

void TFormMain::revealStrip() {
  if (life_.stripBlanked()) dock_->blank(this, false);
  life_.stripBlankedChanged(false);
}

void TFormMain::moveToolbar(QWidget* window) {
  if (PanelMain->parentWidget() == window) return;
  // The control that had the keyboard keeps it in its new window.
  QWidget* focused = PanelMain->parentWidget()->focusWidget();
  if (focused && !PanelMain->isAncestorOf(focused)) focused = nullptr;
  PanelMain->setParent(window);
  layOutToolbar();
  if (window == overlayWin_) PanelMain->stackUnder(BtnSaveObj);  // under what the tools show
  PanelMain->show();
  if (focused) focused->setFocus();
  // The dialogs belong to the window the user sees: fluxbox keeps a dialog of the hidden
  // strip under the full-screen overlay.
  for (QWidget* dialog : {static_cast<QWidget*>(FormSetting), FormAbout}) {
    if (!dialog || dialog->parentWidget() == window) continue;
    const bool shown = dialog->isVisible();
    const QPoint at = dialog->pos();
    dialog->setParent(window, dialog->windowFlags());
    dialog->move(at);
    if (shown) dialog->show();
  }
}

// Settings, read at the moment of use.
Thresholds TFormMain::thresholds() const {
  return FormSetting ? FormSetting->thresholds() : Thresholds{};
}
TGraphicsColor TFormMain::lineColor() const {
  return FormSetting ? FormSetting->lineColor() : kDefaultLineColor;
}
bool TFormMain::captureOnEveryTool() const {
  return FormSetting && FormSetting->captureOnEveryTool();
}
bool TFormMain::saveTransparent() const { return FormSetting && FormSetting->saveTransparent(); }

}  // namespace tess
