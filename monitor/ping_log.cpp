#include "monitor/ping_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {
std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

PingLog::~PingLog() {
  if (stream_) std::fclose(stream_);
}

std::string PingLog::CreateEmpty(const std::string& path, bool replaceExisting) {
  if (replaceExisting && ::unlink(path.c_str()) != 0 && errno != ENOENT)
    return Describe("Cannot delete", path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Describe("Cannot create", path);
  ::close(fd);
  return {};
}

void PingLog::OpenStream() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  int fd = ::open(PingLogPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(Describe("Cannot open the ping log", PingLogPath));
  stream_ = ::fdopen(fd, "ab");
  if (!stream_) {
    ::close(fd);
    throw std::runtime_error(Describe("Cannot open the ping log", PingLogPath));
  }
}

void PingLog::Write(const std::string& line) {
  if (!stream_) return;
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fwrite("\r\n", 1, 2, stream_);
  std::fflush(stream_);
}

void PingLog::WriteLogLine(const std::string& lineText) {
  if (PingLogPath.empty() || !LogLinePasses(Mode, lineText)) return;
  Write(LogLineText(lineText));
}

void PingLog::WriteClosingBlock(const PingStats& stats) {
  if (PingLogPath.empty()) return;
  for (const auto& line : LogClosingBlock(stats)) Write(line);
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

}  // namespace korvane
