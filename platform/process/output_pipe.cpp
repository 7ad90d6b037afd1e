#include "platform/process/output_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

// Moves a descriptor above the standard three, close-on-exec; -1 when it cannot.
int AboveStandard(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

OutputPipe::~OutputPipe() {
  Close(read_);
  Close(write_);
}

int OutputPipe::Open() {
  Close(read_);
  Close(write_);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    read_ = AboveStandard(ends[0]);
    write_ = AboveStandard(ends[1]);
  }
  const int flags = read_ >= 0 && write_ >= 0 ? ::fcntl(read_, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(read_, F_SETFL, flags | O_NONBLOCK) != 0) {
    const int error = errno;
    Close(read_);
    Close(write_);
    return error;
  }
  return 0;
}

void OutputPipe::CloseWriteEnd() { Close(write_); }
void OutputPipe::CloseReadEnd() { Close(read_); }

OutputPipe::Read OutputPipe::ReadSome(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(read_, buffer, size);
    if (n > 0) return {Read::State::Data, static_cast<std::size_t>(n)};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return {Read::State::NothingYet, 0};
    return {Read::State::Ended, 0};
  }
}

}  // namespace korvane
