// A Qt plugin as any local user could write one: loaded into a program, it tries to
// make CAP_NET_RAW effective and open a packet socket (which would capture all traffic),
// prints what it got and ends the program.
#include <QGenericPlugin>
#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

__attribute__((constructor)) void ProbeOnLoad() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  bool raised = false;
  if (::syscall(SYS_capget, &header, data) == 0) {
    data[CAP_NET_RAW / 32].effective |= 1u << (CAP_NET_RAW % 32);
    raised = ::syscall(SYS_capset, &header, data) == 0;
  }
  const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  std::fprintf(stderr, "cap-probe: raise=%s packet=%s\n", raised ? "ok" : "refused", fd >= 0 ? "ok" : "refused");
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace

class CapProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "cap_probe_plugin.json")
 public:
  QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "cap_probe_plugin.moc"
