#include "FormAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tess {

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("Tessaron"), this);
  name->setObjectName(QStringLiteral("LabelName"));
  QFont f = name->font();
  f.setPointSize(f.pointSize() + 6);
  f.setBold(true);
  name->setFont(f);
  auto* version = new QLabel(QStringLiteral("1.0.9"), this);
  version->setObjectName(QStringLiteral("LabelVersion"));
  for (QLabel* l : {name, version}) {
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  setFixedSize(300, 140);
}

void TFormAbout::showEvent(QShowEvent* e) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
  }
  QDialog::showEvent(e);
}

}  // namespace tess
