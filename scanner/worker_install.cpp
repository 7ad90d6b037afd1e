/*
 * Puts the scan worker's executable on disk once. InstallWorkerFile returns a file already in the
 * data folder as it is. Otherwise it reads the image the program carries and writes it to the data
 * folder, and it tries the program folder only when that write fails. The returned InstalledWorker
 * holds the path used and, after a fallback, the data folder's failure text.
 */
#include "scanner/worker_install.h"

#include <QByteArray>
#include <QFile>

#include "core/product.h"
#include "platform/atomic_file.h"
#include "platform/data_folder.h"

namespace korvane {
namespace {

// Reads the worker image the program carries.
Result<QByteArray> ReadImage(const QString& resource) {
  QFile image(resource);
  if (!image.open(QIODevice::ReadOnly))
    return Fail("the program carries no worker image (" + resource.toStdString() + ")");
  QByteArray bytes = image.readAll();
  // An image that opens but reads as no bytes is refused, so a zero-length worker is never
  // written.
  if (bytes.isEmpty()) return Fail("the worker image " + resource.toStdString() + " is empty");
  return bytes;
}

Status WriteWorker(const std::string& path, const QByteArray& bytes, bool keepExisting) {
  return ReplaceFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               {.mode = 0755, .keepExisting = keepExisting});
}

}  // namespace

std::string WorkerFileName() {
  const std::string version = ProductVersion;
  std::string digits;
  for (char c : version)
    if (c != '.') digits += c;
  // Dots are dropped from the version, so a version "3.4.1" gives "Brolvek341.exe".
  return "Brolvek" + digits + ".exe";
}

Result<InstalledWorker> InstallWorkerFile(const std::string& dataFolder, const std::string& programFolder,
                                          const QString& resource) {
  const std::string path = AppendBackslash(dataFolder) + WorkerFileName();
  if (IsFile(path)) return InstalledWorker{path, {}};

  Result<QByteArray> image = ReadImage(resource);
  if (!image.ok()) return Fail(image.error());
  // Another instance may be writing the same file: the first one in place stays.
  const Status inData = WriteWorker(path, *image, true);
  if (inData.ok()) return InstalledWorker{path, {}};

  const std::string fallback = AppendBackslash(programFolder) + WorkerFileName();
  // Here keepExisting is false, so a file already in the program folder is replaced; the data
  // folder's error is returned beside this path.
  const Status inProgram = WriteWorker(fallback, *image, false);
  if (inProgram.ok()) return InstalledWorker{fallback, inData.error()};
  // Both failures are reported, joined in the order they were tried.
  return Fail(inData.error() + "; " + inProgram.error());
}

}  // namespace korvane
