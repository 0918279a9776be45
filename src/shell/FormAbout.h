#pragma once

#include <QDialog>

namespace tess {

// "About": the product's name and version, fixed size, centred, kept above other windows.
class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace tess
