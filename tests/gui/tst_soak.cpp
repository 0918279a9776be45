// A long random session against the main window: mouse on the overlay and the handles,
// tool buttons, the multi-object panel, settings, captures (some failing, some of another
// screen) and saves (some to paths that cannot be written). After every event: no error
// but the expected ones, slots and measurement as the tools may leave them, and the overlay
// equal to the capture outside the marks the last drawing may have left.
//
// TESSARON_SOAK_EVENTS (default 100000) and TESSARON_SOAK_SEED choose the run; a failure
// prints the seed, the event number and the events before it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Fixture.h"
#include "shell/OverlayView.h"
#include "widgets/Groups.h"
#include "widgets/Shape.h"

using namespace tess;
using namespace tess::test;

namespace {

int envInt(const char* name, int fallback) {
  const QByteArray v = qgetenv(name);
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? n : fallback;
}

bool similarTo(Pixel a, Pixel b, Thresholds t) {
  const auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(pixelRed(a), pixelRed(b)) <= t.r && d(pixelGreen(a), pixelGreen(b)) <= t.g &&
         d(pixelBlue(a), pixelBlue(b)) <= t.b;
}

QStringList namesIn(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

QByteArray contentsOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every name in the folder with its bytes (hidden ones included: that is where a temporary
// file would be left); folders show as "/".
QMap<QString, QByteArray> snapshotOf(const QString& dir) {
  QMap<QString, QByteArray> files;
  for (const QString& name : namesIn(dir)) {
    const QString path = dir + QLatin1Char('/') + name;
    files[name] = QFileInfo(path).isDir() ? QByteArray("/") : contentsOf(path);
  }
  return files;
}

const QString kScreenFailure = QStringLiteral("The screen could not be read");
const QString kEmptySlot = QStringLiteral("The selected object is empty");
const QByteArray kOldBytes("old picture\0\x01\x02\xff", 15);

// The ways a chosen file cannot be written. Each one must fail with a message naming the
// file, leave the folder as it was and an existing file of that name byte for byte.
enum class BadSave {
  MissingFolder,
  UnknownExtension,
  NoExtension,
  ExistingFolder,
  FileSizeLimit,
  NameTooLong,
  FolderIsAFile,
};
constexpr int kBadSaveKinds = 7;

// Sets up the folder for `kind` and returns the path the chooser gives.
QString prepareBadSave(const QString& dir, BadSave kind) {
  switch (kind) {
    case BadSave::MissingFolder:
      return dir + QStringLiteral("/gone/cut.png");
    case BadSave::UnknownExtension: {
      QFile f(dir + QStringLiteral("/keep.xyz"));
      if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write(kOldBytes);
      return f.fileName();
    }
    case BadSave::NoExtension:
      return dir + QStringLiteral("/cut");
    case BadSave::ExistingFolder:
      QDir(dir).mkpath(QStringLiteral("folder.png"));
      return dir + QStringLiteral("/folder.png");
    case BadSave::FileSizeLimit: {
      QFile f(dir + QStringLiteral("/keep.bmp"));
      if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write(kOldBytes);
      return f.fileName();
    }
    case BadSave::NameTooLong:  // longer than the 255 bytes a name may have
      return dir + QLatin1Char('/') + QString(300, QLatin1Char('n')) + QStringLiteral(".png");
    case BadSave::FolderIsAFile: {
      QFile f(dir + QStringLiteral("/plain.png"));
      if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write(kOldBytes);
      return f.fileName() + QStringLiteral("/cut.png");
    }
  }
  return {};
}

// Clicks Save with the file size limited so the write fails after a few bytes (no BMP is
// that small): the disk filling up half-way.
void clickWithFileSizeLimit(QPushButton* save) {
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const rlimit small{40, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  save->click();
  ::setrlimit(RLIMIT_FSIZE, &old);
}

class Soak {
 public:
  Soak(Fixture& f, unsigned seed, const QString& dir)
      : f_(f), m_(*f.main), rng_(seed), seed_(seed), dir_(dir) {}

  bool run(int events);
  QString report() const;

 private:
  // One event; false when a check failed (why_ says which).
  bool step();
  bool fail(const QString& why) {
    why_ = why;
    return false;
  }
  void log(const QString& e) {
    events_.push_back(e);
    if (events_.size() > 40) events_.pop_front();
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  QPoint point();
  Raster picture();
  void sendMouse(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers k);

  // What the overlay may show besides the capture: the rectangles of the last drawing.
  using Region = std::vector<Rect>;
  static void addOutline(Region& r, int x0, int y0, int x1, int y1);
  static Rect box(int x0, int y0, int x1, int y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  Region checkedOutlines() const;
  bool overlayMatches() const;
  QString firstDifference() const;

  bool mouseEvent(int kind);
  bool handleEvent();
  bool panelEvent();
  void settingsEvent();
  bool captureEvent(bool viaToolButton);
  bool saveEvent();
  bool checkSlots(const ToolState& before, bool detection, bool handleUp, QPoint dragEnd);
  bool checkNewErrors(int before, const QStringList& allowed);

  Fixture& f_;
  TFormMain& m_;
  std::mt19937 rng_;
  unsigned seed_;
  QString dir_;
  int index_ = 0;
  Region allowed_;
  std::deque<QString> events_;
  QString why_;
  int saves_ = 0;
  Shape* pressed_ = nullptr;

 public:
  // What the session did, to show it reached everything.
  struct Counts {
    int moves = 0, presses = 0, releases = 0, detections = 0, handleStores = 0, captures = 0,
        failedCaptures = 0, saved = 0, badSaves = 0, cancelled = 0, emptySlots = 0, panel = 0;
  } counts;
};

QPoint Soak::point() {
  const Raster& c = m_.session().capture();
  const int w = std::max(1, c.width()), h = std::max(1, c.height());
  const int r = pick(0, 99);
  if (r < 70) return {pick(0, w - 1), pick(0, h - 1)};
  if (r < 80) return {pick(0, w + 1) == 0 ? 0 : w - pick(0, 1), pick(0, h)};  // on the edges
  if (r < 90) return {pick(-300, -1), pick(-300, h + 300)};
  return {pick(-3000, 4000), pick(-3000, 4000)};
}

// A background with a little noise and a few blocks, so that runs and objects form.
Raster Soak::picture() {
  const QSize s = screenSize();
  int w = 0, h = 0;
  const int r = pick(0, 99);
  if (r < 75) {
    w = pick(40, 240);
    h = pick(30, 180);
  } else if (r < 82) {
    w = s.width();
    h = s.height();
  } else if (r < 88) {
    w = pick(200, 900);
    h = pick(1, 4);
  } else if (r < 93) {
    w = pick(1, 4);
    h = pick(200, 700);
  } else if (r < 98) {
    w = pick(1, 3);
    h = pick(1, 3);
  }  // else empty: a screen that gave no pixels
  const auto colour = [&] { return rgb(pick(0, 255), pick(0, 255), pick(0, 255)); };
  Raster pic(w, h, colour());
  for (int n = pick(0, 6); n > 0; --n) {
    const int x = pick(-10, std::max(0, w)), y = pick(-10, std::max(0, h));
    pic.fill({x, y, x + pick(2, 60), y + pick(2, 60)}, colour());
  }
  for (int n = pick(0, w * h / 50); n > 0; --n) {
    const int x = pick(0, w - 1), y = pick(0, h - 1);
    const Pixel p = pic.at(x, y);
    pic.set(x, y,
            rgb(std::clamp(pixelRed(p) + pick(-4, 4), 0, 255), pixelGreen(p),
                std::clamp(pixelBlue(p) + pick(-4, 4), 0, 255)));
  }
  return pic;
}

void Soak::sendMouse(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers k) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
  QMouseEvent e(type, QPointF(p), child<OverlayView>(m_, "ImageMain")->mapToGlobal(QPointF(p)),
                type == QEvent::MouseMove ? Qt::NoButton : b, held, k);
  QApplication::sendEvent(child<OverlayView>(m_, "ImageMain"), &e);
}

// The pixels an outline covers, as its four sides (the larger column and row left out).
void Soak::addOutline(Region& r, int x0, int y0, int x1, int y1) {
  const Rect b = box(x0, y0, x1, y1);
  if (b.empty()) return;
  r.push_back({b.left, b.top, b.right, b.top + 1});
  r.push_back({b.left, b.bottom - 1, b.right, b.bottom});
  r.push_back({b.left, b.top, b.left + 1, b.bottom});
  r.push_back({b.right - 1, b.top, b.right, b.bottom});
}

Soak::Region Soak::checkedOutlines() const {
  Region r;
  for (int k = 0; k < kUsedSlotCount; ++k) {
    if (!child<CheckGroup>(m_, "CK_MO_Draw")->checked(k)) continue;
    const Type_Rectangle& s = m_.session().state().MyRectangle[static_cast<std::size_t>(k)];
    addOutline(r, s.XMin, s.YMin, s.XMax, s.YMax);
  }
  return r;
}

// Row by row: the spans outside every allowed rectangle must equal the capture.
QString Soak::firstDifference() const {
  const Raster& cap = m_.session().capture();
  const Raster& ov = overlayOf(m_);
  if (ov.width() != cap.width() || ov.height() != cap.height())
    return QStringLiteral("overlay %1x%2, capture %3x%4")
        .arg(ov.width())
        .arg(ov.height())
        .arg(cap.width())
        .arg(cap.height());
  for (int y = 0; y < cap.height(); ++y)
    for (int x = 0; x < cap.width(); ++x) {
      const bool inside = std::any_of(allowed_.begin(), allowed_.end(),
                                      [&](const Rect& r) { return r.contains(x, y); });
      if (!inside && ov.at(x, y) != cap.at(x, y))
        return QStringLiteral("at (%1,%2): %3 instead of %4")
            .arg(x)
            .arg(y)
            .arg(ov.at(x, y), 8, 16)
            .arg(cap.at(x, y), 8, 16);
    }
  return {};
}

bool Soak::overlayMatches() const {
  const Raster& cap = m_.session().capture();
  const Raster& ov = overlayOf(m_);
  if (ov.width() != cap.width() || ov.height() != cap.height()) return false;
  std::vector<std::pair<int, int>> spans;
  for (int y = 0; y < cap.height(); ++y) {
    spans.clear();
    for (const Rect& r : allowed_) {
      const Rect c = r.intersected({0, y, cap.width(), y + 1});
      if (!c.empty()) spans.emplace_back(c.left, c.right);
    }
    std::sort(spans.begin(), spans.end());
    int x = 0;
    for (auto [l, r] : spans) {
      if (l > x && !std::equal(cap.row(y) + x, cap.row(y) + l, ov.row(y) + x)) return false;
      x = std::max(x, r);
    }
    if (x < cap.width() && !std::equal(cap.row(y) + x, cap.row(y) + cap.width(), ov.row(y) + x))
      return false;
  }
  return true;
}

bool Soak::checkNewErrors(int before, const QStringList& allowed) {
  for (int i = before; i < f_.errors.size(); ++i) {
    const QString& e = f_.errors[i];
    if (!std::any_of(allowed.begin(), allowed.end(),
                     [&](const QString& a) { return e.contains(a); }))
      return fail(QStringLiteral("unexpected error: ") + e);
  }
  return true;
}

// Slots change only through a detection (inside the capture, in order, within the
// dragged rectangle, never empty both ways) or a handle release (whatever the handles say).
bool Soak::checkSlots(const ToolState& before, bool detection, bool handleUp, QPoint dragEnd) {
  const ToolState& s = m_.session().state();
  const Raster& cap = m_.session().capture();
  const int k = child<RadioGroup>(m_, "RG_MO_Object")->itemIndex();
  for (int i = 0; i < kSlotCount; ++i) {
    const Type_Rectangle& now = s.MyRectangle[static_cast<std::size_t>(i)];
    const Type_Rectangle& was = before.MyRectangle[static_cast<std::size_t>(i)];
    if (now == was) continue;
    if (i != k || !(detection || handleUp))
      return fail(QStringLiteral("slot %1 changed by an event that does not write it").arg(i));
    if (handleUp) {
      if (now != Type_Rectangle{s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax, was.Color})
        return fail(QStringLiteral("handle release stored something else than the handles"));
      continue;
    }
    // The dragged rectangle, put in order and clipped as the search clips it.
    const int L = std::clamp(std::min(before.Tool2_XMin, dragEnd.x()), 0, cap.width() - 1);
    const int R = std::clamp(std::max(before.Tool2_XMin, dragEnd.x()), 0, cap.width() - 1);
    const int T = std::clamp(std::min(before.Tool2_YMin, dragEnd.y()), 0, cap.height() - 1);
    const int B = std::clamp(std::max(before.Tool2_YMin, dragEnd.y()), 0, cap.height() - 1);
    if (!(L <= now.XMin && now.XMin <= now.XMax && now.XMax <= R + 1 && T <= now.YMin &&
          now.YMin <= now.YMax && now.YMax <= B + 1))
      return fail(
          QStringLiteral("detected slot (%1,%2)-(%3,%4) not inside the drag (%5,%6)-(%7,%8)")
              .arg(now.XMin)
              .arg(now.YMin)
              .arg(now.XMax)
              .arg(now.YMax)
              .arg(L)
              .arg(T)
              .arg(R)
              .arg(B));
    if (now.XMin == now.XMax && now.YMin == now.YMax)
      return fail(QStringLiteral("an empty detection was stored"));
    if (now.Color != toGraphicsColor(cap.at(L, T)))
      return fail(QStringLiteral("the background colour is not the drag's top-left pixel"));
    const Type_Measure want{
        now.XMax - now.XMin, now.YMax - now.YMin, now.XMin, now.YMin, now.XMax, now.YMax};
    if (s.MyMeasure != want) return fail(QStringLiteral("MyMeasure is not the detected slot"));
  }
  return true;
}

bool Soak::mouseEvent(int kind) {
  const ToolState before = m_.session().state();
  const QPoint p = point();
  const Qt::KeyboardModifiers k = chance(30) ? Qt::ShiftModifier : Qt::NoModifier;
  const Qt::MouseButton b = chance(85) ? Qt::LeftButton : Qt::RightButton;
  const Raster& cap = m_.session().capture();
  const Pixel pen = toPixel(f_.settings->lineColor());
  const char* names[] = {"press", "move", "release"};
  log(QStringLiteral("%1 (%2,%3)%4 tool %5")
          .arg(QLatin1String(names[kind]))
          .arg(p.x())
          .arg(p.y())
          .arg(k ? QStringLiteral(" shift") : QString())
          .arg(before.MyTool));
  const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseMove,
                                QEvent::MouseButtonRelease};
  sendMouse(types[kind], p, b, k);
  const ToolState& s = m_.session().state();
  int* const tally[] = {&counts.presses, &counts.moves, &counts.releases};
  ++*tally[kind];
  if (kind == 2 && s.MyRectangle != before.MyRectangle) ++counts.detections;

  if (kind == 1 && before.MyIsLoad) {
    if (before.MyTool == kToolMeasure) {
      allowed_ = {{INT_MIN, p.y(), INT_MAX, p.y() + 1}, {p.x(), INT_MIN, p.x() + 1, INT_MAX}};
      const Type_Measure& me = s.MyMeasure;
      if (cap.contains(p.x(), p.y())) {
        if (!(0 <= me.XMin && me.XMin <= p.x() && p.x() < me.XMax && me.XMax <= cap.width() &&
              0 <= me.YMin && me.YMin <= p.y() && p.y() < me.YMax && me.YMax <= cap.height()))
          return fail(QStringLiteral("measured runs do not hold the point"));
        const Raster& ov = overlayOf(m_);
        if (ov.at(me.XMin, p.y()) != pen || ov.at(me.XMax - 1, p.y()) != pen ||
            ov.at(p.x(), me.YMin) != pen || ov.at(p.x(), me.YMax - 1) != pen)
          return fail(QStringLiteral("the crosshair does not span the measured runs"));
      } else if (me != Type_Measure{0, 0, p.x(), p.y(), p.x(), p.y()}) {
        return fail(QStringLiteral("a point outside the capture measured something"));
      }
    } else if (before.MyTool == kToolMultiMeasure) {
      allowed_ = checkedOutlines();
      allowed_.push_back({INT_MIN, p.y(), INT_MAX, p.y() + 1});
      allowed_.push_back({p.x(), INT_MIN, p.x() + 1, INT_MAX});
    } else if (before.MyTool == kToolDetect && before.MyIsTool2) {
      allowed_.clear();
      addOutline(allowed_, before.Tool2_XMin, before.Tool2_YMin, p.x(), p.y());
    }
  }
  if (kind == 2) {
    if (before.MyTool == kToolDetect) {
      allowed_ = {box(s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax)};
    } else if (before.MyTool == kToolColorPick) {
      allowed_.clear();
      if (k) allowed_.push_back({p.x() - 100, p.y() - 100, p.x() + 100, p.y() + 100});
    }
  }
  const bool measureMove = kind == 1 && before.MyIsLoad && before.MyTool == kToolMeasure;
  if (!measureMove && !(kind == 2 && before.MyTool == kToolDetect) &&
      s.MyMeasure != before.MyMeasure)
    return fail(QStringLiteral("MyMeasure changed without a measurement or detection"));
  return checkSlots(before, kind == 2 && before.MyTool == kToolDetect, false, p);
}

bool Soak::handleEvent() {
  const ToolState before = m_.session().state();
  Shape* h = chance(50) ? child<Shape>(m_, "ShapeX1Y1") : child<Shape>(m_, "ShapeX2Y2");
  if (before.InReposition && pressed_) h = pressed_;  // it has the mouse grabbed
  // A drag under way mostly goes on; a shown handle is often taken.
  const int r = before.InReposition ? pick(15, 99) : h->isVisible() ? pick(0, 30) : pick(15, 99);
  const QPoint at = point();
  if (r < 15) {
    log(QStringLiteral("handle %1 down at (%2,%3)").arg(h->objectName()).arg(at.x()).arg(at.y()));
    handleMouse(h, QEvent::MouseButtonPress, at);
    pressed_ = h;
  } else if (r < 85) {
    const bool shift = chance(20);
    log(QStringLiteral("handle %1 move to (%2,%3)%4")
            .arg(h->objectName())
            .arg(at.x())
            .arg(at.y())
            .arg(shift ? QStringLiteral(" shift") : QString()));
    handleMouse(h, QEvent::MouseMove, at, shift ? Qt::ShiftModifier : Qt::NoModifier);
    const ToolState& s = m_.session().state();
    if (before.InReposition && !shift && before.MyTool == kToolDetect) {
      allowed_.clear();
      addOutline(allowed_, s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax);
    }
  } else {
    log(QStringLiteral("handle %1 up").arg(h->objectName()));
    handleMouse(h, QEvent::MouseButtonRelease, at);
    const ToolState& s = m_.session().state();
    const bool stored = before.InReposition && before.MyTool == kToolDetect;
    if (stored) {
      allowed_ = {box(s.Tool2_XMin, s.Tool2_YMin, s.Tool2_XMax, s.Tool2_YMax)};
      ++counts.handleStores;
    }
    if (s.InReposition) return fail(QStringLiteral("still repositioning after the release"));
    return checkSlots(before, false, stored, {});
  }
  return checkSlots(before, false, false, {});
}

bool Soak::panelEvent() {
  const ToolState before = m_.session().state();
  const int r = pick(0, 99);
  if (r < 25) {
    const int i = pick(0, 1);
    log(QStringLiteral("RG_MO_Type %1").arg(i));
    child<RadioGroup>(m_, "RG_MO_Type")->item(i)->click();
  } else if (r < 50 && child<RadioGroup>(m_, "RG_MO_Object")->isVisible()) {
    const int i = pick(0, kUsedSlotCount - 1);
    log(QStringLiteral("RG_MO_Object %1").arg(i));
    child<RadioGroup>(m_, "RG_MO_Object")->item(i)->click();
  } else if (r < 90 && child<CheckGroup>(m_, "CK_MO_Draw")->isVisible()) {
    const int i = pick(0, kUsedSlotCount - 1);
    log(QStringLiteral("CK_MO_Draw %1").arg(i));
    child<CheckGroup>(m_, "CK_MO_Draw")->item(i)->click();
    allowed_ = checkedOutlines();
  } else {
    log(QStringLiteral("Hide"));
    child<QPushButton>(m_, "Button9")->click();
  }
  ++counts.panel;
  return checkSlots(before, false, false, {});
}

void Soak::settingsEvent() {
  TFormSetting& st = *f_.settings;
  switch (pick(0, 5)) {
    case 0:
      st.CB_Level->setCurrentIndex(pick(0, 4));
      break;
    case 1:
    case 2: {
      QSlider* s[] = {st.tR, st.tG, st.tB};
      s[pick(0, 2)]->setValue(chance(50) ? pick(0, 20) : pick(0, 255));
      break;
    }
    case 3:
      st.CB_CaptureScreen->setChecked(chance(25));  // mostly off: each tool would capture
      break;
    case 4:
      st.CB_SaveTransparent->toggle();
      break;
    case 5:
      st.Shape1->setBrushColor(QColor(pick(0, 255), pick(0, 255), pick(0, 255)));
      break;
  }
  log(QStringLiteral("settings: thresholds %1 %2 %3, capture on tool %4, transparent %5")
          .arg(st.tR->value())
          .arg(st.tG->value())
          .arg(st.tB->value())
          .arg(st.captureOnEveryTool())
          .arg(st.saveTransparent()));
}

// A capture (sometimes of another screen, sometimes failing), directly or through a tool
// button, which captures when nothing was captured yet or the setting asks for it.
bool Soak::captureEvent(bool viaToolButton) {
  const ToolState before = m_.session().state();
  if (chance(40)) f_.screen->picture() = picture();
  const bool failing = chance(8);
  f_.screen->setFailing(failing);
  const int grabs = f_.screen->grabs();
  const int errors = f_.errors.size();
  QPushButton* tools[] = {child<QPushButton>(m_, "BtnMeasure"),
                          child<QPushButton>(m_, "BtnDetectObject"),
                          child<QPushButton>(m_, "BtnMultiObject"),
                          child<QPushButton>(m_, "BtnColor"), child<QPushButton>(m_, "BitBtn1")};
  QPushButton* b = viaToolButton ? tools[pick(0, 4)] : child<QPushButton>(m_, "BtnCapture");
  log(QStringLiteral("%1 (screen %2x%3%4)")
          .arg(b->objectName())
          .arg(f_.screen->picture().width())
          .arg(f_.screen->picture().height())
          .arg(failing ? QStringLiteral(", failing") : QString()));
  b->click();
  f_.screen->setFailing(false);
  const bool grabbed = f_.screen->grabs() != grabs;
  if (grabbed) ++(failing ? counts.failedCaptures : counts.captures);
  if (!checkNewErrors(errors, grabbed && failing ? QStringList{kScreenFailure} : QStringList{}))
    return false;
  if (grabbed && failing && f_.errors.size() == errors)
    return fail(QStringLiteral("a failing capture reported nothing"));
  if (grabbed && failing && (m_.overlayWindow()->isVisible() || !m_.isVisible()))
    return fail(QStringLiteral("a failing capture left an overlay instead of the strip"));
  if (grabbed && !failing) {
    allowed_.clear();
    if (!(m_.session().capture() == f_.screen->picture()))
      return fail(QStringLiteral("the capture is not the screen"));
  }
  if (m_.session().state().MyTool != kToolNone && !m_.session().state().MyIsLoad)
    return fail(QStringLiteral("a tool without a capture"));
  return checkSlots(before, false, false, {});
}

// Save Object for the chosen slot, to a good file, a bad one, or cancelled.
bool Soak::saveEvent() {
  const ToolState before = m_.session().state();
  const int k = child<RadioGroup>(m_, "RG_MO_Object")->itemIndex();
  const Type_Rectangle slot = before.MyRectangle[static_cast<std::size_t>(k)];
  const Raster& cap = m_.session().capture();
  const Rect cut = box(slot.XMin, slot.YMin, slot.XMax, slot.YMax).intersected(cap.bounds());
  const int r = pick(0, 99);
  const QStringList names = namesIn(dir_);
  const int errors = f_.errors.size();
  bool asked = false;

  if (r < 15) {
    log(QStringLiteral("save slot %1, cancelled").arg(k));
    m_.chooseSaveFile = [&] {
      asked = true;
      return std::optional<QString>();
    };
    child<QPushButton>(m_, "BtnSaveObj")->click();
    if (!checkNewErrors(errors, {kEmptySlot})) return false;
    if (namesIn(dir_) != names) return fail(QStringLiteral("a cancelled save wrote something"));
    ++(f_.errors.size() == errors ? counts.cancelled : counts.emptySlots);
  } else if (r < 60) {
    const QString exts[] = {QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                            QStringLiteral("PNG")};
    const QString ext = exts[pick(0, 3)];
    const QString file = dir_ + QStringLiteral("/cut-%1.%2").arg(++saves_ % 4).arg(ext);
    log(QStringLiteral("save slot %1 (%2,%3)-(%4,%5) to %6")
            .arg(k)
            .arg(slot.XMin)
            .arg(slot.YMin)
            .arg(slot.XMax)
            .arg(slot.YMax)
            .arg(file));
    m_.chooseSaveFile = [&] {
      asked = true;
      return std::optional<QString>(file);
    };
    QFile::remove(file);
    child<QPushButton>(m_, "BtnSaveObj")->click();
    if (!checkNewErrors(errors, {kEmptySlot})) return false;
    if (cut.empty()) {
      if (asked || f_.errors.size() != errors + 1)
        return fail(QStringLiteral("an empty slot was not refused"));
      ++counts.emptySlots;
      return true;
    }
    QStringList want = names;
    if (!want.contains(QFileInfo(file).fileName())) want << QFileInfo(file).fileName();
    want.sort();
    if (namesIn(dir_) != want) return fail(QStringLiteral("the folder holds other files"));
    const QImage img(file);
    if (img.size() != QSize(cut.width(), cut.height()))
      return fail(QStringLiteral("saved %1x%2, the slot is %3x%4")
                      .arg(img.width())
                      .arg(img.height())
                      .arg(cut.width())
                      .arg(cut.height()));
    if (ext != QLatin1String("jpg")) {
      const bool transparent = f_.settings->saveTransparent();
      const Thresholds t = f_.settings->thresholds();
      for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x) {
          const Pixel p = cap.at(cut.left + x, cut.top + y) | kOpaque;
          const bool cleared = transparent && similarTo(p, toPixel(slot.Color), t);
          const QRgb got = img.pixel(x, y);
          if (cleared ? qAlpha(got) != 0 : got != p)
            return fail(QStringLiteral("saved pixel (%1,%2) is %3").arg(x).arg(y).arg(got, 8, 16));
        }
    }
    ++counts.saved;
  } else {
    const BadSave kind = static_cast<BadSave>(pick(0, kBadSaveKinds - 1));
    const QString file = prepareBadSave(dir_, kind);
    const QMap<QString, QByteArray> prepared = snapshotOf(dir_);
    log(QStringLiteral("save slot %1 to the bad path %2").arg(k).arg(file));
    m_.chooseSaveFile = [&] {
      asked = true;
      return std::optional<QString>(file);
    };
    if (kind == BadSave::FileSizeLimit)
      clickWithFileSizeLimit(child<QPushButton>(m_, "BtnSaveObj"));
    else
      child<QPushButton>(m_, "BtnSaveObj")->click();
    if (!checkNewErrors(errors, {kEmptySlot, QStringLiteral("Could not save \"") + file}))
      return false;
    if (f_.errors.size() != errors + 1)
      return fail(QStringLiteral("a save to %1 did not report one error").arg(file));
    if (snapshotOf(dir_) != prepared)
      return fail(QStringLiteral("a failed save changed the folder"));
    ++(asked ? counts.badSaves : counts.emptySlots);
  }
  if (!child<QPushButton>(m_, "BtnSaveObj")->isHidden())
    return fail(QStringLiteral("Save Object still shown"));
  return checkSlots(before, false, false, {});
}

bool Soak::step() {
  const int errors = f_.errors.size();
  const int r = pick(0, 999);
  bool ok = true;
  if (r < 420) {
    // A pressed handle has the mouse grabbed: the moves go to it.
    ok = m_.session().state().InReposition && chance(70) ? handleEvent() : mouseEvent(1);
  } else if (r < 540) {
    ok = mouseEvent(0);
  } else if (r < 660) {
    ok = mouseEvent(2);
  } else if (r < 780) {
    ok = handleEvent();
  } else if (r < 850) {
    // Only what the user can reach: the panel when it is shown inside the window (before
    // the first capture it lies below the slim toolbar).
    const bool reachable =
        child<QFrame>(m_, "PanelMultiObject")->isVisible() &&
        m_.rect().contains(child<QFrame>(m_, "PanelMultiObject")->geometry().topLeft());
    ok = reachable ? panelEvent() : mouseEvent(1);
  } else if (r < 880) {
    settingsEvent();
  } else if (r < 888) {
    ok = captureEvent(false);
  } else if (r < 940) {
    ok = captureEvent(true);
  } else if (r < 970) {
    ok = child<QPushButton>(m_, "BtnSaveObj")->isVisible() ? saveEvent() : mouseEvent(1);
  } else {
    // Measuring moves again: most of a session is the mouse over the picture.
    ok = mouseEvent(1);
  }
  if (!ok) return false;
  if (!checkNewErrors(errors, {kScreenFailure, kEmptySlot, QStringLiteral("Could not save")}))
    return false;
  const ToolState& s = m_.session().state();
  if (s.MyMeasure.Width != s.MyMeasure.XMax - s.MyMeasure.XMin ||
      s.MyMeasure.Height != s.MyMeasure.YMax - s.MyMeasure.YMin)
    return fail(QStringLiteral("MyMeasure's size is not its corners' difference"));
  for (int i = kUsedSlotCount; i < kSlotCount; ++i)
    if (s.MyRectangle[static_cast<std::size_t>(i)] != Type_Rectangle{})
      return fail(QStringLiteral("slot %1 beyond the ten was written").arg(i));
  if (!overlayMatches())
    return fail(QStringLiteral("the overlay differs from the capture outside the marks, ") +
                firstDifference());
  // Paints now and then, synchronously: processEvents() could deliver events outside the log
  // and the checks.
  if (++index_ % 64 == 0) m_.repaint();
  return true;
}

bool Soak::run(int events) {
  f_.settings->CB_CaptureScreen->setChecked(false);
  for (int i = 0; i < events; ++i)
    if (!step()) return false;
  // Let go of any handle.
  handleMouse(child<Shape>(m_, "ShapeX1Y1"), QEvent::MouseButtonRelease, {0, 0});
  return true;
}

QString Soak::report() const {
  QString r =
      QStringLiteral("seed %1, event %2: %3\nlast events:\n").arg(seed_).arg(index_).arg(why_);
  for (const QString& e : events_) r += QStringLiteral("  ") + e + QLatin1Char('\n');
  return r;
}

// A white screen with a black block to detect and save.
Raster blockScreen() {
  Raster pic(screenSize().width(), screenSize().height(), rgb(255, 255, 255));
  pic.fill({300, 200, 420, 280}, rgb(0, 0, 0));
  return pic;
}

void detectBlock(TFormMain& m) {
  if (!m.session().state().MyIsLoad) child<QPushButton>(m, "BtnCapture")->click();
  child<QPushButton>(m, "BtnDetectObject")->click();
  m.ImageMainMouseDown(Qt::LeftButton, Qt::NoModifier, 280, 180);
  m.ImageMainMouseUp(Qt::LeftButton, Qt::NoModifier, 450, 300);
}

QtMessageHandler qtHandler = nullptr;

// The offscreen platform says on every capture that it cannot set the opacity or raise the
// window; thousands of those would bury everything else.
void dropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.startsWith(QLatin1String("This plugin does not support"))) return;
  qtHandler(type, context, msg);
}

}  // namespace

