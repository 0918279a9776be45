// Tessaron: measure what is on the screen, in pixels.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#ifdef __linux__
#include <unistd.h>
#endif

#ifdef TESS_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "Dock.h"
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSetting.h"
#include "ScreenSource.h"
#include "SingleInstance.h"

namespace {

// The exit status when the command line, not the program, is wrong.
constexpr int kUsage = 2;

// Reads the command line with only a core application: --help and --version must answer
// on a machine without a display. Returns the exit status when there is nothing to run.
std::optional<int> commandLine(int argc, char** argv, bool* capture) {
  if (argc <= 1) return std::nullopt;
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  // "-platform xcb" is one unknown option, not eight unknown letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral(
      "Measure what is on the screen, in pixels.\n\n"
      "A slim toolbar docks at the top of the screen; Capture Screen freezes the screen into\n"
      "an overlay on which you measure, detect objects, pick colours and save cut-outs.\n"
      "It needs a desktop session (X11, or Windows)."));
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
  const QStringList extra = parser.positionalArguments();
  if (!extra.isEmpty()) {
    std::fprintf(stderr, "tessaron: unexpected argument '%s'\nTry 'tessaron --help'.\n",
                 qPrintable(extra.constFirst()));
    return kUsage;
  }
  return std::nullopt;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

enum class DisplayCheck { Usable, Missing, Unsuitable };

#ifdef TESS_HAVE_XCB
// Why the X screen cannot show a captured picture, or empty. On a palette display (depth
// 8, PseudoColor) Qt paints nothing and prints a warning for every window it tries.
std::string unsuitableScreen(xcb_connection_t* c, int screenNumber) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_screen_t& screen = *it.data;
  int visualClass = -1;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen.root_visual) visualClass = v.data->_class;
  const bool trueColour =
      visualClass == XCB_VISUAL_CLASS_TRUE_COLOR || visualClass == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (trueColour && screen.root_depth >= 15) return {};
  const std::string wanted = "; Tessaron needs a true-colour display (16, 24 or 30 bits)";
  if (screen.root_depth < 15)
    return "the display has a colour depth of " + std::to_string(screen.root_depth) + " bits" +
           wanted;
  return "the display's colours come from a palette (depth " + std::to_string(screen.root_depth) +
         " bits)" + wanted;
}
#endif

// Qt aborts when it cannot reach a display, and floods the terminal with warnings on a
// display whose colours it cannot paint; say what is wrong instead.
DisplayCheck checkDisplay(std::string* why) {
#ifdef _WIN32
  (void)why;
  return DisplayCheck::Usable;
#else
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool xcbChosen = platform && std::strncmp(platform, "xcb", 3) == 0;
  if (envSet("QT_QPA_PLATFORM") && !xcbChosen) return DisplayCheck::Usable;
  if (!xcbChosen) {
    if (envSet("WAYLAND_DISPLAY") && !envSet("DISPLAY")) return DisplayCheck::Usable;
    if (!envSet("DISPLAY")) {
      *why =
          "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); Tessaron needs a desktop "
          "session";
      return DisplayCheck::Missing;
    }
  }
#ifdef TESS_HAVE_XCB
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  const bool ok = c && !xcb_connection_has_error(c);
  if (ok) *why = unsuitableScreen(c, screenNumber);
  if (c) xcb_disconnect(c);
  if (!ok) {
    // With the platform chosen, Qt names the display it could not reach.
    if (xcbChosen) return DisplayCheck::Usable;
    *why = "cannot connect to the X display named by DISPLAY; Tessaron needs a desktop session";
    return DisplayCheck::Missing;
  }
  if (!why->empty()) return DisplayCheck::Unsuitable;
#endif
  return DisplayCheck::Usable;
#endif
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

}  // namespace

int main(int argc, char** argv) {
  bool capture = false;
  if (const std::optional<int> status = commandLine(argc, argv, &capture)) return *status;
  std::string why;
  switch (checkDisplay(&why)) {
    case DisplayCheck::Missing:
      return refuseWithoutDisplay(why.c_str());
    case DisplayCheck::Unsuitable:
      std::fprintf(stderr, "tessaron: %s\n", why.c_str());
      return 2;
    case DisplayCheck::Usable:
      break;
  }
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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaron"));
  QApplication::setApplicationVersion(QStringLiteral(TESSARON_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  // The launcher's name: Wayland and the X11 task bars match the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral(TESSARON_APP_ID));
  // Before any window exists, so that each one (and About) shows it.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessaron.svg")));

  // The three windows, in this order; they live until the end.
  tess::TFormMain formMain(tess::createScreenSource(), tess::createDock());
  tess::TFormAbout formAbout(&formMain);
  // A dialog of the main window's: no task bar entry of its own, and opened on the overlay
  // it comes up above it.
  tess::TFormSetting formSetting(&formMain);
  formMain.setFormAbout(&formAbout);
  formMain.setFormSetting(&formSetting);
  formMain.show();
  instance.onCommand = [&formMain](const QString& command) {
    formMain.BringForward();
    if (command == QLatin1String("capture")) formMain.BtnCapture->click();
  };
  instance.listen();
  if (!instance.error().isEmpty())
    std::fprintf(stderr, "tessaron: %s\n", qPrintable(instance.error()));
  if (capture) QTimer::singleShot(0, formMain.BtnCapture, &QPushButton::click);
  return QApplication::exec();
}
