#include <QApplication>
#include <QStringList>

#include "core/process_state.h"
#include "lists/address_list_store.h"
#include "app/app_icon.h"
#include "app/windows.h"
#include "scanner/worker_launcher.h"
#include "platform/data_folder.h"
#include "platform/desktop_notify.h"
#include "platform/desktop_services.h"
#include "platform/icmp_echo.h"
#include "platform/resolver.h"
#include "platform/signal_pipe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  korvane::SetApplicationIcon();
  // SIGTERM and SIGINT end the program through its event loop, so the windows close
  // their report sockets instead of leaving the files behind.
  korvane::SignalPipe stopSignals;
  if (stopSignals.Install().ok())
    QObject::connect(&stopSignals, &korvane::SignalPipe::signalled, [] { QApplication::quit(); });
  korvane::QtDesktopServices desktop;
  korvane::IcmpEchoProbe probe;
  korvane::SystemResolver resolver;
  korvane::ProcessState shared;
  const korvane::DataFolder folder = korvane::GetDataFolder();
  const std::string& dataFolder = folder.path;
  korvane::AddressListStore store(dataFolder);
  korvane::ScanOptions options;  // Scan Speed 90, Thread Rate 350 at every start
  korvane::ProcessWorkerLauncher launcher;
  korvane::DBusDesktopNotifier notifier;  // down/up alerts, when the user turns them on
  korvane::FormMain form(desktop, probe, resolver, shared, store);
  form.SetNotifier(&notifier);
  korvane::FormIPScan scanner(desktop, shared, options, store, launcher, dataFolder);
  korvane::ConnectWindows(form, scanner, resolver);
  // No folder works, or not the preferred one: the user learns where the list went.
  const std::string& told = folder.status.ok() ? folder.notice : folder.status.error();
  if (!told.empty())
    desktop.ShowMessage(&form, "Korvane", QString::fromStdString(told), korvane::DesktopServices::Icon::None);
  scanner.InstallWorker();
  // The command line is one text, as another instance writes it: "target,left,top".
  form.Load(QApplication::arguments().mid(1).join(' '));
  form.show();
  return QApplication::exec();
}
