// A desktop on which Qt cannot read the screen (Wayland; here Qt's "minimal" platform,
// which cannot either): Capture Screen has to say so, not freeze a picture of nothing.

#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "platform/Dock.h"
#include "platform/Platform.h"
#include "shell/FormMain.h"

using namespace tess;

class ScreenUnreadable : public QObject {
  Q_OBJECT

 private slots:
  void grabRefusesAndLeavesThePictureAlone() {
    Raster picture(3, 2, rgb(10, 20, 30));
    const Raster before = picture;
    const auto source = createPlatform().screen;
    QString message;
    try {
      source->grabPrimary(picture);
    } catch (const ScreenError& e) {
      message = QString::fromStdString(e.what());
    }
    QVERIFY2(!message.isEmpty(), "grab() returned instead of throwing ScreenError");
    QVERIFY2(message.contains(QLatin1String("cannot be read on this desktop")),
             qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("\"minimal\"")), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("QT_QPA_PLATFORM=xcb")), qPrintable(message));
    QVERIFY(picture == before);
  }

  void captureReportsItOnce() {
    TFormMain m(createPlatform().screen, std::make_unique<NullDock>());
    QStringList errors;
    m.reportError = [&](const QString& text) { errors << text; };
    m.show();
    const QRect strip = m.geometry();  // the minimal platform's screen is 240 wide
    QTest::mouseClick(m.findChild<QPushButton*>(QStringLiteral("BtnCapture")), Qt::LeftButton);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QLatin1String("cannot be read on this desktop")),
             qPrintable(errors.constFirst()));
    QVERIFY(m.session().capture().isEmpty());
    // No overlay of nothing: the strip stays as it was and the tools stay off.
    QCOMPARE(m.geometry(), strip);
    QVERIFY(!m.session().state().MyIsLoad);
    QVERIFY(!m.findChild<QPushButton*>(QStringLiteral("BtnMeasure"))->isEnabled());
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "minimal");
  QApplication app(argc, argv);
  ScreenUnreadable test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_screenunreadable.moc"
