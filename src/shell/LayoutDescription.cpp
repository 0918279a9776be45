#include "shell/LayoutDescription.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <algorithm>

#include "shell/FocusRing.h"

namespace tess {

namespace {

// A control's name, text (the `text` property of buttons, labels and edits; empty for the
// others) and rectangle in `window`'s coordinates.
QJsonObject describe(const QWidget& control, const QWidget& window) {
  const QPoint at = control.mapTo(&window, QPoint(0, 0));
  return QJsonObject{{QStringLiteral("name"), control.objectName()},
                     {QStringLiteral("text"), control.property("text").toString()},
                     {QStringLiteral("x"), at.x()},
                     {QStringLiteral("y"), at.y()},
                     {QStringLiteral("w"), control.width()},
                     {QStringLiteral("h"), control.height()}};
}

}  // namespace

QByteArray describeLayout(const QWidget& strip, const QWidget& setting) {
  QJsonArray toolbar;
  if (const auto* panel = strip.findChild<QWidget*>(QStringLiteral("PanelMain"))) {
    // Left to right; the ring drawn around the focused control is none of them.
    QList<QWidget*> controls = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    controls.removeIf([](const QWidget* c) {
      return c->objectName().isEmpty() || qobject_cast<const FocusRing*>(c);
    });
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (const QWidget* c : controls) toolbar.append(describe(*c, strip));
  }
  QJsonArray boxes;
  for (const QCheckBox* box : setting.findChildren<QCheckBox*>())
    if (!box->objectName().isEmpty()) boxes.append(describe(*box, setting));
  // The capture shortcut's line: its key field, clear button and status.
  QJsonArray shortcut;
  for (const char* name : {"KeyCapture", "BtnClearKey", "LabelKeyStatus"})
    if (const auto* c = setting.findChild<QWidget*>(QString::fromLatin1(name)))
      shortcut.append(describe(*c, setting));
  const QJsonObject settingWindow{{QStringLiteral("w"), setting.width()},
                                  {QStringLiteral("h"), setting.height()},
                                  {QStringLiteral("boxes"), boxes},
                                  {QStringLiteral("shortcut"), shortcut}};
  return QJsonDocument(QJsonObject{{QStringLiteral("toolbar"), toolbar},
                                   {QStringLiteral("setting"), settingWindow}})
      .toJson(QJsonDocument::Indented);
}

QByteArray describeDesktop(const QString& platform, const DesktopCapabilities& caps,
                           bool captureKeepsWindowsMapped) {
  const char* minimise = "toolkit";
  switch (caps.minimise) {
    case MinimiseWay::Toolkit:
      break;
    case MinimiseWay::AskManager:
      minimise = "ask-manager";
      break;
    case MinimiseWay::Withdraw:
      minimise = "withdraw";
      break;
  }
  const QJsonObject o{{QStringLiteral("platform"), platform},
                      {QStringLiteral("minimise"), QString::fromLatin1(minimise)},
                      {QStringLiteral("keepStripMapped"), caps.keepStripMapped},
                      {QStringLiteral("activateDialogs"), caps.activateDialogs},
                      {QStringLiteral("captureKeepsWindowsMapped"), captureKeepsWindowsMapped}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace tess
