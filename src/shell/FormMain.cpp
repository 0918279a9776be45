#include "shell/FormMain.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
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
#include <QWindowStateChangeEvent>
#include <QtMath>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "core/Draw.h"
#include "core/PixelMemory.h"
#include "core/Placement.h"
#include "core/Scan.h"
#include "core/Texts.h"
#include "platform/Clipboard.h"
#include "settings/FormSetting.h"
#include "shell/FocusRing.h"
#include "shell/OverlayView.h"
#include "shell/OverlayWindow.h"
#include "shell/Timing.h"
#include "widgets/Controls.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

namespace tess {

namespace {

constexpr int kStripWidth = 1110;
constexpr int kStripHeight = 32;
const QColor kWindowColor(255, 6, 13);      // 853759
const QColor kPanelMainColor(255, 89, 89);  // 5855743
const QColor kPanelMainActive(255, 0, 0);   // 255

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
// This program has no settings of its own, so the user-scope settings are sent to a
// folder that cannot exist (a path under the /dev/null device, not even for root): a read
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

int TFormMain::screenWidth() const { return primaryRect().width(); }

int TFormMain::screenHeight() const { return primaryRect().height(); }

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

// ---------------------------------------------------------------------------------------
// Start, dock, minimise, exit

void TFormMain::FormCreate() {
  setStayOnTop(true);
  CK_MO_Draw->move(RG_MO_Object->pos());
  resize(kStripWidth, kStripHeight);
  centre();
  moveToTop();
  capture_ = Raster();
  for (Shape* s : {ShapeX1Y1, ShapeX2Y2}) {
    connect(s, &Shape::mousePressed, this,
            [this, s](QMouseEvent* e) { guarded([&] { ControlMouseDown(s, *e); }); });
    connect(s, &Shape::mouseMoved, this,
            [this, s](QMouseEvent* e) { guarded([&] { ControlMouseMove(s, *e); }); });
  }
  connect(ShapeX1Y1, &Shape::mouseReleased, this,
          [this] { guarded([&] { ControlMouseUp(ShapeX1Y1); }); });
  connect(ShapeX2Y2, &Shape::mouseReleased, this,
          [this] { guarded([&] { ControlMouseUp(ShapeX2Y2); }); });
  dock_->setAboveEverything(overlayWin_);
  dock_->setPanel(this, true);
  life_.started(primaryPlace());
  dock_->bandMoved = [this] {
    if (!life_.overlayUp() && isVisible()) moveToTop();
  };
  dockStrip();
  move(primaryRect().x(), stripTop());
  setStayOnTop(false);
  QCoreApplication::processEvents();
  centre();
  watchScreens();
  // A program just started is what the user is about to type to.
  QTimer::singleShot(0, this, [this] { focusStrip(); });
}

bool TFormMain::event(QEvent* e) {
  const bool done = QWidget::event(e);
  // Once the strip is on the screen (an update request paints and flushes it), not before:
  // the user sees the strip first.
  if (e->type() == QEvent::UpdateRequest && !overlayPrepared_ && isVisible()) {
    overlayPrepared_ = true;
    QTimer::singleShot(0, this, [this] { prepareOverlay(); });
  }
  return done;
}

// The overlay's paint buffer is a full screen of fresh memory (33 MB at 4K): its page
// faults were most of the first capture's time. They are taken now, on the other core,
// while the user reaches for the button; the pixels are not touched.
void TFormMain::prepareOverlay() {
  if (life_.closed() || life_.overlayUp() || warmer_.joinable()) return;
  overlayWin_->setGeometry(primaryRect());
  overlayWin_->winId();
  // Qt's Wayland backing store makes its buffers at the first paint, and its paint device
  // is no valid object before that: asking for it crashed the program.
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return;
  QBackingStore* store = overlayWin_->backingStore();
  if (!store) return;
  store->resize(overlayWin_->size());
  const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
  if (!image || image->isNull()) return;
  warmer_ = std::thread(populatePages, const_cast<uchar*>(image->constBits()),
                        static_cast<std::size_t>(image->sizeInBytes()));
}

void TFormMain::FormDestroy() {
  if (life_.closed()) return;
  life_.closing();
  capture_ = Raster();
  dock_->undock();
}

void TFormMain::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) overlayStateChanged(e);
}

