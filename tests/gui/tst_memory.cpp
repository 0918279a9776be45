// Resident memory over a long session: Capture Screen and Stop, over and over, on a
// 1080p screen. Once the first captures have set up the buffers (the capture, the
// overlay, the window's backing store), more captures of the same screen must not make
// the program bigger.
//
// TESSARON_MEMORY_CYCLES (default 2000) sets the number of cycles; the growth over the
// second half is what is judged.
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "Fixture.h"
#include "shell/OverlayView.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESS_ASAN 1
#endif
#endif

using namespace tess;
using namespace tess::test;

namespace {

// VmRSS from /proc/self/status, in KB; -1 where there is none.
[[maybe_unused]] long residentKb() {
  long kb = -1;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) {
        kb = std::strtol(line + 6, nullptr, 10);
        break;
      }
    std::fclose(f);
  }
  return kb;
}

[[maybe_unused]] int envInt(const char* name, int fallback) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(name, &ok);
  return ok && n > 0 ? n : fallback;
}

QtMessageHandler qtHandler = nullptr;

// The offscreen platform says on every capture that it cannot set the opacity or raise the
// window; thousands of those would bury everything else.
void dropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.startsWith(QLatin1String("This plugin does not support"))) return;
  qtHandler(type, context, msg);
}

}  // namespace

class TestMemory : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qtHandler = qInstallMessageHandler(dropPlatformNotices); }

  void captureAndStopDoNotGrow() {
#if !defined(__linux__)
    QSKIP("reads the resident size from Linux's /proc");
#elif defined(TESS_ASAN)
    QSKIP(
        "under AddressSanitizer freed memory is held in quarantine: the resident size "
        "says nothing about the program's own");
#else
    QCOMPARE(screenSize(), QSize(1920, 1080));
    QVERIFY(residentKb() > 0);
    const int cycles = envInt("TESSARON_MEMORY_CYCLES", 2000);
    const int half = cycles / 2;
    Raster screen(1920, 1080, rgb(30, 60, 90));
    screen.fill({400, 300, 900, 700}, rgb(220, 40, 40));
    Fixture f(screen);
    TFormMain& m = *f.main;
    auto* capture = child<QPushButton>(m, "BtnCapture");
    auto* stop = child<QPushButton>(m, "BitBtn1");
    QCOMPARE(capture->text(), QStringLiteral("&Capture Screen"));
    QCOMPARE(stop->text(), QStringLiteral("&Stop"));
    int paints = 0;
    connect(child<OverlayView>(m, "ImageMain"), &OverlayView::painted, this, [&] { ++paints; });

    long atHalf = 0;
    for (int i = 1; i <= cycles; ++i) {
      QTest::mouseClick(capture, Qt::LeftButton);
      QCoreApplication::processEvents();
      if (i == 1) {
        // What the rest depends on: a capture up and painted, of the whole screen.
        QVERIFY(m.overlayUp() && m.overlayWindow()->isVisible());
        QVERIFY(overlayOf(m) == screen);
        QVERIFY(paints > 0);
      }
      QTest::mouseClick(stop, Qt::LeftButton);
      QCoreApplication::processEvents();
      if (i == 1) QVERIFY(!m.overlayUp() && m.isVisible());
      if (i == half) atHalf = residentKb();
    }
    const long atEnd = residentKb();
    QCOMPARE(f.screen->grabs(), cycles);
    QVERIFY(f.errors.isEmpty());
    QVERIFY2(paints >= cycles, qPrintable(QStringLiteral("%1 paints").arg(paints)));
    const long grown = atEnd - atHalf;
    qInfo(
        "VmRSS after %d cycles: %ld KB; after %d: %ld KB; the last %d added %ld KB "
        "(%.2f KB a cycle)",
        half, atHalf, cycles, atEnd, cycles - half, grown,
        static_cast<double>(grown) / (cycles - half));
    QVERIFY2(grown < 1024, "the last half of the cycles added 1 MB or more");
#endif
  }
};

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
