#pragma once

#include <QDialog>

class QLabel;

namespace tess {

// "About": the product's icon, name and version, fixed size, centred, kept above other
// windows.
class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* icon_;
};

}  // namespace tess
