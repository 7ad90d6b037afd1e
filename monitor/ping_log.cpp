/*
 * Prepares, opens and writes the ping log through QFile, turning each failure into a Status that
 * names the action, the path and Qt's error text. PrepareFile makes sure the file exists before a
 * session starts: it keeps an existing file when appending, and otherwise removes it and creates
 * it anew. UseFile and StopSaving set or clear the path and mode. OpenStream opens the prepared
 * file, and every record then goes through Write. WriteClosingBlock ends a session's log by
 * closing the stream.
 */
#include "monitor/ping_log.h"

#include <QFileInfo>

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
  QFile file(Native(path));
  if (existing == ExistingLog::Append) {
    if (FileExists(path)) return Ok();
  } else if (!file.remove()) {
    QFileInfo left(file.fileName());  // nothing there to remove is no failure
    // A link whose target is gone reports exists() as false, so isSymLink catches a link that is
    // still in the way.
    if (left.exists() || left.isSymLink()) return Describe("Cannot delete", path, file);
  }
  // Appending: a file that came meanwhile is kept as it is, never emptied.
  constexpr auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Append mode creates a missing file without emptying a present one; the owner read-write, group
  // and others read-only permissions apply only when the file is created here.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, permissions))
    return Describe("Cannot create", path, file);
  file.close();
  return Ok();
}

void PingLog::UseFile(const std::string& path, LogMode mode) {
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
  auto file = std::make_unique<QFile>(Native(path_));
  // ExistingOnly makes the open fail if the file vanished after PrepareFile, rather than silently
  // recreating it.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
    return Describe("Cannot open the ping log", path_, *file);
  stream_ = std::move(file);
  return Ok();
}

void PingLog::CloseStream() { stream_.reset(); }

Status PingLog::Write(const std::string& line) {
  // With no stream open, lines are dropped and reported as success.
  if (!stream_) return Ok();
  const std::string record = line + "\r\n";
  // A short write or a failed flush both count as a failure, so a line is never half-reported as
  // written.
  if (stream_->write(record.data(), static_cast<qint64>(record.size())) !=
          static_cast<qint64>(record.size()) ||
      !stream_->flush())
    return Describe("Cannot write the ping log", stream_->fileName().toStdString(), *stream_);
  return Ok();
}

Status PingLog::WriteEchoLine(const std::string& lineText, std::int32_t status) {
  // Lines the mode filters out, or any line while saving is off, return success without touching
  // the file.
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
