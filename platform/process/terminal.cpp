#include "platform/process/terminal.h"

#include <unistd.h>

namespace korvane {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace korvane
