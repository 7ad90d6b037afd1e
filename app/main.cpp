#include <QApplication>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/process_state.h"
#include "core/product.h"
#include "lists/engine/address_list_store.h"
#include "app/app_icon.h"
#include "app/windows.h"
#include "scanner/engine/worker_launcher.h"
#include "platform/files/data_folder.h"
#include "platform/desktop/desktop_notify.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/layout_memory.h"
#include "platform/desktop/palettes.h"
#include "platform/desktop/program_end.h"
#include "platform/net/icmp_echo.h"
#include "platform/net/resolver.h"
#include "platform/process/signal_pipe.h"
#include "platform/net/start_privileges.h"

namespace {

const char* kUsage =
    "usage: korvane [--reset-layout] [--palette light|dark] [TARGET]\n"
    "       korvane --help | --version\n"
    "Opens the ping monitor; with TARGET (an IPv4 address or a host name) it pings\n"
    "TARGET at once. Qt's own options (-platform, -style, ...) are accepted too.\n"
    "  --reset-layout          forget the windows' remembered sizes, places and column\n"
    "                          widths: they open at their standard size, centred\n"
    "  --palette light|dark    Fusion style with a light or dark palette instead of the\n"
    "                          desktop's colours\n"
    "  -h, --help              print this help and exit\n"
    "  -V, --version           print the version and exit\n";

struct WindowOptions {
  bool resetLayout = false;
  korvane::PaletteChoice palette = korvane::PaletteChoice::Desktop;
};

// Takes the program's own window options out of argv (Qt and the target field see the
// rest). False, with a message, for a palette that is not one of ours.
bool TakeWindowOptions(int& argc, char** argv, WindowOptions& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--reset-layout") {
      options.resetLayout = true;
      continue;
    }
    if (arg == "--palette" || arg.starts_with("--palette=")) {
      std::string_view value;
      if (arg != "--palette") value = arg.substr(std::string_view("--palette=").size());
      else if (i + 1 < argc) value = argv[++i];
      const auto choice = korvane::PaletteFromName(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
      if (!choice) {
        std::fprintf(stderr, "korvane: --palette takes light or dark, not '%.*s'\n%s", static_cast<int>(value.size()),
                     value.data(), kUsage);
        return false;
      }
      options.palette = *choice;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  argc = kept;
  return true;
}

// Help and version answer before Qt starts, so they work without a display.
int AnswerBeforeWindows(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string_view first = argv[1];
  if (first == "-h" || first == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "-V" || first == "--version") {
    std::printf("korvane %s\n", korvane::ProductVersion);
    return 0;
  }
  return -1;
}

bool TellUnknownOption(std::string_view option) {
  std::fprintf(stderr, "korvane: unknown option '%.*s'\n%s", static_cast<int>(option.size()), option.data(), kUsage);
  return true;
}

// An option neither Qt's nor ours, told before anything needs a display: at most a
// target may follow the options. Qt takes its options with one dash or two.
bool UnknownOptionBeforeQt(int argc, char** argv) {
  static constexpr std::string_view kWithValue[] = {
      "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
      "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "fontengine", "name", "title",
      "visual", "ncols", "cmap", "qmljsdebugger"};
  static constexpr std::string_view kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool valueAttached = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags)) continue;
    if (std::find(std::begin(kWithValue), std::end(kWithValue), name) != std::end(kWithValue)) {
      if (!valueAttached) ++i;  // its value follows
      continue;
    }
    return TellUnknownOption(arg);
  }
  return false;
}

// What is left once Qt has taken its own options: at most a target, never an option.
bool UnknownOption(const QStringList& args) {
  for (const QString& a : args.mid(1))
    if (a.startsWith('-')) return TellUnknownOption(a.toStdString());
  return false;
}

// Qt ends a program whose display cannot be opened with qFatal, that is abort() and a
// core dump, after a page about plugins. While the application object is made, its
// platform's messages are held back and a fatal one ends the program with one line and
// status 1.
QtMessageHandler previousHandler = nullptr;
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "korvane: cannot open the display%s%s%s; korvane-cli runs the ping and the scan without one\n",
                 display ? " '" : "", display ? display : "", display ? "'" : "");
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (context.category && std::string_view(context.category).starts_with("qt.qpa")) return;
  if (previousHandler) previousHandler(type, context, message);
}

