#include "settings/ShortcutSetting.h"

#include <QEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

#include "platform/GlobalShortcut.h"
#include "settings/FormSetting.h"

namespace tess {

// The core's copies of Qt's key codes.
constexpr bool same(keys::QtKey ours, Qt::Key qt) {
  return static_cast<std::uint32_t>(ours) == static_cast<std::uint32_t>(qt);
}
static_assert(same(keys::kEscape, Qt::Key_Escape) && same(keys::kTab, Qt::Key_Tab) &&
              same(keys::kBackspace, Qt::Key_Backspace) && same(keys::kEnter, Qt::Key_Enter) &&
              same(keys::kPrint, Qt::Key_Print) && same(keys::kPause, Qt::Key_Pause) &&
              same(keys::kHome, Qt::Key_Home) && same(keys::kPageDown, Qt::Key_PageDown) &&
              same(keys::kF1, Qt::Key_F1) && same(keys::kF24, Qt::Key_F24) &&
              same(keys::kF35, Qt::Key_F35) && same(keys::kMenu, Qt::Key_Menu) &&
              same(keys::kSpace, Qt::Key_Space));

namespace {

const QString kKey = QStringLiteral("Shortcuts/capture");

}  // namespace

QKeySequence defaultCaptureShortcut() {
  return QKeySequence(
      QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F9));
}

std::optional<keys::Chord> chordOf(const QKeySequence& seq) {
  if (seq.count() != 1) return std::nullopt;
  const QKeyCombination c = seq[0];
  keys::Chord chord;
  chord.key = static_cast<std::uint32_t>(c.key());
  const Qt::KeyboardModifiers m = c.keyboardModifiers();
  if (m & Qt::ShiftModifier) chord.mods |= keys::Shift;
  if (m & Qt::ControlModifier) chord.mods |= keys::Ctrl;
  if (m & Qt::AltModifier) chord.mods |= keys::Alt;
  if (m & Qt::MetaModifier) chord.mods |= keys::Meta;
  return chord;
}

