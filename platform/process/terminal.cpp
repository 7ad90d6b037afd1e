/*
 * Tests whether standard output or error is a terminal, and plugs standard descriptors missing at
 * start.
 */
#include "platform/process/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace korvane {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool IsCapableTerminal(StandardStream stream) {
  const char* term = std::getenv("TERM");
  // An empty TERM counts as not capable, as an unset one does.
  return IsTerminal(stream) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Skips a descriptor that is open, and one whose check failed for a reason other than EBADF.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held != fd && held >= 0) ::close(held);
  }
}

}  // namespace korvane
