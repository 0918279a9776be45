#pragma once
// A radio group and a check group: a titled box of items laid out in columns, addressed by
// item index.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace tess {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent);
  int itemIndex() const;
  void setItemIndex(int i);
  QRadioButton* item(int i) const { return items_[static_cast<std::size_t>(i)]; }
  int count() const { return static_cast<int>(items_.size()); }

 signals:
  void clicked();  // the user chose an item

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> items_;
};

class CheckGroup : public QGroupBox {
  Q_OBJECT
 public:
  CheckGroup(const QString& title, const QStringList& items, int columns, QWidget* parent);
  bool checked(int i) const;
  void setChecked(int i, bool on);
  QCheckBox* item(int i) const { return items_[static_cast<std::size_t>(i)]; }
  int count() const { return static_cast<int>(items_.size()); }

 signals:
  void itemClick(int index);  // an item was checked or unchecked by the user
  void clicked();             // a click on the group itself

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::vector<QCheckBox*> items_;
};

}  // namespace tess