// Without any display Qt would abort with a core dump; say what is missing instead.
// Qt's -platform option or QT_QPA_PLATFORM (offscreen, say) choose one without a display.
bool NoDisplayToOpen(int argc, char** argv) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]).starts_with("-platform=")) return false;
  std::fputs("korvane: no display to open the windows on (DISPLAY and WAYLAND_DISPLAY are not set);\n"
             "korvane-cli runs the ping and the scan without one\n",
             stderr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before Qt can load any plugin. No no_new_privs: the window starts other copies of
  // itself, which need the file's capability in turn.
  if (const korvane::Status dropped = korvane::DropStartPrivileges({.noNewPrivileges = false}); !dropped) {
    std::fprintf(stderr, "korvane: %s\n", dropped.error().c_str());
    return 1;
  }
  if (const int status = AnswerBeforeWindows(argc, argv); status >= 0) return status;
  WindowOptions windowOptions;
  if (!TakeWindowOptions(argc, argv, windowOptions)) return 2;
  if (UnknownOptionBeforeQt(argc, argv)) return 2;
  if (NoDisplayToOpen(argc, argv)) return 1;
  previousHandler = qInstallMessageHandler(StartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);
  if (UnknownOption(QApplication::arguments())) return 2;
  QApplication::setApplicationName("Korvane");
  korvane::SetApplicationIcon();
  korvane::UsePalette(windowOptions.palette);
  // SIGTERM, SIGINT and SIGHUP end the program through its event loop, so the windows
  // close their report sockets instead of leaving the files behind (connected below,
  // once the windows exist; a signal that comes before waits in the pipe).
  korvane::SignalPipe stopSignals;
  const bool signalsHandled = stopSignals.Install({SIGINT, SIGTERM, SIGHUP}).ok();
  korvane::QtDesktopServices desktop;
  korvane::IcmpEchoProbe probe;
  korvane::SystemResolver resolver;
  korvane::ProcessState shared;
  const korvane::DataFolder folder = korvane::GetDataFolder();
  const std::string& dataFolder = folder.path;
  korvane::AddressListStore store(dataFolder);
  korvane::ScanOptions options;  // Scan Speed 90, Thread Rate 350 at every start
  korvane::ProcessWorkerLauncher launcher;
  launcher.SetIcmpCheck(korvane::ChildIcmpUnavailableReason);
  korvane::DBusDesktopNotifier notifier;  // down/up alerts, when the user turns them on
  korvane::LayoutMemory layout;  // outlives the windows, which keep column widths in it
  korvane::FormMain form(desktop, probe, resolver, shared, store);
  form.SetNotifier(&notifier);
  // The worker's folder is chosen when it is installed, below.
  korvane::FormIPScan scanner(desktop, shared, options, store, launcher, {});
  korvane::ConnectWindows(form, scanner, resolver);
  // Whatever dialog is open: it is dismissed, the windows close as when the user closes
  // them, and the program ends with 128 + the signal's number, as shells report it.
  int endedBy = 0;
  if (signalsHandled)
    QObject::connect(&stopSignals, &korvane::SignalPipe::signalled, [&](int signal) {
      if (endedBy) return;
      endedBy = signal;
      korvane::EndProgram({&scanner, &form}, 128 + signal);
    });
  // Where the user left the windows; the options themselves always start fresh.
  if (windowOptions.resetLayout) {
    if (!layout.Reset()) std::fprintf(stderr, "korvane: cannot remove %s\n", qPrintable(layout.File()));
  } else {
    if (layout.Restore(&form)) form.KeepRestoredPlace();
    layout.Restore(&scanner);
  }
  scanner.SetLayoutMemory(&layout);
  // No folder works, or not the preferred one: the user learns where the list went.
  const std::string& told = folder.status.ok() ? folder.notice : folder.status.error();
  if (!told.empty())
    desktop.ShowMessage(&form, "Korvane", QString::fromStdString(told), korvane::DesktopServices::Icon::None);
  if (endedBy) return 128 + endedBy;
  scanner.InstallWorker();
  // The command line is one text, as another instance writes it: "target,left,top".
  form.Load(QApplication::arguments().mid(1).join(' '));
  if (endedBy) return 128 + endedBy;  // a signal came while a start-up message was open
  form.show();
  const int status = QApplication::exec();
  // A layout that cannot be kept costs the user nothing but the places: one line.
  scanner.SaveColumns();
  if (!layout.Save(&form) || !layout.Save(&scanner))
    std::fprintf(stderr, "korvane: cannot write the window layout to %s\n", qPrintable(layout.File()));
  return endedBy ? 128 + endedBy : status;
}
