#include "platform/portal/PortalScreenSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/PrimaryScreen.h"

namespace tess {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// The first question starts the portal and its backends (D-Bus activation): about a
// second, several on a loaded machine; the bus itself gives up on an activation at 25 s.
constexpr int kCheckTimeoutMs = 25000;

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double msSince(Clock::time_point t0) { return ms(t0, Clock::now()); }

ScreenError unreadable(const QString& why) {
  return ScreenError(
      QStringLiteral(
          "The screen cannot be read on this desktop: %1.\n\nOn Wayland Tessaron reads the "
          "screen through wlr-screencopy (sway and other wlroots compositors) or through the "
          "desktop's screenshot portal (the xdg-desktop-portal service with the backend of "
          "the desktop: xdg-desktop-portal-gnome, -kde or -wlr). Or start Tessaron with "
          "QT_QPA_PLATFORM=xcb to run it under XWayland.")
          .arg(why)
          .toStdString());
}

// A D-Bus error of the portal or the bus, said for the user.
ScreenError portalError(const QDBusError& e, int timeoutMs) {
  switch (e.type()) {
    case QDBusError::ServiceUnknown:
      return unreadable(
          QStringLiteral("no screenshot portal runs on the session bus (%1)").arg(e.message()));
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
    case QDBusError::UnknownObject:
    case QDBusError::InvalidArgs:
      return unreadable(QStringLiteral(
          "the desktop's portal offers no Screenshot interface (no portal backend installed "
          "for this desktop provides one)"));
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      // NoReply also comes at once when the portal exits without answering.
      return ScreenError(QStringLiteral("The desktop's screenshot portal did not answer (%1; "
                                        "Tessaron waits %2 s).")
                             .arg(e.message())
                             .arg(timeoutMs / 1000)
                             .toStdString());
    case QDBusError::AccessDenied:
      return ScreenError(
          QStringLiteral("The desktop's screenshot portal refused to read the screen (%1).")
              .arg(e.message())
              .toStdString());
    default:
      if (e.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return unreadable(
            QStringLiteral("no screenshot portal runs on the session bus (%1)").arg(e.message()));
      if (e.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn")))
        return unreadable(
            QStringLiteral("the screenshot portal could not be started (%1)").arg(e.message()));
      return ScreenError(QStringLiteral("The desktop's screenshot portal failed: %1 (%2).")
                             .arg(e.message(), e.name())
                             .toStdString());
  }
}

// Calls and waits for the reply in a local event loop: paints and timers go on, user input
// waits, so no click re-enters a capture under way.
QDBusMessage callAndWait(const QDBusMessage& m, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusPendingCallWatcher watcher(bus.asyncCall(m, timeoutMs));
  if (!watcher.isFinished()) {
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return watcher.reply();
}

// Only a regular file of this user is read or deleted: in /tmp anyone can have put
// something at the name the portal uses.
bool ours(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); }

void deleteIfOurs(const QByteArray& path, const struct stat* expected = nullptr) {
  struct stat st {};
  if (lstat(path.constData(), &st) != 0 || !ours(st)) return;
  if (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino)) return;
  unlink(path.constData());
}

std::string fileError(const QString& path, const char* what, int err) {
  return QStringLiteral("The screenshot portal's picture %1 %2: %3.")
      .arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)))
      .toStdString();
}

// The file's bytes; the file is gone afterwards, whether it could be read or not.
QByteArray takeFile(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    deleteIfOurs(native);
    throw ScreenError(fileError(path, "could not be opened", err));
  }
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    deleteIfOurs(native);
    throw ScreenError(fileError(path, "could not be read", err));
  }
  if (!ours(st))
    throw ScreenError(QStringLiteral("The screenshot portal's picture %1 is not a file of this "
                                     "user; it was left alone.")
                          .arg(path)
                          .toStdString());
  QByteArray bytes;
  bytes.resize(static_cast<qsizetype>(st.st_size));
  qsizetype got = 0;
  int err = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    got += n;
  }
  deleteIfOurs(native, &st);
  if (err) throw ScreenError(fileError(path, "could not be read", err));
  return bytes;
}

// KDE's portal writes its picture into the user's Pictures folder, and answers a request
// it could not save as cancelled: the folder, when it is missing on a KDE desktop; empty
// otherwise.
QString missingPicturesFolder() {
  if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP")
           .contains(QLatin1String("KDE"), Qt::CaseInsensitive))
    return {};
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty() || QFileInfo(folder).isDir()) return {};
  return folder;
}

