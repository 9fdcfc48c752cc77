// The login kept between runs, in the user's profile and nowhere else: never
// beside the program (read by everyone who can read the program's folder,
// copied with it, refused under Program Files) and never in the working
// folder. Linux: $XDG_CONFIG_HOME/pindlewick/ (default ~/.config/pindlewick/),
// the folder 0700 and the file 0600 from their creation. Windows:
// %APPDATA%\Pindlewick\, the content encrypted for the current user by the
// system's data protection, so a copied file is useless elsewhere. A new login
// is written to a temporary file and renamed over the old one, so the file is
// always one whole login. login_store.cpp holds what both platforms share,
// login_store_posix.cpp and login_store_win32.cpp the rest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "site/credentials.h"

namespace pindlewick {

class LoginStore {
 public:
  // The store in the user's profile; one that the environment names no
  // profile for keeps nothing.
  static LoginStore inProfile();
  // The store in folder (tests).
  explicit LoginStore(std::filesystem::path folder);

  // The login kept; nothing when there is none, or when the file cannot be
  // read, was written by another user or changed by hand: logged out.
  std::optional<site::Credentials> load() const;
  // Keeps credentials in place of any login kept; false when it cannot.
  bool save(const site::Credentials& credentials) const;
  // Forgets the login; true when none is kept afterwards.
  bool remove() const;

  // Where the login is kept; nothing for a store that keeps nothing.
  std::optional<std::filesystem::path> file() const;

 private:
  LoginStore() = default;

  std::optional<std::filesystem::path> folder_;
};

// The platform's side, one file each.

// This program's folder in the user's profile; nothing when the environment
// names none, or names it by a relative path (the working folder).
std::optional<std::filesystem::path> profileFolder();

// Makes folder, and any missing folder above it, so that only the user may
// enter it; true when folder is a folder afterwards.
bool makePrivateFolder(const std::filesystem::path& folder);

// The bytes as they are stored: encrypted for the current user where the
// platform offers it (Windows), else as they are; nothing when that fails.
std::optional<std::string> sealed(std::string_view bytes);

// The bytes that sealed stored; nothing when stored is not a sealing of this
// user's.
std::optional<std::string> unsealed(std::string_view stored);

}  // namespace pindlewick
