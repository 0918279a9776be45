// Tessaron: measure what is on the screen, in pixels.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef __linux__
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#include "app/SingleInstance.h"
#include "platform/Platform.h"
#include "settings/FormSetting.h"
#include "settings/ShortcutSetting.h"
#include "shell/FormAbout.h"
#include "shell/FormMain.h"
#include "shell/LayoutDescription.h"

namespace {

// The exit status when the command line, not the program, is wrong.
constexpr int kUsage = 2;

// Reads the command line with only a core application: --help and --version must answer
// on a machine without a display. Returns the exit status when there is nothing to run.
enum class Describe { Nothing, Layout, Desktop };

std::optional<int> commandLine(int argc, char** argv, bool* capture, Describe* describe) {
  if (argc <= 1) return std::nullopt;
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  // "-platform xcb" is one unknown option, not eight unknown letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral(
      "Measure what is on the screen, in pixels.\n\n"
      "A slim toolbar docks at the top of the screen; Capture Screen freezes the screen into\n"
      "an overlay on which you measure, detect objects, pick colours and save cut-outs.\n"
      "It needs a desktop session (X11, Wayland, or Windows)."));
  // Our own help option: Qt's adds --help-all, which lists Qt's options, and this program
  // takes no others.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays this help."));
  parser.addOption(help);
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption captureOption(
      QStringLiteral("capture"),
      QStringLiteral("Captures the screen at once, as Capture Screen does, in the Tessaron "
                     "already running on this display or in a new one (for a keyboard "
                     "shortcut)."));
  parser.addOption(captureOption);
  const QCommandLineOption describeOption(
      QStringLiteral("describe-layout"),
      QStringLiteral("Prints where the toolbar's controls and the Setting window's check boxes "
                     "are, as JSON (for tools that drive the program), and exits without "
                     "showing anything or needing a display."));
  parser.addOption(describeOption);
  const QCommandLineOption desktopOption(
      QStringLiteral("describe-desktop"),
      QStringLiteral("Prints what this desktop does with the program's windows (how they are "
                     "minimised, whether a capture keeps them mapped), as JSON, and exits "
                     "without showing anything."));
  parser.addOption(desktopOption);
  // Qt's own options, which QApplication takes later (-style fusion, -reverse, -platform
  // offscreen, ...): accepted here, not offered in the help.
  const QCommandLineOption platform(QStringLiteral("platform"), QString(), QStringLiteral("name"));
  std::vector<QCommandLineOption> qtOptions{platform};
  for (const char* name : {"platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                           "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "session",
                           "display", "name", "style", "stylesheet", "qmljsdebugger"})
    qtOptions.emplace_back(QString::fromLatin1(name), QString(), QStringLiteral("value"));
  for (const char* name : {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"})
    qtOptions.emplace_back(QString::fromLatin1(name));
  for (QCommandLineOption& o : qtOptions) {
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "tessaron: %s\nTry 'tessaron --help'.\n", qPrintable(parser.errorText()));
    return kUsage;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version)) {
    std::printf("tessaron %s\n", TESSARON_VERSION);
    return EXIT_SUCCESS;
  }
  *capture = parser.isSet(captureOption);
  *describe = parser.isSet(describeOption)  ? Describe::Layout
              : parser.isSet(desktopOption) ? Describe::Desktop
                                            : Describe::Nothing;
  // The display check below looks where Qt will: a platform named here wins over the
  // environment's.
  if (parser.isSet(platform)) qputenv("QT_QPA_PLATFORM", parser.value(platform).toLocal8Bit());
  const QStringList extra = parser.positionalArguments();
  if (!extra.isEmpty()) {
    std::fprintf(stderr, "tessaron: unexpected argument '%s'\nTry 'tessaron --help'.\n",
                 qPrintable(extra.constFirst()));
    return kUsage;
  }
  return std::nullopt;
}

// The walkthrough (scripts/demo) when this program runs from its build tree, else empty:
// it shows the program at work on a virtual screen, which is what there is to offer on a
// machine without a desktop.
std::string walkthroughScript() {
#ifdef __linux__
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path demo =
      (exe.parent_path() / TESSARON_DEMO_FROM_BIN).lexically_normal();
  if (::access(demo.c_str(), X_OK) == 0) return demo.string();
#endif
  return {};
}

int refuseWithoutDisplay(const char* why) {
  const std::string demo = walkthroughScript();
  if (demo.empty()) {
    std::fprintf(stderr, "tessaron: %s\n", why);
    return 2;
  }
  std::fprintf(stderr, "tessaron: %s; to watch it work on a virtual screen, run %s\n", why,
               demo.c_str());
#ifdef __linux__
  if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
    std::fputs("Run the walkthrough now? [y/N] ", stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y')) {
      ::execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr));
      std::perror("tessaron: cannot start the walkthrough");
    }
  }
#endif
  return 2;
}

#ifdef __linux__
// Qt asks for the user's runtime folder while it starts (to learn whether it runs in a
// Flatpak), and so does the instance lock; without XDG_RUNTIME_DIR (a root shell, su, a
// session without logind) each asking printed "QStandardPaths: XDG_RUNTIME_DIR not set,
// defaulting to '/tmp/runtime-root'". The folder Qt falls back to is named beforehand, made
// as Qt makes it (the user's own, 0700), so that Qt and the lock use it and say nothing. A
// folder that is not fit for it is left to Qt, whose warning is then worth reading.
void nameRuntimeFolder() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const passwd* user = ::getpwuid(::geteuid());
  if (!user || !user->pw_name) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += std::string("/runtime-") + user->pw_name;
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700)
    return;
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}
#endif

