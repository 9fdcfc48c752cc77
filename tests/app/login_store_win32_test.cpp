// Where the login is kept on Windows, and that only this user can read it.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/login_store.h"
#include "tests/site/credentials_printer.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

// A throw-away login that every test saves and then compares against what the store loads back.
const site::Credentials& kLogin = site::testing::kThrowAwayLogin;

// Sets APPDATA (or unsets it, for nothing) for one test.
class ScopedAppData {
 public:
  // GetEnvironmentVariableW returns 0 when APPDATA is unset. When the value does not fit the
  // buffer, it returns the size it would need instead. In either case old_ stays empty, and the
  // destructor then leaves APPDATA unset.
  explicit ScopedAppData(const std::optional<std::wstring>& value) {
    wchar_t old[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", old, MAX_PATH);
    if (length > 0 && length < MAX_PATH) old_ = std::wstring(old, length);
    set(value);
  }
  // Puts back the value found at construction, or removes APPDATA if there was none.
  ~ScopedAppData() { set(old_); }
  // Copies are deleted so that each saved value is restored exactly once.
  ScopedAppData(const ScopedAppData&) = delete;
  ScopedAppData& operator=(const ScopedAppData&) = delete;

 private:
  // Passing nullptr to SetEnvironmentVariableW removes the variable instead of setting it to an
  // empty string.
  static void set(const std::optional<std::wstring>& value) {
    ::SetEnvironmentVariableW(L"APPDATA", value ? value->c_str() : nullptr);
  }

  std::optional<std::wstring> old_;
};

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ofstream truncates the file, so these bytes replace whatever the file held.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sealed by DPAPI for this user, but not by the store: what another program,
// or another key, leaves.
std::string sealedElsewhere(std::string bytes) {
  // The blob points into the by-value copy `bytes`, which lives until the function returns.
  DATA_BLOB plain{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
  DATA_BLOB out{};
  // Sealed with no entropy and no description, and with any prompt forbidden. EXPECT only records
  // a failure and lets the test go on.
  EXPECT_TRUE(::CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  // The sealed bytes are copied out before the DPAPI buffer is freed with LocalFree.
  std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::LocalFree(out.pbData);
  return blob;
}

TEST(LoginStoreWin32, TheFolderComesFromAppData) {
  {
    // The profile folder is APPDATA with "Pindlewick" appended.
    const ScopedAppData appData(L"C:\\Users\\test\\AppData\\Roaming");
    EXPECT_EQ(profileFolder(), std::filesystem::path(L"C:\\Users\\test\\AppData\\Roaming\\Pindlewick"));
  }
  {
    // A relative path would be the working folder's.
    const ScopedAppData appData(L"AppData\\Roaming");
    // A relative APPDATA gives no folder at all, rather than one under the current directory.
    EXPECT_EQ(profileFolder(), std::nullopt);
  }
  const ScopedAppData appData(std::nullopt);
  // Without APPDATA there is no folder, so a store in the profile cannot save.
  EXPECT_EQ(profileFolder(), std::nullopt);
  EXPECT_FALSE(LoginStore::inProfile().save(kLogin));
}

TEST(LoginStoreWin32, TheFileHoldsNoCookieInPlainText) {
  testing::TempDir dir;
  const ScopedAppData appData(dir.path().wstring());
  const LoginStore store = LoginStore::inProfile();
  // The file lives at <APPDATA>/Pindlewick/login.json.
  ASSERT_EQ(store.file(), dir.path() / "Pindlewick" / "login.json");
  ASSERT_TRUE(store.save(kLogin));
  const std::string stored = bytesOf(*store.file());
  // An empty file would pass the searches below trivially, so it is ruled out first.
  ASSERT_FALSE(stored.empty());
  for (const site::Cookie& cookie : kLogin.cookies) {
    EXPECT_EQ(stored.find(cookie.value), std::string::npos) << "the value of " << cookie.name;
    EXPECT_EQ(stored.find(cookie.name), std::string::npos) << "the name " << cookie.name;
  }
  EXPECT_EQ(stored.find(kLogin.refreshToken), std::string::npos) << "the refresh token";
  EXPECT_EQ(store.load(), kLogin);
}

TEST(LoginStoreWin32, OnlyWhatTheStoreSealedIsALogin) {
  testing::TempDir dir;
  // This store is built on an explicit folder, so APPDATA plays no part here.
  const LoginStore store(dir.path() / "Pindlewick");
  ASSERT_TRUE(store.save(kLogin));
  // unsealed turns the store's own file back into the login's JSON text, which the foreign cases
  // below reuse.
  const std::string json = *unsealed(bytesOf(*store.file()));
  std::string flipped = bytesOf(*store.file());
  // Flips the lowest bit of the middle byte of the sealed blob.
  flipped[flipped.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    std::string stored;
  } foreign[] = {
      {"the login in plain text", json},
      {"sealed without the store's entropy", sealedElsewhere(json)},
      {"the store's blob with a byte changed", flipped},
  };
  // Each foreign content overwrites the store's file in turn, and every one must load as no login.
  for (const auto& c : foreign) {
    writeBytes(*store.file(), c.stored);
    EXPECT_EQ(store.load(), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace pindlewick
