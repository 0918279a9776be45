#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tess {

void QtClipboard::setText(const std::string& text) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text));
}

std::string QtClipboard::text() const {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->text().toStdString() : std::string();
}

}  // namespace tess
