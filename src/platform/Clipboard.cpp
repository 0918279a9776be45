#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tess {

void setClipboardText(const std::string& text) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text));
}

std::string clipboardText() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->text().toStdString() : std::string();
}

}  // namespace tess
