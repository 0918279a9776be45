#pragma once
// The settings dialog. It keeps no copies of its values: the tools read its controls at
// the moment they need a value, so every change counts from the next comparison or drawing.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/Color.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QSlider;

namespace tess {

class Shape;

class TFormSetting : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSetting(QWidget* parent = nullptr);

  Thresholds thresholds() const;
  TGraphicsColor lineColor() const;  // the fill of Shape1
  bool captureOnEveryTool() const;   // CB_CaptureScreen
  bool saveTransparent() const;      // CB_SaveTransparent

  // Shows the dialog centred on the screen and in front (restoring it if minimised).
  // Centred on the primary monitor, shown and raised. `askFocus` false leaves the focus of
  // a newly shown dialog to the window manager.
  void ShowOnTop(bool askFocus = true);

  // Asks for a colour, starting from `initial`; nullopt when cancelled. Tests replace it.
  std::function<std::optional<QColor>(const QColor& initial)> colorPrompt;

  void tRChange();
  void tGChange();
  void tBChange();
  void CB_LevelChange();
  void Shape1MouseDown();
  void Button1Click();

  QSlider* tR;
  QSlider* tG;
  QSlider* tB;
  QLabel* eRed;
  QLabel* eGreen;
  QLabel* eBlue;
  QComboBox* CB_Level;
  Shape* Shape1;
  QPushButton* Button1;
  QCheckBox* CB_CaptureScreen;
  QCheckBox* CB_SaveTransparent;
  QGroupBox* GroupBox1;
  // The global Capture Screen shortcut, below the rest: the key, a clear button, and
  // whether the desktop took it (ShortcutSetting fills it in).
  QKeySequenceEdit* KeyCapture;
  QPushButton* BtnClearKey;
  QLabel* LabelKeyStatus;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void chooseLineColor();
  QColor dialogColor_ = Qt::black;  // the colour dialog's own last confirmed colour
};

}  // namespace tess
