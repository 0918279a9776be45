#include "shell/FormAbout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/Placement.h"

namespace tess {

namespace {
constexpr int kIconSize = 64;
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(24, 12, 24, 12);
  layout->setSpacing(18);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("LabelIcon"));
  icon_->setFixedSize(kIconSize, kIconSize);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);

  auto* text = new QVBoxLayout;
  text->addStretch(1);
  auto* name = new QLabel(QStringLiteral("Tessaron"), this);
  name->setObjectName(QStringLiteral("LabelName"));
  QFont f = name->font();
  f.setPointSize(f.pointSize() + 6);
  f.setBold(true);
  name->setFont(f);
  auto* version = new QLabel(QStringLiteral(TESSARON_VERSION), this);
  version->setObjectName(QStringLiteral("LabelVersion"));
  for (QLabel* l : {name, version}) {
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->addWidget(l);
  }
  text->addStretch(1);
  layout->addLayout(text, 1);
  setFixedSize(300, 140);
}

void TFormAbout::showEvent(QShowEvent* e) {
  // The application's icon (set in main), drawn for this screen's pixel ratio; taken here
  // rather than at construction so that it is sharp on whichever screen we open on.
  icon_->setPixmap(windowIcon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    move(centred(g.x(), g.width(), width()), centred(g.y(), g.height(), height()));
  }
  QDialog::showEvent(e);
}

}  // namespace tess
