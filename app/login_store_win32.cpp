// The login on Windows: under %APPDATA%, its bytes encrypted for the current
// user by the system's data protection (DPAPI), so that a copy read under
// another account or on another machine is no login.
//
// The folder comes from the APPDATA variable, which Windows sets at logon to
// the user's roaming application data folder (FOLDERID_RoamingAppData, a
// redirected one included): read like XDG_CONFIG_HOME on Linux, it lets a test
// point the store at a folder of its own, and an environment without it has no
// store rather than a guessed one.
#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include "app/login_store.h"
#include "download/long_path.h"

namespace pindlewick {

namespace {

// Ties the sealed bytes to this program: another program of the same user
// does not unseal them by chance.
constexpr char kEntropy[] = "pindlewick login";

DATA_BLOB blobOf(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

DATA_BLOB entropy() { return blobOf(std::string_view(kEntropy, sizeof kEntropy - 1)); }

// The bytes the system gave out in a blob of its own, which is then wiped and
// given back.
std::string takeBlob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  ::SecureZeroMemory(blob.pbData, blob.cbData);
  ::LocalFree(blob.pbData);
  return bytes;
}

std::optional<std::wstring> variable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

bool isFolder(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(systemPathOf(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::filesystem::path> profileFolder() {
  const std::optional<std::wstring> appData = variable(L"APPDATA");
  if (!appData) return std::nullopt;
  const std::filesystem::path folder(*appData);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / L"Pindlewick";
}

// A new folder takes the access list of the one above it; the user's profile
// is the user's own.
bool makePrivateFolder(const std::filesystem::path& folder) {
  if (!::CreateDirectoryW(systemPathOf(folder).c_str(), nullptr) && ::GetLastError() == ERROR_PATH_NOT_FOUND &&
      folder.has_relative_path()) {
    if (!makePrivateFolder(folder.parent_path())) return false;
    ::CreateDirectoryW(systemPathOf(folder).c_str(), nullptr);
  }
  return isFolder(folder);
}

std::optional<std::string> sealed(std::string_view bytes) {
  DATA_BLOB plain = blobOf(bytes);
  DATA_BLOB salt = entropy();
  DATA_BLOB out{};
  if (!::CryptProtectData(&plain, L"Pindlewick", &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  return takeBlob(out);
}

std::optional<std::string> unsealed(std::string_view stored) {
  DATA_BLOB sealedBlob = blobOf(stored);
  DATA_BLOB salt = entropy();
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&sealedBlob, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  return takeBlob(out);
}

}  // namespace pindlewick