QString uriOf(const QVariantMap& results) {
  return results.value(QStringLiteral("uri")).toString();
}

// The reset the user can run: GNOME 43's Settings have no switch for the screenshot
// permission.
const char kResetCommand[] =
    "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore --object-path "
    "/org/freedesktop/impl/portal/PermissionStore --method "
    "org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot ''";

// Our screenshot permission as the portal's permission store keeps it (table "screenshot",
// entry "screenshot"; a program outside a sandbox has the empty application id there): the
// answer kept ("yes", "no"), empty when none is kept (GNOME asks), nothing when the store
// cannot be asked (no such store: another desktop).
std::optional<QStringList> storedAnswer() {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
      QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
  m << QStringLiteral("screenshot") << QStringLiteral("screenshot");
  const QDBusMessage reply = callAndWait(m, 3000);
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound"))
    return QStringList();  // no entry at all: nobody was asked yet
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const auto table =
      qdbus_cast<QMap<QString, QStringList>>(reply.arguments().constFirst().value<QDBusArgument>());
  return table.value(QString());
}

// A refusal kept for us, said with how to undo it; empty when there is none.
std::optional<std::string> storedRefusal() {
  const std::optional<QStringList> answer = storedAnswer();
  if (!answer || !answer->contains(QStringLiteral("no"))) return {};
  return QStringLiteral(
             "The desktop refuses to let Tessaron read the screen: a refusal given earlier is "
             "stored (GNOME asked \"Allow Applications to Take Screenshots?\" and was answered "
             "Deny). GNOME keeps it in the screenshot portal's permission store, and its "
             "Settings have no switch for it. To be asked again, run in a terminal:\n\n%1")
      .arg(QLatin1String(kResetCommand))
      .toStdString();
}

// No answer in time while none is kept for us: GNOME's question is most likely still on
// the screen. GNOME 43 waits for it with no time limit, and an answer given after we
// stopped waiting is not kept.
bool questionPending() {
  const std::optional<QStringList> answer = storedAnswer();
  return answer && answer->isEmpty();
}

}  // namespace

// Receives the portal's Response signals: the one a grab waits for, and late ones of
// requests a grab gave up on, whose files are deleted unread. One match rule on the bus
// for every request path (the portal sends a Response only to the request's sender), added
// once rather than twice a capture.
class PortalListener : public QObject {
  Q_OBJECT

 public:
  struct Answer {
    bool arrived = false;
    uint code = 0;
    QVariantMap results;
    Clock::time_point at;
  };
  QString awaited;  // the request path of the grab under way
  Answer answer;
  QEventLoop* loop = nullptr;
  QSet<QString> abandoned;

