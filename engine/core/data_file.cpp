// Reading data files whole, regular files only and within a size.
#include "engine/core/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/field_reader.h"

namespace hc {

namespace {

std::string sizeText(size_t bytes) {
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> readFileText(const std::string& path, size_t maxBytes, bool* missing) {
  if (missing) *missing = false;
  // Non-blocking, so that a pipe in the place of the file is refused instead of waiting for a writer.
  FileDescriptor f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (f.fd < 0) {
    const int err = errno;
    if (err == ENOENT && missing) {
      *missing = true;
      return std::string();
    }
    if (err == ENOENT) return Status::failure(path + ": no such file");
    return Status::failure(path + ": cannot be read: " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return Status::failure(path + ": cannot be read: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Status::failure(path + ": is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return Status::failure(path + ": not a regular file");
  const std::string tooLarge = path + ": larger than " + sizeText(maxBytes) + ", the most read from such a file";
  if (uint64_t(st.st_size) > maxBytes) return Status::failure(tooLarge);
  std::string text(size_t(st.st_size), '\0');
  size_t got = 0;
  // The file may grow while it is read: read until its end, but never past the limit.
  while (true) {
    if (got == text.size()) {
      if (text.size() > maxBytes) return Status::failure(tooLarge);
      text.resize(std::min(maxBytes + 1, std::max<size_t>(text.size() * 2, 4096)));
    }
    const ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::failure(path + ": cannot be read: " + std::strerror(errno));
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > maxBytes) return Status::failure(tooLarge);
  text.resize(got);
  return text;
}

Status parseRecordText(const std::string& file, const std::string& text, const TypeDesc& type, void* record) {
  using namespace loader;
  Context c;
  c.file = file;
  std::vector<GameObject*> noObjects;
  c.scope = &noObjects;   // references resolve at once, and find nothing
  try {
    JsonDocument doc = parseText(file, text);
    if (!doc.root.is_object()) fail(file, "", "expected an object {...} at the top, found " + describe(doc.root));
    parseValue(type, record, doc.root, "", c);
  } catch (const LoadError& le) {
    return Status::failure(le.message);
  }
  return {};
}

}  // namespace hc