void TFormMain::overlayStateChanged(QEvent* e) {
  if (life_.ownChangeUnderWay()) return;
  // Our own changes between the strip and the full-screen overlay are no restore; a
  // window coming back from the task bar is.
  const auto* change = static_cast<QWindowStateChangeEvent*>(e);
  if (life_.overlayUp() && !change->oldState().testFlag(Qt::WindowMinimized) &&
      overlayWin_->windowState().testFlag(Qt::WindowMinimized)) {
    life_.managerMinimisedOverlay();
    dock_->undock();  // the window manager minimised the overlay
    return;
  }
  if (change->oldState().testFlag(Qt::WindowMinimized) &&
      !shownWindow()->windowState().testFlag(Qt::WindowMinimized)) {
    // After the window manager has finished bringing the window back: docking may map it
    // again as a panel, which must not cross the manager's own steps.
    QTimer::singleShot(0, this, [this] { guarded([&] { FormWindowStateChange(); }); });
  }
}

void TFormMain::FormWindowStateChange() {
  if (shownWindow()->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  const RestoreStep step = life_.restored(primaryPlace());
  if (step == RestoreStep::Ignore) return;
  dockStrip();
  switch (step) {
    case RestoreStep::EndCapture:
      // The monitors changed while it was minimised: the frozen picture no longer fits
      // the screen it would cover, so the capture ends as "&Stop" ends it.
      BitBtn1Click();
      session_.forgetCapture();
      return;
    case RestoreStep::Overlay:
      // Restored from the overlay it is the full-screen overlay again; moving a full-screen
      // window would take it out of that state.
      showAsOverlay();
      return;
    case RestoreStep::StripAsPanel: {
      WindowLifecycle::OwnChange own(life_);
      hide();
      dock_->setPanel(this, true);
      // Placed before the map: kwin moves no panel afterwards. The style is set before the
      // map too: Qt then maps a new native window, which kwin does not take for the one
      // it knew at the strip's old place.
      setStayOnTop(false);
      move(primaryRect().x(), stripTop());
      if (QWindow* w = windowHandle()) w->setPosition(primaryRect().x(), stripTop());
      show();
      focusStrip();
      break;
    }
    case RestoreStep::Strip:
    case RestoreStep::Ignore:
      break;
  }
  setStayOnTop(false);
  move(primaryRect().x(), stripTop());
  QCoreApplication::processEvents();
  moveToTop();
}

void TFormMain::focusStrip() {
  activateWindow();
  keyboardTries_ = 0;
  takeKeyboardWhenShown();
}

// The focus can go only to a window on the screen: the strip's map is the window manager's
// to finish, so this looks again until it is there (a second at most).
void TFormMain::takeKeyboardWhenShown() {
  if (life_.closed() || life_.overlayUp() || life_.stripRole() != StripRole::Panel || !isVisible())
    return;
  if (windowHandle() && windowHandle()->isExposed()) {
    dock_->takeKeyboard(this);
    return;
  }
  if (++keyboardTries_ < 50) QTimer::singleShot(20, this, [this] { takeKeyboardWhenShown(); });
}

void TFormMain::BitBtn1Click() {
  PanelMultiObject->hide();
  const bool wasVisible = isVisible() || overlayWin_->isVisible();
  {
    WindowLifecycle::OwnChange own(life_);
    // The overlay keeps its size, hidden, for the next capture.
    if (overlayWin_->isVisible()) overlayWin_->hide();
    moveToolbar(this);
    const bool remap = life_.stopped(isVisible());
    if (remap) {
      hide();
      setWindowState(windowState() &
                     ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
      dock_->setPanel(this, true);
    }
    if (wasVisible && !dock_->isDocked()) dockStrip();
    setWindowOpacity(1.0);  // hidden for a capture at 0
    setStayOnTop(true);
    ImageMain->hide();
    // A strip the window manager lays out in its dock area keeps the place it was given
    // there; asking for another only puts Qt's idea of it at odds with the manager's.
    if (life_.stripBlanked()) {
      revealStrip();
      focusStrip();
    } else {
      resize(kStripWidth, kStripHeight);
      centre();
      moveToTop();
    }
    if (remap && wasVisible) {
      show();
      focusStrip();  // the strip was just clicked; a new mapping has lost the focus
    }
  }
  setPanelMainColor(kPanelMainColor);
  apply(session_.stop());
}

void TFormMain::BtnMinimizeClick() {
  // Some window managers (metacity, kwin) focus a panel only after its click has been
  // delivered, so a strip clicked from the outside is not active yet; it is still the
  // window the user is working with.
  const MinimiseStep step =
      life_.minimise(QApplication::applicationState() == Qt::ApplicationActive);
  if (step == MinimiseStep::None) return;
  if (step == MinimiseStep::RestoreShown) {
    shownWindow()->showNormal();  // a restore, followed as one from the task bar
    return;
  }
  {
    WindowLifecycle::OwnChange own(life_);
    switch (step) {
      case MinimiseStep::None:
      case MinimiseStep::RestoreShown:
        return;
      case MinimiseStep::Withdraw:
        // No minimised state to ask for: the windows are withdrawn, and the band with
        // them. Starting the program again (or its Capture Screen action) brings them back.
        revealStrip();
        if (overlayWin_->isVisible()) overlayWin_->hide();
        hide();
        dock_->undock();
        return;
      case MinimiseStep::AskForOverlay:
        // Asked of the window manager, and the band given back only once it has minimised
        // the overlay (see overlayStateChanged): a manager may keep a full-screen window
        // up, and the strip's band must then stay reserved.
        if (dock_->minimize(overlayWin_)) {
          QCoreApplication::processEvents();
          return;
        }
        life_.minimisedByToolkit();
        overlayWin_->showMinimized();
        break;
      case MinimiseStep::OverlayByToolkit:
        overlayWin_->showMinimized();
        break;
      case MinimiseStep::StripToWindow:
        dock_->minimizeAsWindow(this);
        break;
      case MinimiseStep::StripByToolkit:
        showMinimized();
        break;
    }
  }
  dock_->undock();
  QCoreApplication::processEvents();
}

void TFormMain::BringForward() {
  if (const std::optional<bool> overlay = life_.broughtForward()) {
    WindowLifecycle::OwnChange own(life_);
    dockStrip();
    // A strip kept mapped under the overlay (see keepStripMapped) comes back with it.
    if (!*overlay || life_.capabilities().keepStripMapped) show();
    if (*overlay) showAsOverlay();
  }
  QWidget* w = shownWindow();
  if (w->windowState().testFlag(Qt::WindowMinimized)) {
    // As a restore from the task bar: the restore handler docks the strip again.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
  }
  w->raise();
  w->activateWindow();
}

void TFormMain::CaptureScreen() { BtnCapture->click(); }

void TFormMain::BtnEXITClick() {
  dock_->undock();
  QCoreApplication::processEvents();
  QCoreApplication::quit();
}

void TFormMain::closeEvent(QCloseEvent* e) {
  // Closing the main window ends the program, whatever other window is open.
  QWidget::closeEvent(e);
  if (e->isAccepted()) QCoreApplication::quit();
}

void TFormMain::BtnSettingClick() {
  if (FormSetting) FormSetting->ShowOnTop(life_.capabilities().activateDialogs);
}

void TFormMain::BtnAboutClick() {
  if (!FormAbout) return;
  FormAbout->show();
  FormAbout->raise();
}

// ---------------------------------------------------------------------------------------
// Monitors coming, going and changing

void TFormMain::dockStrip() {
  dock_->dock(this, stripDeviceHeight());
  life_.setCapabilities(dock_->capabilities());
}

MonitorPlace TFormMain::primaryPlace() const {
  const PrimaryLayout p = primaryScreenLayout();
  return {p.device.x(),      p.device.y(),       p.device.width(),
          p.device.height(), p.logical.x(),      p.logical.y(),
          p.logical.width(), p.logical.height(), static_cast<double>(p.devicePixelRatio)};
}

void TFormMain::watchScreens() {
  // Several signals come for one change (a mode switch resizes the screen and moves its
  // neighbours): followed once, when they are all in.
  layoutSettle_ = new QTimer(this);
  layoutSettle_->setSingleShot(true);
  layoutSettle_->setInterval(0);
  connect(layoutSettle_, &QTimer::timeout, this,
          [this] { guarded([&] { screenLayoutChanged(); }); });
  auto changed = [this] {
    if (!layoutSettle_->isActive()) layoutSettle_->start();
  };
  auto watch = [this, changed](QScreen* s) {
    connect(s, &QScreen::geometryChanged, this, changed);
    connect(s, &QScreen::physicalDotsPerInchChanged, this, changed);
    // A new scale (Xft.dpi on X11, the output's scale on Wayland) comes as this, or as
    // a geometry change of the logical size alone.
    connect(s, &QScreen::logicalDotsPerInchChanged, this, changed);
  };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* s) {
    watch(s);
    changed();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, changed);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void TFormMain::screenLayoutChanged() {
  // Screens report changes that leave the primary monitor where it was (another
  // monitor's, a window manager setting its resolution hints): those move nothing.
  const bool minimised = windowState().testFlag(Qt::WindowMinimized) ||
                         overlayWin_->windowState().testFlag(Qt::WindowMinimized);
  const LayoutStep step = life_.layoutChanged(primaryPlace(), minimised);
  if (step == LayoutStep::Ignore) return;
  // The frozen picture no longer matches the screen it would cover: end the capture as
  // "&Stop" does rather than show it stretched or misplaced. A new scale alone counts:
  // the overlay would show the picture magnified, and the tools read it at the old places.
  if (step == LayoutStep::EndCapture) BitBtn1Click();
  // Nor is a tool chosen later to bring it back.
  session_.forgetCapture();
  if (QWindow* w = windowHandle()) w->setScreen(QGuiApplication::primaryScreen());
  centre();
  moveToTop();
  if (dock_->isDocked()) dockStrip();
}

// ---------------------------------------------------------------------------------------
// Capture and tool buttons

// The overlay is an ordinary window in the full-screen state on the primary monitor: every
// window manager then puts it over the whole monitor, above its panels, wherever that
// monitor is. The strip is a panel, so that window managers keep it at the top edge, in
// the band it reserves, instead of pushing it below the reservation like other windows.
void TFormMain::showAsOverlay(bool withStrip, bool anew) {
  WindowLifecycle::OwnChange own(life_);
  OverlayWindow* const ov = overlayWin_;
  const bool fromStrip = anew || !life_.overlayUp() || !ov->isVisible() ||
                         ov->windowState().testFlag(Qt::WindowMinimized);
  if (fromStrip) {
    moveToolbar(ov);
    life_.overlayShown();
    ov->winId();
    if (QWindow* w = ov->windowHandle()) w->setScreen(QGuiApplication::primaryScreen());
    if (ov->geometry() != primaryRect() || !ov->windowState().testFlag(Qt::WindowFullScreen)) {
      ov->setWindowState(ov->windowState() &
                         ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
      ov->setGeometry(primaryRect());
    }
    // Restored from a task bar or not, the overlay comes up shown, never iconified.
    ov->setWindowState(Qt::WindowFullScreen);
  }
  ov->show();
  life_.overlayShown();
  // The strip goes once the overlay is on its way (out of sight already, or under it).
  if (fromStrip && withStrip) hideStrip();
}

void TFormMain::grabScreen(bool& overlayKept) {
  // Out of the picture first. The struts stay where they are (the dock keeps them on a
  // window of its own), so nothing else on the screen moves while we read it. The X11
  // reader itself waits until whatever we uncovered has been repainted, for as long as
  // that takes and no longer.
  //
  // Where the desktop allows it, our windows stay mapped and the screen source takes them
  // off the screen for the read: taken from the overlay, the window manager has nothing to
  // do (it would otherwise let go of the overlay and manage it anew) and the overlay keeps
  // the keyboard; taken from the strip, the strip goes only once the overlay is on its
  // way, and the window manager maps the one while it lets go of the other.
  // Only the strip and the overlay: a Setting or About window open on the screen is part of
  // what is captured, as any other window.
  overlayKept = false;
  std::vector<QWindow*> shown;
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(overlayWin_)})
    if (w->isVisible() && w->windowHandle()) shown.push_back(w->windowHandle());
  const bool concealed = screen_->conceal(shown);
  if (concealed)
    overlayKept = life_.overlayUp() && overlayWin_->isVisible() &&
                  !overlayWin_->windowState().testFlag(Qt::WindowMinimized);
  if (!concealed) {
    WindowLifecycle::OwnChange own(life_);
    hideStrip();
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(overlayWin_)})
      if (w->isVisible() && !(w == this && life_.stripBlanked())) {
        w->setWindowOpacity(0.0);  // no fading out under a compositor
        w->hide();
      }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  timingMark("hidden");
  ImageMain->setVisible(true);
  ImageMain->setGeometry(0, 0, screenWidth(), screenHeight());
  screen_->grab(capture_);
  timingMark("screen-read");
}

