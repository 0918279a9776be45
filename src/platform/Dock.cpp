#include "platform/Dock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include "platform/Pointer.h"

namespace tess {

QScreen* WindowRoles::monitorForCommand() { return monitorUnderPointer(); }

void WindowRoles::minimizeAsWindow(QWidget* strip) {
  strip->hide();
  setPanel(strip, false);
  // Mapped first and minimised then: metacity and mutter map a window that asks to start
  // minimised as a normal one, and the strip would come straight back.
  strip->show();
  QElapsedTimer waited;
  waited.start();
  while (strip->windowHandle() && !strip->windowHandle()->isExposed() && waited.elapsed() < 500)
    QCoreApplication::processEvents(
        QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
  if (!minimize(strip)) strip->showMinimized();
}

}  // namespace tess