// --describe-layout: the windows are made as a start makes them, with no dock and no other
// instance asked, and described instead of shown. On Qt's offscreen platform, which needs
// no display; Windows's own needs none either (and is the one platform deployed there).
int printLayout(int argc, char** argv) {
#ifndef _WIN32
  qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  tess::TFormMain formMain(nullptr, nullptr, nullptr);
  tess::TFormSetting formSetting(&formMain);
  std::fputs(tess::describeLayout(formMain, formSetting).constData(), stdout);
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// --describe-desktop: the reader and dock a start would make, asked what they would do, with
// no window made and no other instance asked.
int printDesktop(int argc, char** argv) {
  QApplication app(argc, argv);
  const tess::Platform platform = tess::createPlatform();
  std::fputs(tess::describeDesktop(QGuiApplication::platformName(), platform.dock->capabilities(),
                                   platform.screen->canConceal())
                 .constData(),
             stdout);
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // A windowed program has no console: --help, --version and the command line's errors
  // go to the console it was started from, if any (where its output is not redirected).
  if (argc > 1 && !GetStdHandle(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
#endif
  bool capture = false;
  Describe describe = Describe::Nothing;
  if (const std::optional<int> status = commandLine(argc, argv, &capture, &describe))
    return *status;
#ifdef __linux__
  nameRuntimeFolder();
#endif
  if (describe == Describe::Layout) return printLayout(argc, argv);
  tess::chooseSessionPlatform();
  std::string why;
  switch (tess::checkDisplay(&why)) {
    case tess::DisplayCheck::Missing:
      return refuseWithoutDisplay(why.c_str());
    case tess::DisplayCheck::Unsuitable:
      std::fprintf(stderr, "tessaron: %s\n", why.c_str());
      return 2;
    case tess::DisplayCheck::Usable:
      break;
  }
  if (describe == Describe::Desktop) return printDesktop(argc, argv);
    // A file size limit reached while saving must fail the save, not kill the program.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // One program per user and display: a second start hands its command to the first.
  tess::SingleInstance instance(tess::SingleInstance::displayKey());
  {
    QCoreApplication core(argc, argv);
    const QString command = capture ? QStringLiteral("capture") : QStringLiteral("show");
    switch (instance.claim(command)) {
      case tess::SingleInstance::Role::HandedOver:
        return EXIT_SUCCESS;
      case tess::SingleInstance::Role::Failed:
        std::fprintf(stderr, "tessaron: %s\n", qPrintable(instance.error()));
        return EXIT_FAILURE;
      case tess::SingleInstance::Role::Primary:
        if (!instance.error().isEmpty())
          std::fprintf(stderr, "tessaron: %s\n", qPrintable(instance.error()));
        break;
    }
  }
  // On Wayland the strip and the overlay are layer-shell surfaces, which Qt 6.4 has no role
  // for: with this set, Qt leaves a window flagged Qt::BypassWindowManagerHint without one,
  // and the dock gives it its own (WaylandDock.h). Other windows and platforms ignore it.
  if (!qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT"))
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaron"));
  QApplication::setApplicationVersion(QStringLiteral(TESSARON_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  // The launcher's name: Wayland and the X11 task bars match the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral(TESSARON_APP_ID));
  // Before any window exists, so that each one (and About) shows it.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessaron.svg")));

  // The three windows, in this order; they live until the end.
  tess::Platform platform = tess::createPlatform();
  tess::TFormMain formMain(std::move(platform.screen), std::move(platform.dock),
                           std::move(platform.clipboard));
  tess::TFormAbout formAbout(&formMain);
  // A dialog of the main window's: no task bar entry of its own, and opened on the overlay
  // it comes up above it.
  tess::TFormSetting formSetting(&formMain);
  formMain.setFormAbout(&formAbout);
  formMain.setFormSetting(&formSetting);
  formMain.show();
  instance.onCommand = [&formMain](const QString& command) {
    formMain.BringForward();
    if (command == QLatin1String("capture")) formMain.CaptureScreen();
  };
  // The global shortcut does what `tessaron --capture` does, without the socket. Held
  // while the program runs: let go of when these go, and by the desktop with the process.
  const std::unique_ptr<QSettings> userSettings = tess::openUserSettings();
  const std::unique_ptr<tess::GlobalShortcut> shortcut =
      tess::createGlobalShortcut(formMain.winId());
  QObject::connect(shortcut.get(), &tess::GlobalShortcut::activated, &formMain,
                   [&instance] { instance.onCommand(QStringLiteral("capture")); });
  tess::ShortcutSetting shortcutSetting(formSetting, *shortcut, *userSettings);
  instance.listen();
  if (!instance.error().isEmpty())
    std::fprintf(stderr, "tessaron: %s\n", qPrintable(instance.error()));
  if (capture) QTimer::singleShot(0, &formMain, &tess::TFormMain::CaptureScreen);
  return QApplication::exec();
}
