// The "Save Object" file dialog: its file types, the extension a bare name gets, and
// nothing of it kept between runs.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "Fixture.h"

using namespace tess;
using namespace tess::test;

namespace {

// Qt reads the user's configuration folder once per process, so it is set before the
// application exists (see main below).
QTemporaryDir* configHome = nullptr;

// What a previous run of a careless program would have left: a history and a last folder
// (an existing one, made by main).
QByteArray leftBehind;

QFileDialog* saveDialog(TFormMain& m) {
  return m.overlayWindow()->findChild<QFileDialog*>(QStringLiteral("SaveDialog1"));
}

// Runs the program's own file prompt; `fill` acts on the dialog once it is up.
std::optional<QString> runPrompt(TFormMain& m, const std::function<void(QFileDialog&)>& fill) {
  // The dialog is made when the prompt first asks for it; this runs inside its event loop.
  QTimer::singleShot(0, &m, [&m, fill] {
    QFileDialog* d = saveDialog(m);
    QVERIFY(d);
    if (QTest::qWaitFor([d] { return d->isVisible(); })) fill(*d);
    if (d->isVisible()) d->reject();  // a failed check must not leave the test waiting
  });
  return m.chooseSaveFile();
}

}  // namespace

class TestSaveDialog : public QObject {
  Q_OBJECT

 private slots:
  void keepsNoHistoryBetweenRuns() {
#ifdef Q_OS_WIN
    // Qt's dialogs keep their history in the registry, which all Qt programs share: what
    // another program left there is as it was once the window is gone, ours is not.
    const QString key = QStringLiteral("FileDialog/lastVisited");
    const QUrl another = QUrl::fromLocalFile(QDir::tempPath());
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).setValue(key, another);
    QTemporaryDir out;
    {
      Fixture f;
      const std::optional<QString> file = runPrompt(*f.main, [&](QFileDialog& dlg) {
        dlg.setDirectory(out.path());
        dlg.selectFile(QStringLiteral("kept.png"));
        QTest::keyClick(dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
      });
      QVERIFY(file);
    }
    const QSettings after(QSettings::UserScope, QStringLiteral("QtProject"));
    QCOMPARE(after.value(key).toUrl(), another);
    QVERIFY2(!after.value(QStringLiteral("FileDialog/history"))
                  .toStringList()
                  .join(' ')
                  .contains(QFileInfo(out.path()).fileName()),
             "the folder saved into stayed in the history");
#else
    const QString conf = QDir(configHome->path()).filePath(QStringLiteral("QtProject.conf"));
    QTemporaryDir out;
    {
      Fixture f;
      // Read: Qt's dialogs read what they keep as QSettings(UserScope, "QtProject"), and
      // that finds nothing of what is on disk. (The dialog's start folder is no witness:
      // here, offscreen, Qt 6.4 did not open in the stored folder even unprevented.)
      const QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
      QVERIFY(!qt.contains(QStringLiteral("FileDialog/lastVisited")));
      QVERIFY(qt.allKeys().isEmpty());
      const std::optional<QString> file = runPrompt(*f.main, [&](QFileDialog& dlg) {
        dlg.setDirectory(out.path());
        dlg.selectFile(QStringLiteral("kept.png"));
        QTest::keyClick(dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
      });
      QVERIFY(file);
      QCOMPARE(*file, QDir(out.path()).filePath(QStringLiteral("kept.png")));
    }  // the dialog is destroyed here, which is when Qt writes
    // Write: the old file is as it was, and nothing new stands beside it.
    QFile f(conf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), leftBehind);
    QCOMPARE(
        QDir(configHome->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("QtProject.conf")});
#endif
  }

  void fileTypesAndTheirExtension_data() {
    QTest::addColumn<int>("downs");  // presses of Down in the type list
    QTest::addColumn<QString>("saved");
    QTest::newRow("png, the first") << 0 << "cutout.png";
    QTest::newRow("jpg") << 1 << "cutout.jpg";
    QTest::newRow("bmp") << 2 << "cutout.bmp";
  }
  void fileTypesAndTheirExtension() {
    QFETCH(int, downs);
    QFETCH(QString, saved);
    QTemporaryDir out;
    Fixture f;
    QVERIFY(!saveDialog(*f.main));  // not made before it is needed
    const std::optional<QString> file = runPrompt(*f.main, [&](QFileDialog& dlg) {
      auto* types = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(types);
      QCOMPARE(types->count(), 3);
      QCOMPARE(types->itemText(0), QStringLiteral(".png"));
      QCOMPARE(types->itemText(1), QStringLiteral(".jpg"));
      QCOMPARE(types->itemText(2), QStringLiteral(".bmp"));
      for (int i = 0; i < downs; ++i) QTest::keyClick(types, Qt::Key_Down);
      dlg.setDirectory(out.path());
      auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QStringLiteral("cutout"));
      QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(file);
    QCOMPARE(*file, QDir(out.path()).filePath(saved));
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home, left;
  configHome = &home;
  const QByteArray url = QUrl::fromLocalFile(left.path()).toEncoded();
  leftBehind = "[FileDialog]\nhistory=" + url + "\nlastVisited=" + url + "\n";
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  {
    QFile conf(QDir(home.path()).filePath(QStringLiteral("QtProject.conf")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(leftBehind) < 0) return 1;
  }
  QApplication app(argc, argv);
  TestSaveDialog t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_savedialog.moc"
