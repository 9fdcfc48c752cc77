// Every file operation of a download: the file it reads or writes, with one
// owner for its descriptor (a Windows handle on Windows), and what it asks of
// the file system beside it. local_file.cpp holds what both platforms share,
// local_file_posix.cpp and local_file_win32.cpp the system calls; on Windows
// each of them takes paths past 260 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pindlewick {

class LocalFile {
 public:
  enum class Mode { read, rewrite, append, update, createPrivate };

  // read reads from the start; rewrite creates the file or empties it; append
  // keeps what it holds (creating it when it is missing) and writes from its
  // end; update keeps what it holds (creating it when it is missing), for
  // writes at given places; createPrivate creates a file that is not there yet (not even as a
  // link) which only its owner may read, from the first moment (POSIX mode
  // 0600; on Windows the folder's access list, a profile's being its user's).
  // Not open when that fails.
  static LocalFile open(const std::filesystem::path& path, Mode mode);

  LocalFile() = default;
  LocalFile(LocalFile&& other) noexcept;
  LocalFile& operator=(LocalFile&& other) noexcept;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  ~LocalFile();

  bool isOpen() const { return handle_ != kClosed; }
  // Reads at most size bytes: how many it read, 0 at the end; nothing when
  // the system refuses.
  std::optional<std::size_t> read(char* data, std::size_t size);
  // Moves to offset bytes from the start, where the next read or write
  // begins; false when the system refuses (a pipe).
  bool seek(std::int64_t offset);
  // Writes all the bytes; false when the system refuses any of them (a full
  // disk, a file size limit). What was written before stays.
  bool write(const char* data, std::size_t size);
  // Writes all the bytes at offset from the start, wherever the file stands
  // and without moving it, so that several writers may share one file; false
  // as for write.
  bool writeAt(std::int64_t offset, const char* data, std::size_t size);
  // Closes the file; false when the system reports a failure only now (a
  // quota, a network file system flushing late). Not open afterwards either way.
  bool close();

 private:
  // A POSIX descriptor or a Windows HANDLE; -1 is neither (it is what a failed
  // open() returns, and INVALID_HANDLE_VALUE).
  using Handle = std::intptr_t;
  static constexpr Handle kClosed = -1;

  explicit LocalFile(Handle handle) : handle_(handle) {}
  // Closes the open handle it is given; false when the system reports a failure.
  static bool closeHandle(Handle handle);

  Handle handle_ = kClosed;
};

// What is at a path.
struct FileEntry {
  // other: a folder, a device, or what the system will not tell.
  enum class Kind { none, file, other };
  Kind kind = Kind::none;
  std::int64_t size = 0;  // of a file
};
FileEntry entryAt(const std::filesystem::path& path);

// Removes the file at path; true when none is left there.
bool removeFile(const std::filesystem::path& path);

// Moves the file at from onto to, replacing a file there in one step, so that
// to is either the old file or the new one; false when the system refuses.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// One spelling for every way of naming the file at path ("a/./b.mp4" and
// "a/b.mp4"; on POSIX also a path through a linked folder), whether or not it
// exists.
std::filesystem::path oneSpellingOf(const std::filesystem::path& path);

}  // namespace pindlewick
