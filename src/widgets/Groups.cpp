#include "widgets/Groups.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QRadioButton>

namespace tess {

namespace {
QGridLayout* grid(QGroupBox* box) {
  auto* g = new QGridLayout(box);
  g->setContentsMargins(6, 2, 6, 2);
  g->setHorizontalSpacing(4);
  g->setVerticalSpacing(0);
  return g;
}
}  // namespace

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
  QGridLayout* g = grid(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_->addButton(b, i);
    g->addWidget(b, i / columns, i % columns);
    items_.push_back(b);
  }
  connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int i) {
  if (i >= 0 && i < count()) items_[static_cast<std::size_t>(i)]->setChecked(true);
}

CheckGroup::CheckGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent) {
  QGridLayout* g = grid(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QCheckBox(items[i], this);
    g->addWidget(b, i / columns, i % columns);
    items_.push_back(b);
    connect(b, &QCheckBox::clicked, this, [this, i] { emit itemClick(i); });
  }
}

bool CheckGroup::checked(int i) const {
  return i >= 0 && i < count() && items_[static_cast<std::size_t>(i)]->isChecked();
}

void CheckGroup::setChecked(int i, bool on) {
  if (i >= 0 && i < count()) items_[static_cast<std::size_t>(i)]->setChecked(on);
}

void CheckGroup::mouseReleaseEvent(QMouseEvent* e) {
  QGroupBox::mouseReleaseEvent(e);
  if (rect().contains(e->position().toPoint())) emit clicked();
}

}  // namespace tess
