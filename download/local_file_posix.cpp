// The local file on POSIX descriptors.
#include "download/local_file.h"
#include "download/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pindlewick {

namespace {

// Append and update share flags, because append moves to the end only after opening. createPrivate
// adds O_EXCL so that an existing file makes the open fail, and O_NOFOLLOW so that a link at the
// path is not followed.
int openFlags(LocalFile::Mode mode) {
  switch (mode) {
    case LocalFile::Mode::read: return O_RDONLY;
    case LocalFile::Mode::rewrite: return O_WRONLY | O_CREAT | O_TRUNC;
    case LocalFile::Mode::append:
    case LocalFile::Mode::update: return O_WRONLY | O_CREAT;
    case LocalFile::Mode::createPrivate: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  // Reached only for a value outside the enum.
  return O_RDONLY;
}

}  // namespace

LocalFile LocalFile::open(const std::filesystem::path& path, Mode mode) {
  // The mode is given at creation: a chmod afterwards leaves a moment in
  // which others may open the file.
  const mode_t permissions = mode == Mode::createPrivate ? 0600 : 0666;
  // O_CLOEXEC keeps the descriptor out of programs started by exec. A failed open gives -1, which
  // is kClosed, so the result is simply not open.
  const int descriptor = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, permissions);
  // A file that cannot seek (a pipe) is simply written where it stands.
  if (descriptor >= 0 && mode == Mode::append) ::lseek(descriptor, 0, SEEK_END);
  return LocalFile(descriptor);
}

std::optional<std::size_t> LocalFile::read(char* data, std::size_t size) {
  // Retries only when a signal interrupts the call before it reads anything (EINTR); a short count
  // is returned as it is, for the caller to read again.
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool LocalFile::seek(std::int64_t offset) {
  // lseek returns the new offset or -1, so comparing the result with offset catches a refusal.
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool LocalFile::write(const char* data, std::size_t size) {
  const int descriptor = static_cast<int>(handle_);
  // A short write leaves the rest for the next turn, so with 10 bytes and 6 written, data moves 6
  // on and 4 remain. A return of 0 counts as failure, so the loop cannot spin.
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool LocalFile::writeAt(std::int64_t offset, const char* data, std::size_t size) {
  const int descriptor = static_cast<int>(handle_);
  while (size > 0) {
    // pwrite leaves the descriptor's position alone, so offset must advance with each partial
    // write.
    const ssize_t written = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

FileEntry entryAt(const std::filesystem::path& path) {
  struct stat entry {};
  if (::stat(path.c_str(), &entry) != 0) {
    // ENOTDIR means a part of the path is not a folder, so nothing can be at the path.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return {missing ? FileEntry::Kind::none : FileEntry::Kind::other};
  }
  if (!S_ISREG(entry.st_mode)) return {FileEntry::Kind::other};
  return {FileEntry::Kind::file, static_cast<std::int64_t>(entry.st_size)};
}

bool removeFile(const std::filesystem::path& path) {
  std::error_code error;
  // remove reports no error for a missing path, so that case returns true as well.
  std::filesystem::remove(path, error);
  return !error;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  // rename replaces a file already at to in one step; it refuses when from and to are on different
  // file systems.
  std::filesystem::rename(from, to, error);
  return !error;
}

std::filesystem::path oneSpellingOf(const std::filesystem::path& path) {
  std::error_code error;
  // weakly_canonical follows links and resolves "." and ".." in the part that exists and
  // normalizes the rest. On error, the absolute path normalized by its text serves instead,
  // without following links.
  std::filesystem::path spelling = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : spelling;
}

// Linux releases the descriptor even when close fails, EINTR included.
bool LocalFile::closeHandle(Handle handle) { return ::close(static_cast<int>(handle)) == 0; }

}  // namespace pindlewick
