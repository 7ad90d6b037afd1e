#include "scanner/engine/worker_install.h"

#include <QByteArray>
#include <QFile>

#include "core/product.h"
#include "platform/files/atomic_file.h"
#include "platform/files/data_folder.h"
#include "platform/files/file_trust.h"

namespace korvane {
namespace {

// Reads the worker image the program carries.
Result<QByteArray> ReadImage(const QString& resource) {
  QFile image(resource);
  if (!image.open(QIODevice::ReadOnly))
    return Fail("the program carries no worker image (" + resource.toStdString() + ")");
  QByteArray bytes = image.readAll();
  if (bytes.isEmpty()) return Fail("the worker image " + resource.toStdString() + " is empty");
  return bytes;
}

Status WriteWorker(const std::string& path, const QByteArray& bytes, bool keepExisting) {
  return ReplaceFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               {.mode = 0755, .keepExisting = keepExisting});
}

// Writes the worker at `path` unless a sound one is there, and checks what is there then.
// Another instance may be writing the same file: the first one in place stays. A file
// that is not the user's own sound file (another user's, writable by others, a link) is
// replaced, never run; nothing goes into a folder others may write.
Status PutWorker(const std::string& path, const QByteArray& image) {
  const std::size_t slash = path.rfind('/');
  if (Status folder = CheckTrustedFolder(path.substr(0, slash == 0 ? 1 : slash)); !folder) return folder;
  const Status written = WriteWorker(path, image, !SomethingAt(path));
  if (!written) return written;
  return CheckTrustedProgram(path);
}

}  // namespace

std::string WorkerFileName() {
  const std::string version = ProductVersion;
  std::string digits;
  for (char c : version)
    if (c != '.') digits += c;
  return "Brolvek" + digits + ".exe";
}

Result<std::string> InstallWorkerFile(const std::string& workerFolder, const QString& resource) {
  const std::string path = AppendBackslash(workerFolder) + WorkerFileName();
  if (CheckTrustedProgram(path)) return path;

  Result<QByteArray> image = ReadImage(resource);
  if (!image.ok()) return Fail(image.error());
  if (Status put = PutWorker(path, *image); !put) return Fail(put.error());
  return path;
}

}  // namespace korvane