std::unique_ptr<QSettings> openUserSettings() {
#ifdef Q_OS_WIN
  return std::make_unique<QSettings>(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Tessaron\\Tessaron"), QSettings::NativeFormat);
#else
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(config + QStringLiteral("/Tessaron/Tessaron.conf"),
                                     QSettings::IniFormat);
#endif
}

StoredShortcut loadShortcut(QSettings& settings) {
  StoredShortcut out{defaultCaptureShortcut(), {}};
  const QString fallback = QStringLiteral("; the default, %1, is used")
                               .arg(defaultCaptureShortcut().toString(QKeySequence::NativeText));
  if (settings.status() != QSettings::NoError) {
    out.message =
        QStringLiteral("The settings in %1 cannot be read").arg(settings.fileName()) + fallback;
    return out;
  }
  if (!settings.contains(kKey)) return out;
  const QVariant v = settings.value(kKey);
  if (v.typeId() != QMetaType::QString) {
    out.message = QStringLiteral("The stored capture shortcut is not a key") + fallback;
    return out;
  }
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return {QKeySequence(), {}};
  const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
  const std::optional<keys::Chord> chord = chordOf(seq);
  const std::string why = chord ? keys::problem(*chord) : std::string("not one key");
  if (!why.empty()) {
    out.message = QStringLiteral("The stored capture shortcut \"%1\" cannot be used (%2)")
                      .arg(text.left(40), QString::fromStdString(why)) +
                  fallback;
    return out;
  }
  out.keys = seq;
  return out;
}

bool saveShortcut(QSettings& settings, const QKeySequence& keys, QString* why) {
  settings.setValue(kKey, keys.toString(QKeySequence::PortableText));
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  *why = QStringLiteral("The shortcut could not be stored in %1").arg(settings.fileName());
  return false;
}

ShortcutSetting::ShortcutSetting(TFormSetting& form, GlobalShortcut& shortcut, QSettings& settings)
    : form_(form), shortcut_(shortcut), settings_(settings) {
  const StoredShortcut stored = loadShortcut(settings_);
  note_ = stored.message;
  if (!note_.isEmpty()) std::fprintf(stderr, "tessaron: %s\n", qPrintable(note_));
  form_.KeyCapture->setKeySequence(stored.keys);
  shortcut_.setChord(chordOf(stored.keys));
  connect(&shortcut_, &GlobalShortcut::stateChanged, this, &ShortcutSetting::showState);
  connect(form_.KeyCapture, &QKeySequenceEdit::editingFinished, this, [this] {
    apply();
    // Recording is over: the key works again while the field still has the focus.
    form_.KeyCapture->clearFocus();
  });
  connect(form_.BtnClearKey, &QPushButton::clicked, this, [this] {
    form_.KeyCapture->clear();
    apply();
  });
  form_.KeyCapture->installEventFilter(this);
  showState();
}

bool ShortcutSetting::eventFilter(QObject* watched, QEvent* e) {
  // While the field records, the key held would capture instead of being typed: it is let
  // go of until the field is left.
  if (watched == form_.KeyCapture && e->type() == QEvent::FocusIn && !recording_) {
    recording_ = true;
    shortcut_.setChord(std::nullopt);
    form_.LabelKeyStatus->setText(QStringLiteral("Press the keys"));
  } else if (watched == form_.KeyCapture && e->type() == QEvent::FocusOut && recording_) {
    apply();
  }
  return QObject::eventFilter(watched, e);
}

void ShortcutSetting::apply() {
  recording_ = false;
  QKeySequence seq = form_.KeyCapture->keySequence();
  // The field takes up to four chords; the first is the key.
  if (seq.count() > 1) {
    seq = QKeySequence(seq[0]);
    form_.KeyCapture->setKeySequence(seq);
  }
  const std::optional<keys::Chord> chord = chordOf(seq);
  const std::string why = chord ? keys::problem(*chord) : std::string();
  refused_ = QString::fromStdString(why);
  note_.clear();
  if (!refused_.isEmpty()) {
    shortcut_.setChord(std::nullopt);
    showState();
    return;
  }
  QString failed;
  if (!saveShortcut(settings_, seq, &failed)) note_ = failed;
  shortcut_.setChord(chord);
  showState();
}

void ShortcutSetting::showState() {
  if (recording_) return;
  QString text;
  switch (shortcut_.state()) {
    case GlobalShortcut::State::None:
      text = refused_.isEmpty() ? QStringLiteral("No shortcut")
                                : QStringLiteral("Not taken: ") + refused_;
      break;
    case GlobalShortcut::State::Pending:
      text = QStringLiteral("Asking the desktop");
      break;
    case GlobalShortcut::State::Active:
      text = QStringLiteral("Active");
      break;
    case GlobalShortcut::State::Taken:
      text = QStringLiteral("Taken by another program");
      if (!shortcut_.detail().isEmpty()) text += QStringLiteral(" (%1)").arg(shortcut_.detail());
      break;
    case GlobalShortcut::State::Unsupported:
      text = QStringLiteral("Set it in the desktop's keyboard settings: tessaron --capture");
      break;
    case GlobalShortcut::State::Failed:
      text = QStringLiteral("Not taken: ") + shortcut_.detail();
      break;
  }
  if (!note_.isEmpty()) text = note_ + QStringLiteral(". ") + text;
  form_.LabelKeyStatus->setText(text);
  form_.LabelKeyStatus->setToolTip(text);
  // Said in the terminal too where the user must act (a key not taken, a damaged entry),
  // which would otherwise go unnoticed; every answer with TESSARON_SHORTCUT_LOG set.
  const GlobalShortcut::State state = shortcut_.state();
  const bool attention = !note_.isEmpty() || state == GlobalShortcut::State::Taken ||
                         state == GlobalShortcut::State::Failed ||
                         (state == GlobalShortcut::State::None && !refused_.isEmpty());
  const QKeySequence keys = form_.KeyCapture->keySequence();
  const QString line =
      (keys.isEmpty() ? QStringLiteral("(none)") : keys.toString(QKeySequence::PortableText)) +
      QStringLiteral(": ") + text;
  if (line != logged_ && state != GlobalShortcut::State::Pending &&
      (attention || !qEnvironmentVariableIsEmpty("TESSARON_SHORTCUT_LOG"))) {
    logged_ = line;
    std::fprintf(stderr, "tessaron: capture shortcut %s\n", qPrintable(line));
  }
}

}  // namespace tess
