#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace tess {

void QtClipboard::setText(const std::string& text) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text));
}

void QtClipboard::setImage(const Raster& picture) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb || picture.isEmpty()) return;
  // Straight (not premultiplied) alpha, as the pixels are; copied, as the clipboard keeps
  // it after the raster is gone.
  const QImage view(reinterpret_cast<const uchar*>(picture.data()), picture.width(),
                    picture.height(), static_cast<qsizetype>(picture.stride() * sizeof(Pixel)),
                    QImage::Format_ARGB32);
  cb->setImage(view.copy());
}

std::string QtClipboard::text() const {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->text().toStdString() : std::string();
}

}  // namespace tess