  bool listen() {
    if (!listening_)
      listening_ = QDBusConnection::sessionBus().connect(
          kService, QString(), kRequest, QStringLiteral("Response"), this,
          SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    return listening_;
  }

 public slots:
  void onResponse(uint code, const QVariantMap& results, const QDBusMessage& msg) {
    const QString path = msg.path();
    if (path == awaited && !answer.arrived) {
      answer = {true, code, results, Clock::now()};
      if (loop) loop->quit();
      return;
    }
    if (!abandoned.remove(path)) return;
    const QUrl url(uriOf(results));
    if (code == 0 && url.isLocalFile()) deleteIfOurs(QFile::encodeName(url.toLocalFile()));
  }

 private:
  bool listening_ = false;
};

PortalScreenSource::PortalScreenSource(int timeoutMs, SizeRefusal refuse)
    : timeoutMs_(timeoutMs),
      refuse_(std::move(refuse)),
      listener_(std::make_unique<PortalListener>()) {}

PortalScreenSource::~PortalScreenSource() = default;

void PortalScreenSource::checkReadable() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    throw unreadable(QStringLiteral("there is no D-Bus session bus to reach the screenshot "
                                    "portal through (%1)")
                         .arg(bus.lastError().message()));
  if (portalSeen_) return;
  QDBusMessage m = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  m << kScreenshot << QStringLiteral("version");
  const QDBusMessage reply = callAndWait(m, kCheckTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw portalError(QDBusError(reply), kCheckTimeoutMs);
  portalSeen_ = true;
}

void PortalScreenSource::grab(QScreen* monitor, Raster& out) {
  checkReadable();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The portal makes the request object at .../request/SENDER/TOKEN, SENDER our unique
  // name without its ':' and with '_' for '.'. We listen before calling, so the answer
  // cannot come before we hear it, and know it by that path. A token is used once: the
  // wlr backend fails a request whose path it has seen before.
  const QString token =
      QStringLiteral("tessaron_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial_);
  const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  PortalListener& l = *listener_;
  if (!l.listen())
    throw ScreenError("Tessaron could not listen for the screenshot portal's answer (" +
                      bus.lastError().message().toStdString() + ").");
  l.awaited = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  l.answer = {};

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
  call << QString()
       << QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("interactive"), false},
                      {QStringLiteral("modal"), false}};
  const auto t0 = Clock::now();
  QEventLoop loop;
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs_));
  QDBusError callError;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
    const QDBusPendingReply<QDBusObjectPath> reply = watcher;
    if (reply.isError()) {
      callError = reply.error();
      loop.quit();
      return;
    }
    // A portal older than handle_token names a path of its own; it answers after this.
    if (!l.answer.arrived) l.awaited = reply.value().path();
  });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(timeoutMs_);
  l.loop = &loop;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  l.loop = nullptr;
  const QString path = l.awaited;
  l.awaited.clear();

  if (!l.answer.arrived) {
    if (callError.isValid()) {
      if (callError.type() == QDBusError::ServiceUnknown) portalSeen_ = false;
      throw portalError(callError, timeoutMs_);
    }
    // The answer may still come: its file is deleted then. And the portal is told we gave
    // up.
    l.abandoned.insert(path);
    bus.call(QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")),
             QDBus::NoBlock);
    if (questionPending())
      throw ScreenError(
          QStringLiteral("The desktop's question whether Tessaron may take screenshots (\"Allow "
                         "Applications to Take Screenshots?\") got no answer within %1 s, and "
                         "Tessaron stopped waiting. If the question is still on the screen, an "
                         "answer given there now is not kept: close it, capture again and "
                         "answer the new question.")
              .arg(timeoutMs_ / 1000)
              .toStdString());
    throw ScreenError(QStringLiteral("The desktop's screenshot portal did not answer within "
                                     "%1 s.")
                          .arg(timeoutMs_ / 1000)
                          .toStdString());
  }
  const PortalListener::Answer answer = l.answer;
  const double answerMs = ms(t0, answer.at);

  const QString uri = uriOf(answer.results);
  const QUrl url(uri);
  if (answer.code == 0 && url.isLocalFile()) {
    // Read and deleted before anything else can fail.
    const auto t1 = Clock::now();
    const QByteArray bytes = takeFile(url.toLocalFile());
    const auto t2 = Clock::now();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // One monitor, its picture in device pixels, in a format the raster shares: decoded
    // into the raster's memory itself, without a copy after (33 MB at 4K).
    const bool inPlace = QGuiApplication::screens().size() == 1 &&
                         size == screenDeviceRect(monitor).size() &&
                         (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32);
    QImage desktop;
    if (inPlace) {
      spare_.reshape(size.width(), size.height());
      desktop = QImage(reinterpret_cast<uchar*>(spare_.data()), size.width(), size.height(),
                       static_cast<qsizetype>(spare_.stride() * 4), format);
    }
    if (!reader.read(&desktop))
      throw ScreenError(QStringLiteral("The screenshot portal's picture %1 is not an image "
                                       "Tessaron can decode.")
                            .arg(url.toLocalFile())
                            .toStdString());
    const auto t3 = Clock::now();
    if (refuse_) {
      const QSize whole = desktopDeviceRect().size();
      if (desktop.size() != whole) throw ScreenError(refuse_(desktop.size(), whole));
    }
    if (inPlace && desktop.constBits() == reinterpret_cast<const uchar*>(spare_.data())) {
      if (format != QImage::Format_RGB32)
        for (int y = 0; y < spare_.height(); ++y) {
          Pixel* row = spare_.row(y);
          for (int x = 0; x < spare_.width(); ++x) row[x] |= kOpaque;
        }
      std::swap(out, spare_);
    } else {
      const QImage img =
          monitorPartOfDesktop(desktop, monitor).convertToFormat(QImage::Format_RGB32);
      out.reshape(img.width(), img.height());
      for (int y = 0; y < img.height(); ++y) {
        const auto* src = reinterpret_cast<const Pixel*>(img.constScanLine(y));
        Pixel* dst = out.row(y);
        for (int x = 0; x < img.width(); ++x) dst[x] = src[x] | kOpaque;
      }
    }
    last_ = {answerMs, ms(t1, t2), ms(t2, t3), msSince(t3), uri.toStdString()};
    return;
  }
  if (answer.code != 0)
    if (const std::optional<std::string> stored = storedRefusal()) throw ScreenError(*stored);
  switch (answer.code) {
    case 0:
      throw ScreenError(
          QStringLiteral("The desktop's screenshot portal gave no local file to read (\"%1\").")
              .arg(uri)
              .toStdString());
    case 1:
      if (const QString folder = missingPicturesFolder(); !folder.isEmpty())
        throw ScreenError(
            QStringLiteral(
                "The desktop's screenshot portal could not save its screenshot: it saves it in "
                "the Pictures folder, %1, which does not exist (KDE's portal then answers as if "
                "the screenshot had been cancelled).\n\nCreate the folder (mkdir -p \"%1\") and "
                "capture again.")
                .arg(folder)
                .toStdString());
      throw ScreenError(
          "The desktop refused to let Tessaron read the screen (the screenshot was cancelled, "
          "or the desktop's settings do not allow this program to take screenshots).");
    default:
      throw ScreenError("The desktop's screenshot portal failed to read the screen.");
  }
}

