// The local file on Windows handles: WriteFile stores the bytes as given (no
// text mode), every name goes to the system in UTF-16 so that any name works
// whatever the system's code page, and in its extended-length form so that a
// path past 260 characters works too; others may read and write the file
// meanwhile, as on POSIX.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "download/download.h"
#include "download/local_file.h"
#include "download/long_path.h"

namespace pindlewick {

namespace {

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

DWORD creationOf(LocalFile::Mode mode) {
  switch (mode) {
    case LocalFile::Mode::read: return OPEN_EXISTING;
    case LocalFile::Mode::rewrite: return CREATE_ALWAYS;
    case LocalFile::Mode::append:
    case LocalFile::Mode::update: return OPEN_ALWAYS;
    case LocalFile::Mode::createPrivate: return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

}  // namespace

LocalFile LocalFile::open(const std::filesystem::path& path, Mode mode) {
  const DWORD access = mode == Mode::read ? GENERIC_READ : GENERIC_WRITE;
  const HANDLE file = ::CreateFileW(systemPathOf(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    creationOf(mode), FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot seek (a pipe) is simply written where it stands.
  if (file != INVALID_HANDLE_VALUE && mode == Mode::append) {
    ::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END);
  }
  return LocalFile(reinterpret_cast<Handle>(file));
}

std::optional<std::size_t> LocalFile::read(char* data, std::size_t size) {
  const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), data, chunk, &got, nullptr)) return std::nullopt;
  return got;
}

bool LocalFile::seek(std::int64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return ::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

bool LocalFile::write(const char* data, std::size_t size) {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The offset in an OVERLAPPED places a write on a handle opened for
// synchronous writes too; each writer has a handle of its own.
bool LocalFile::writeAt(std::int64_t offset, const char* data, std::size_t size) {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, &place) || written == 0) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

FileEntry entryAt(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA entry{};
  if (!::GetFileAttributesExW(systemPathOf(path).c_str(), GetFileExInfoStandard, &entry)) {
    return {isMissing(::GetLastError()) ? FileEntry::Kind::none : FileEntry::Kind::other};
  }
  if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return {FileEntry::Kind::other};
  return {FileEntry::Kind::file, (std::int64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow};
}

bool removeFile(const std::filesystem::path& path) {
  return ::DeleteFileW(systemPathOf(path).c_str()) || isMissing(::GetLastError());
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::MoveFileExW(systemPathOf(from).c_str(), systemPathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// The full path the system is given, "." and ".." resolved; a linked folder
// is not followed (rare on Windows, and a claim then merely fails to notice).
std::filesystem::path oneSpellingOf(const std::filesystem::path& path) { return systemPathOf(path); }

bool LocalFile::closeHandle(Handle handle) { return ::CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0; }

}  // namespace pindlewick