void TFormMain::BtnCaptureClick() {
  // A desktop that does not let us read the screen at all: say so, and leave the strip as
  // it is rather than freezing a picture of nothing.
  screen_->checkReadable();
  timingMark("capture-click");
  setStayOnTop(false);
  apply(session_.beginCapture(toolSettings()));
  setPanelMainColor(kPanelMainActive);

  std::exception_ptr failure;
  bool overlayKept = false;
  try {
    grabScreen(overlayKept);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!overlayKept) {
    // Whatever happened, the window comes back as the full-screen overlay. It is asked for
    // first and painted (below) while the window manager does its part of showing it,
    // from scratch: it was hidden for the read.
    // Opaque again before it is mapped: a compositor fades a window in up to the opacity
    // it has when mapped (xcompmgr -f), and a window mapped at 0 stayed invisible.
    overlayWin_->setWindowOpacity(1.0);
    showAsOverlay(false, true);
  }
  BtnMeasure->setEnabled(true);
  BtnDetectObject->setEnabled(true);
  BtnMultiObject->setEnabled(true);
  BtnColor->setEnabled(true);
  if (!overlayKept) {
    overlayWin_->raise();
    overlayWin_->activateWindow();
  }
  apply(session_.endCapture(failure != nullptr, toolSettings()));
  ImageMain->update();
  timingMark("shown");
  if (overlayKept) {
    // Painted while still off the screen (X keeps nothing of it there: the paint only
    // fills the window's buffer), then put back: the server's Expose has the buffer sent,
    // one full-screen copy to the screen.
    overlayWin_->repaint();
    screen_->reveal();
    timingMark("on-screen");
  } else {
    // Mapped anew: painted while the window manager maps it; the strip, kept on the screen
    // for the read but out of sight, goes now, under the overlay.
    overlayWin_->paintAhead();
    hideStrip();
    screen_->reveal();
  }
  if (failure) std::rethrow_exception(failure);
}

void TFormMain::BtnStandar() {
  if (session_.captureBeforeTool()) BtnCapture->click();
  if (session_.captureAgainBeforeTool(toolSettings())) BtnCapture->click();
  setStayOnTop(false);
  showAsOverlay();
  overlayWin_->raise();
  overlayWin_->activateWindow();
  ImageMain->setVisible(true);
  setPanelMainColor(kPanelMainActive);
}

void TFormMain::BtnMeasureClick() {
  BtnStandar();
  apply(session_.chooseTool(kToolMeasure));
}

void TFormMain::BtnDetectObjectClick() {
  BtnStandar();
  apply(session_.chooseTool(kToolDetect));
}

void TFormMain::BtnColorClick() {
  BtnStandar();
  apply(session_.chooseTool(kToolColorPick));
}

void TFormMain::BtnMultiObjectClick() {
  BtnStandar();
  apply(session_.multiObject(RG_MO_Type->itemIndex()));
}

}  // namespace tess
