// The settings dialog through its controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "settings/FormSetting.h"
#include "widgets/Shape.h"

using namespace tess;

class TestFormSetting : public QObject {
  Q_OBJECT

 private slots:
  void layout() {
    TFormSetting s;
    QCOMPARE(s.windowTitle(), QStringLiteral("Setting"));
    // The layout's 314x429, and the capture shortcut's line below it.
    QCOMPARE(s.size(), QSize(314, 517));
    const QWidget* line[] = {s.KeyCapture, s.BtnClearKey, s.LabelKeyStatus};
    for (const QWidget* w : line) {
      QVERIFY(w->y() >= 429);
      QVERIFY(s.rect().contains(w->geometry()));
    }
    QCOMPARE(s.minimumSize(), s.maximumSize());  // fixed size
    QCOMPARE(s.GroupBox1->geometry(), QRect(16, 16, 288, 169));
    QCOMPARE(s.GroupBox1->title(), QStringLiteral("Threshold"));
    for (QSlider* t : {s.tR, s.tG, s.tB}) {
      QCOMPARE(t->minimum(), 0);
      QCOMPARE(t->maximum(), 255);
      QCOMPARE(t->value(), 0);
      QCOMPARE(t->x(), 50);
      QCOMPARE(t->size(), QSize(192, 24));
    }
    QCOMPARE(s.tR->y(), 45);
    QCOMPARE(s.tG->y(), 77);
    QCOMPARE(s.tB->y(), 109);
    QCOMPARE(s.eBlue->pos(), QPoint(242, 108));
    QCOMPARE(s.eRed->text(), QStringLiteral("0"));
    QCOMPARE(s.CB_Level->count(), 5);
    QCOMPARE(s.CB_Level->currentText(), QStringLiteral("Zero"));
    QVERIFY(!s.CB_Level->isEditable());
    QCOMPARE(s.Shape1->geometry(), QRect(16, 197, 40, 40));
    QCOMPARE(s.Shape1->brushColor(), QColor(0, 0, 255));
    QCOMPARE(s.lineColor(), 16711680);
    QVERIFY(s.Button1->isHidden());
    QCOMPARE(s.Button1->text(), QStringLiteral("Change Line Color"));
    QCOMPARE(s.CB_CaptureScreen->geometry(), QRect(16, 248, 20, 19));
    QVERIFY(s.CB_CaptureScreen->text().isEmpty());
    QCOMPARE(s.CB_SaveTransparent->text(), QStringLiteral("  Save Image Transparent"));
    QCOMPARE(s.CB_SaveTransparent->pos(), QPoint(16, 339));
    QVERIFY(!s.captureOnEveryTool() && !s.saveTransparent());
    auto* label4 = s.findChild<QLabel*>(QStringLiteral("Label4"));
    QCOMPARE(label4->text().split(QLatin1Char('\n')).size(), 5);
    QVERIFY(!s.isModal());
  }

  void levelPresets_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::newRow("Low") << 1 << 10;
    QTest::newRow("Medium") << 2 << 40;
    QTest::newRow("High") << 3 << 80;
    QTest::newRow("Max") << 4 << 255;
    QTest::newRow("Zero") << 0 << 0;
  }
  void levelPresets() {
    QFETCH(int, index);
    QFETCH(int, value);
    TFormSetting s;
    s.CB_Level->setCurrentIndex(index == 0 ? 4 : 0);
    s.CB_Level->setCurrentIndex(index);
    const auto t = s.thresholds();
    QCOMPARE((std::array{int(t.r), int(t.g), int(t.b)}), (std::array{value, value, value}));
    for (QLabel* l : {s.eRed, s.eGreen, s.eBlue}) QCOMPARE(l->text(), QString::number(value));
  }

  void presetAtTheSameValueRaisesNoChange() {
    TFormSetting s;
    for (QSlider* t : {s.tR, s.tG, s.tB}) t->setValue(10);
    QSignalSpy changed(s.tR, &QSlider::valueChanged);
    s.CB_Level->setCurrentIndex(1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s.eRed->text(), QStringLiteral("10"));
  }

  void trackBarByHandChangesOnlyItsChannel() {
    TFormSetting s;
    s.CB_Level->setCurrentIndex(2);
    QTest::keyClick(s.tG, Qt::Key_Right);  // one step on the green bar
    QCOMPARE(s.thresholds().g, 41);
    QCOMPARE(s.thresholds().r, 40);
    QCOMPARE(s.eGreen->text(), QStringLiteral("41"));
    QCOMPARE(s.eRed->text(), QStringLiteral("40"));
    QCOMPARE(s.CB_Level->currentText(), QStringLiteral("Medium"));
  }

  void lineColourDialog() {
    TFormSetting s;
    QList<QColor> opened;
    std::optional<QColor> answer = QColor(10, 200, 30);
    s.colorPrompt = [&](const QColor& initial) {
      opened << initial;
      return answer;
    };
    QTest::mouseClick(s.Shape1, Qt::RightButton);  // any button opens it
    QCOMPARE(s.Shape1->brushColor(), QColor(10, 200, 30));
    QCOMPARE(s.lineColor(), graphicsColor(10, 200, 30));
    answer.reset();  // cancel
    s.Button1Click();
    QCOMPARE(s.Shape1->brushColor(), QColor(10, 200, 30));
    // First on black although the line was blue, then on its own last confirmed colour.
    QCOMPARE(opened, (QList<QColor>{Qt::black, QColor(10, 200, 30)}));
  }

  void closingOnlyHides() {
    TFormSetting s;
    s.ShowOnTop();
    s.CB_SaveTransparent->setChecked(true);
    s.tB->setValue(7);
    QVERIFY(s.isVisible());
    s.close();
    QVERIFY(s.isHidden());
    QVERIFY(s.saveTransparent());
    QCOMPARE(s.thresholds().b, 7);
  }

  // Without a window manager there is no title bar to close it with.
  void escapeClosesIt_data() {
    QTest::addColumn<QString>("focus");  // the control that has the focus, or the dialog
    QTest::newRow("the dialog") << "FormSetting";
    QTest::newRow("a track bar") << "tG";
    QTest::newRow("the level list") << "CB_Level";
    QTest::newRow("a check box") << "CB_CaptureScreen";
  }
  void escapeClosesIt() {
    QFETCH(QString, focus);
    TFormSetting s;
    s.ShowOnTop();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.tB->setValue(7);
    QWidget* w = focus == s.objectName() ? &s : s.findChild<QWidget*>(focus);
    QVERIFY(w);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(s.isHidden());
    QCOMPARE(s.thresholds().b, 7);  // hidden as closing hides it, the values kept
    s.ShowOnTop();
    QVERIFY(s.isVisible());
  }
};

QTEST_MAIN(TestFormSetting)
#include "tst_formsetting.moc"