class TestSoak : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ::signal(SIGXFSZ, SIG_IGN);  // a full disk is an error, not the end of the program
    qtHandler = qInstallMessageHandler(dropPlatformNotices);
  }

  void randomSession() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int events = envInt("TESSARON_SOAK_EVENTS", 100000);
    const unsigned seed = static_cast<unsigned>(envInt("TESSARON_SOAK_SEED", 20261215));
    Fixture f(Raster(160, 120, rgb(255, 255, 255)));
    Soak soak(f, seed, dir.path());
    const bool ok = soak.run(events);
    if (!ok) std::fprintf(stderr, "%s", qPrintable(soak.report()));  // QtTest cuts long messages
    QVERIFY2(ok, "the session failed a check (the events are above)");
    const Soak::Counts& c = soak.counts;
    qInfo(
        "%d events, seed %u: %d moves, %d presses, %d releases, %d detections stored, %d "
        "handle drags stored, %d captures and %d failing, %d panel clicks; saves: %d written, "
        "%d refused paths, %d cancelled, %d empty slots",
        events, seed, c.moves, c.presses, c.releases, c.detections, c.handleStores, c.captures,
        c.failedCaptures, c.panel, c.saved, c.badSaves, c.cancelled, c.emptySlots);
  }

  // Each bad file name through the window: one message naming the file, the folder and an
  // existing file as they were, and the window goes on detecting and saving.
  void saveFailuresReachTheUser_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing folder") << int(BadSave::MissingFolder) << "does not exist";
    QTest::newRow("unknown extension") << int(BadSave::UnknownExtension) << "format";
    QTest::newRow("no extension") << int(BadSave::NoExtension) << "extension";
    QTest::newRow("existing folder") << int(BadSave::ExistingFolder) << "folder";
    QTest::newRow("file size limit") << int(BadSave::FileSizeLimit) << "larger";
    QTest::newRow("name too long") << int(BadSave::NameTooLong) << "too long";
    QTest::newRow("folder is a file") << int(BadSave::FolderIsAFile) << "not a folder";
  }
  void saveFailuresReachTheUser() {
    QFETCH(int, kind);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    Fixture f(blockScreen());
    TFormMain& m = *f.main;
    detectBlock(m);
    QVERIFY(child<QPushButton>(m, "BtnSaveObj")->isVisible());
    const QString file = prepareBadSave(dir.path(), static_cast<BadSave>(kind));
    const QMap<QString, QByteArray> before = snapshotOf(dir.path());
    m.chooseSaveFile = [&] { return std::optional<QString>(file); };
    if (static_cast<BadSave>(kind) == BadSave::FileSizeLimit)
      clickWithFileSizeLimit(child<QPushButton>(m, "BtnSaveObj"));
    else
      child<QPushButton>(m, "BtnSaveObj")->click();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors[0].contains(file) && f.errors[0].contains(cause), qPrintable(f.errors[0]));
    QCOMPARE(snapshotOf(dir.path()), before);
    // The window goes on.
    detectBlock(m);
    const QString good = dir.filePath(QStringLiteral("good.png"));
    m.chooseSaveFile = [&] { return std::optional<QString>(good); };
    child<QPushButton>(m, "BtnSaveObj")->click();
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(QImage(good).size(), QSize(120, 80));
  }

  // Root writes anywhere, so a child that gave up root tries the read-only folder.
  void saveToAFolderWithoutWritePermission() {
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    Fixture f(blockScreen());
    TFormMain& m = *f.main;
    detectBlock(m);
    const QString file = dir.filePath(QStringLiteral("cut.png"));
    m.chooseSaveFile = [&] { return std::optional<QString>(file); };
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
      child<QPushButton>(m, "BtnSaveObj")->click();
      ::_exit(f.errors.size() == 1 && f.errors[0].contains(QStringLiteral("permission")) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) QSKIP("cannot give up root here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(namesIn(dir.path()).isEmpty());
  }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
