// Where the login is kept on Linux, and who may read it.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/account.h"
#include "app/login_store.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

const site::Credentials kLogin{{{"SESSDATA", "test-session%2C1%2Cab"}, {"bili_jct", "jct-test"}}, "refresh-token-test"};

// Sets an environment variable (or unsets it, for nothing) for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

// Sets the process's umask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

mode_t permissionsOf(const std::filesystem::path& path) {
  struct stat entry {};
  EXPECT_EQ(::stat(path.c_str(), &entry), 0) << path;
  return entry.st_mode & 07777;
}

TEST(LoginStorePosix, TheFolderComesFromXdgConfigHomeElseHome) {
  const std::optional<std::string> none;
  const struct {
    std::optional<std::string> configHome, home;
    std::optional<std::filesystem::path> folder;
  } cases[] = {
      {"/x/config", "/h", "/x/config/pindlewick"},
      {none, "/h", "/h/.config/pindlewick"},
      {"", "/h", "/h/.config/pindlewick"},
      // A relative path would be the working folder's.
      {"config", "/h", "/h/.config/pindlewick"},
      {"config", "h", none},
      {none, "", none},
      {none, none, none},
  };
  for (const auto& c : cases) {
    const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(profileFolder(), c.folder) << c.configHome.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(LoginStorePosix, WithNoProfileNothingIsKept) {
  const ScopedVariable configHome("XDG_CONFIG_HOME", std::nullopt);
  const ScopedVariable home("HOME", std::nullopt);
  const LoginStore store = LoginStore::inProfile();
  EXPECT_EQ(store.file(), std::nullopt);
  EXPECT_FALSE(store.save(kLogin));
  EXPECT_EQ(store.load(), std::nullopt);
}

TEST(LoginStorePosix, OnlyTheUserMayReadTheLogin) {
  testing::TempDir dir;
  const ScopedVariable configHome("XDG_CONFIG_HOME", std::nullopt);
  const ScopedVariable home("HOME", dir.path().string());
  // A umask that takes nothing away: the modes come from the store alone.
  const ScopedUmask umask(0);
  const LoginStore store = LoginStore::inProfile();
  ASSERT_EQ(store.file(), dir.path() / ".config" / "pindlewick" / "login.json");
  ASSERT_TRUE(store.save(kLogin));
  EXPECT_EQ(permissionsOf(dir.path() / ".config"), 0700u);
  EXPECT_EQ(permissionsOf(dir.path() / ".config" / "pindlewick"), 0700u);
  EXPECT_EQ(permissionsOf(*store.file()), 0600u);
  EXPECT_EQ(store.load(), kLogin);
}

// The kept login goes to a batch of the site's only, and never in place of
// a cookie given for the run.
TEST(LoginStorePosix, OnlyABatchOfTheSiteTakesTheKeptLogin) {
  const testing::TempDir profile;
  const ScopedVariable configHome("XDG_CONFIG_HOME", profile.path().string());
  ASSERT_TRUE(LoginStore::inProfile().save(kLogin));
  EXPECT_TRUE(withKeptLogin({PartSource::Kind::site, ""}).login == kLogin);
  EXPECT_FALSE(withKeptLogin({PartSource::Kind::parseService, "http://127.0.0.1:9"}).login.has_value());
  const site::Credentials given{{{"SESSDATA", "given-session"}}, ""};
  PartSource withCookie{PartSource::Kind::site, ""};
  withCookie.login = given;
  EXPECT_TRUE(withKeptLogin(withCookie).login == given);
}

}  // namespace
}  // namespace pindlewick
