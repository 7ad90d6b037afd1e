#include "monitor/engine/ping_log.h"

#include <QFileInfo>

#include "platform/files/file_trust.h"
#include "platform/files/safe_path.h"

namespace korvane {

namespace {
QString Native(const std::string& path) { return QString::fromStdString(path); }

Failure Describe(const std::string& what, const std::string& path, const QFile& file) {
  return Fail(what + " " + path + ": " + file.errorString().toStdString());
}
}  // namespace

PingLog::~PingLog() = default;

bool PingLog::FileExists(const std::string& path) { return QFileInfo::exists(Native(path)); }

Status PingLog::PrepareFile(const std::string& path, ExistingLog existing) {
  // A pipe would block the open, and a device or a kernel file takes lines and keeps none.
  if (Status usable = CheckLogPath(path, "the ping log"); !usable) return usable;
  if (Result<std::string> real = ResolveWritePath(path); !real) return Fail(real.error());
  QFile file(Native(path));
  if (existing == ExistingLog::Append) {
    if (FileExists(path)) return Ok();
  } else if (!file.remove()) {
    QFileInfo left(file.fileName());  // nothing there to remove is no failure
    if (left.exists() || left.isSymLink()) return Describe("Cannot delete", path, file);
  }
  // Appending: a file that came meanwhile is kept as it is, never emptied.
  Result<int> created = OpenForAppend(path, true, 0644);
  if (!created) return Fail(created.error());
  QFile opened;
  opened.open(*created, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
  return Ok();
}

void PingLog::UseFile(const std::string& path, LogMode mode) {
  // Another file: the stream of the earlier one must not take this one's lines.
  if (path != streamPath_) CloseStream();
  path_ = path;
  mode_ = mode;
}

void PingLog::StopSaving() {
  path_.clear();
  mode_ = LogMode::None;
  CloseStream();  // a file chosen later is never written through this stream
}

Status PingLog::OpenStream() {
  CloseStream();
  // Looked at again: something else may have taken the file's place since it was chosen.
  if (Status usable = CheckLogPath(path_, "the ping log"); !usable) return usable;
  // Opened here, not by QFile: the last component must not be a link that was not checked.
  Result<int> fd = OpenForAppend(path_, false, 0644, "Cannot open the ping log");
  if (!fd) return Fail(fd.error());
  auto file = std::make_unique<QFile>();
  // Unbuffered: a line that failed must not be written later from a buffer.
  if (!file->open(*fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
    return Describe("Cannot open the ping log", path_, *file);
  stream_ = std::move(file);
  streamPath_ = path_;
  return Ok();
}

Status PingLog::SessionStarts() {
  sessionRunning_ = false;
  if (Saving())
    if (Status opened = OpenStream(); !opened) return opened;
  sessionRunning_ = true;
  return Ok();
}

void PingLog::CloseStream() {
  stream_.reset();
  streamPath_.clear();
}

Status PingLog::Write(const std::string& line) {
  // Auto-saving turned on while the session runs: its file is opened at its first line.
  if (!stream_ && sessionRunning_ && Saving())
    if (Status opened = OpenStream(); !opened) return opened;
  if (!stream_) return Ok();
  const std::string record = line + "\r\n";
  const qint64 before = stream_->size();
  // A short write is tried again for the rest: the next try fails with the reason.
  qint64 done = 0, size = static_cast<qint64>(record.size());
  for (qint64 n = 0; done < size; done += n)
    if ((n = stream_->write(record.data() + done, size - done)) <= 0) break;
  if (done == size && stream_->flush()) return Ok();
  Failure failed = Describe("Cannot write the ping log", streamPath_, *stream_);
  // The part of the line that fitted goes again, so the log ends with a whole line.
  stream_->resize(before);
  return failed;
}

Status PingLog::WriteEchoLine(const std::string& lineText, std::int32_t status) {
  if (!Saving() || !LogLinePasses(mode_, status)) return Ok();
  return Write(LogLineText(lineText));
}

Status PingLog::WriteClosingBlock(const PingStats& stats) {
  if (!Saving()) return Ok();
  Status written = Ok();
  for (const auto& line : LogClosingBlock(stats))
    if (Status s = Write(line); !s && written) written = s;
  CloseStream();
  return written;
}

}  // namespace korvane
