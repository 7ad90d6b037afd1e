/*
 * Writes command output to standard output and keeps only the errno of the first failed write,
 * flush or close; FinishOutput closes the stream and turns any such failure into one message and
 * status 1.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace korvane {
namespace {

int firstError = 0;  // errno of the first failed write; 0: none

void Remember(bool failed) {
  // A failure that left errno at zero is kept as EIO, so firstError stays nonzero.
  if (failed && firstError == 0) firstError = errno != 0 ? errno : EIO;
}

}  // namespace

void WriteOut(std::string_view text) {
  // Cleared so an errno left by earlier calls is not taken as this write's reason.
  errno = 0;
  Remember(std::fwrite(text.data(), 1, text.size(), stdout) != text.size());
  errno = 0;
  Remember(std::fflush(stdout) != 0);
}

void WriteOutLine(std::string_view line) { WriteOut(std::string(line) + '\n'); }

int FinishOutput(int status) {
  errno = 0;
  Remember(std::fflush(stdout) != 0 || std::ferror(stdout) != 0);
  errno = 0;
  Remember(std::fclose(stdout) != 0);
  if (firstError == 0) return status;
  std::fprintf(stderr, "korvane-cli: write error: %s\n", std::strerror(firstError));
  return 1;
}

}  // namespace korvane
