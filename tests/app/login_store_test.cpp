/*
 * Tests the login store in a folder the test picks. A save leaves only the login's file behind,
 * and a load returns nothing for a missing, damaged or refused file. Each damaged file is written
 * as *sealed(json), so it differs from a good file in its JSON alone.
 */
#include "app/login_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/site/credentials_printer.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

const site::Credentials& kLogin = site::testing::kThrowAwayLogin;

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class LoginStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Two levels below the temporary folder, and never created by the test, so a save must create
  // the folder itself.
  const std::filesystem::path folder_ = dir_.path() / "profile" / "pindlewick";
  const LoginStore store_{folder_};
};

// The first load runs before any save, with no folder yet. The second remove finds no file and
// must still report success.
TEST_F(LoginStoreTest, KeepsALoginUntilRemoved) {
  EXPECT_EQ(store_.load(), std::nullopt);
  ASSERT_TRUE(store_.save(kLogin));
  EXPECT_EQ(store_.load(), kLogin);
  // Only the login's file is left: the temporary one became it.
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{store_.file()->filename().string()});

  // A given cookie has no refresh token and fewer cookies.
  const site::Credentials given{{{"SESSDATA", "other-session"}, {"bili_jct", "other-jct"}}, ""};
  ASSERT_TRUE(store_.save(given));
  EXPECT_EQ(store_.load(), given);

  EXPECT_TRUE(store_.remove());
  EXPECT_EQ(store_.load(), std::nullopt);
  EXPECT_TRUE(store_.remove());
}

TEST_F(LoginStoreTest, ARefusedOrChangedFileIsNoLogin) {
  const std::string sessionCookie = R"({"name":"SESSDATA","value":"test-session%2C1%2Cab"})";
  const struct {
    const char* what;
    std::string json;
  } changed[] = {
      {"empty", ""},
      {"not JSON", "SESSDATA=test-session%2C1%2Cab"},
      {"cut short", R"({"cookies":[)" + sessionCookie},
      {"no cookies", R"({"cookies":[],"refresh_token":"t"})"},
      {"not an object", "[" + sessionCookie + "]"},
      {"cookies not a list", R"({"cookies":)" + sessionCookie + "}"},
      {"a value not a text", R"({"cookies":[{"name":"SESSDATA","value":12}]})"},
      {"a cookie without a name", R"({"cookies":[{"value":"x"}]})"},
      {"a value that would add a header", R"({"cookies":[{"name":"SESSDATA","value":"x\r\nX-Evil: 1"}]})"},
      {"a token not a text", R"({"cookies":[)" + sessionCookie + R"(],"refresh_token":["t"]})"},
      {"too long to be a login", R"({"cookies":[)" + sessionCookie + R"(],"x":")" + std::string(1 << 20, 'x') + "\"}"},
  };
  // This save creates the folder, so writeBytes can open the login's file for each case below.
  ASSERT_TRUE(store_.save(kLogin));
  for (const auto& c : changed) {
    // Each case replaces the whole file, so no case depends on the one before it.
    writeBytes(*store_.file(), *sealed(c.json));
    EXPECT_EQ(store_.load(), std::nullopt) << c.what;
  }
  // What the store wrote itself, taken apart by hand, still reads.
  writeBytes(*store_.file(), *sealed(R"({"cookies":[)" + sessionCookie + "]}"));
  // A file with one cookie and no refresh_token reads as a login with an empty token.
  EXPECT_EQ(store_.load(), (site::Credentials{{{"SESSDATA", "test-session%2C1%2Cab"}}, ""}));
}

TEST_F(LoginStoreTest, CredentialsThatCouldNotBeSentAreNotKept) {
  // A newline in a value, or a login with no cookies at all, is refused, and neither attempt
  // leaves anything to load.
  const site::Credentials unsendable{{{"SESSDATA", "x\ny"}}, "t"};
  EXPECT_FALSE(store_.save(unsendable));
  EXPECT_FALSE(store_.save(site::Credentials{}));
  EXPECT_EQ(store_.load(), std::nullopt);
}

}  // namespace
}  // namespace pindlewick