QImage monitorPartOfDesktop(const QImage& desktop, const QScreen* monitor) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return desktop;
  if (!monitor) return desktop;
  QImage img = desktop;
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() > 1) {
    // The picture covers the bounding box of all screens at one scale throughout: grim,
    // which the wlr portal runs, scales every output to the largest output scale.
    QRect all;
    for (QScreen* s : screens) all |= s->geometry();
    const double sx = static_cast<double>(desktop.width()) / all.width();
    const double sy = static_cast<double>(desktop.height()) / all.height();
    const QRect g = monitor->geometry();
    img = desktop.copy(QRect(qRound((g.x() - all.x()) * sx), qRound((g.y() - all.y()) * sy),
                             qRound(g.width() * sx), qRound(g.height() * sy))
                           .intersected(desktop.rect()));
  }
  // The overlay covers the monitor pixel for pixel. A picture at another scale (an output
  // of a smaller scale beside a larger one) holds the monitor's own pixels only where it
  // enlarged each to a square of whole pixels; filtered, its pixels are blends that no
  // tool may measure.
  const QSize device = screenDeviceRect(monitor).size();
  if (device.isEmpty() || img.size() == device) return img;
  const int k = img.width() / device.width();
  if (k >= 2 && img.width() == k * device.width() && img.height() == k * device.height()) {
    QImage exact = img.convertToFormat(QImage::Format_RGB32);
    if (const std::optional<QImage> own = everyKthPixel(exact, k)) return *own;
  }
  throw ScreenError(
      QStringLiteral(
          "The desktop's screenshot portal gives this monitor's picture at %1x%2 pixels, not at "
          "the monitor's own %3x%4: it has resampled it to another scale, and sizes and colours "
          "measured on it would be wrong. Give the monitors the same scale, or use a reader "
          "that reads each monitor at its own scale (on sway: wlr-screencopy, the default).")
          .arg(img.width())
          .arg(img.height())
          .arg(device.width())
          .arg(device.height())
          .toStdString());
}

std::optional<QImage> everyKthPixel(const QImage& img, int k) {
  const int w = img.width() / k, h = img.height() / k;
  if (k < 1 || w * k != img.width() || h * k != img.height() ||
      img.format() != QImage::Format_RGB32)
    return std::nullopt;
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x)
      dst[x] = reinterpret_cast<const QRgb*>(img.constScanLine(y * k))[x * k];
    // Every row of the square the same as its first.
    for (int dy = 0; dy < k; ++dy) {
      const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y * k + dy));
      for (int x = 0; x < w; ++x)
        for (int dx = 0; dx < k; ++dx)
          if ((src[x * k + dx] ^ dst[x]) & 0xffffffu) return std::nullopt;
    }
  }
  return out;
}

}  // namespace tess

#include "PortalScreenSource.moc"
