/*
 * Checks the cookie-refresh pieces: RSA-OAEP with SHA-256 against a key pair generated on this
 * machine, correspondPath turning a timestamp's refresh text into the hex of its ciphertext, and
 * the built-in key against a documented PEM block. It also checks that readRefreshCsrf takes the
 * CSRF token out of a page and that the start and confirm forms draw on the right login. The RSA
 * tests share one generated pair and are skipped where the platform lacks OAEP.
 */
#include "site/cookie_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "site/rsa_oaep.h"
#include "tests/site/rsa_test_key.h"

namespace pindlewick::site {
namespace {

// What correspondPath encrypts for timestamp 1700000000123: refresh_ followed by the timestamp in
// decimal, 21 bytes in all.
constexpr std::string_view kRefreshText = "refresh_1700000000123";

// One pair for the whole suite: making RSA keys is slow.
class RsaOaep : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without OAEP support pair_ stays null, and SetUp then skips each test in the suite instead
    // of failing it.
    if (!TestKeyPair::platformDoesOaep()) return;
    // 1024 bits give a 128-byte modulus, the size the length checks below rely on.
    pair_ = std::make_unique<TestKeyPair>(*TestKeyPair::generate(1024));
  }
  static void TearDownTestSuite() { pair_.reset(); }
  void SetUp() override {
    if (!pair_) GTEST_SKIP() << "this system's CNG has no RSA-OAEP";
  }
  static std::unique_ptr<TestKeyPair> pair_;
};
std::unique_ptr<TestKeyPair> RsaOaep::pair_;

// Turns each pair of hex digits into one byte; an odd last digit is ignored.
Bytes hexBytes(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST_F(RsaOaep, TheKeyPairDecryptsWhatThePublicKeyEncrypted) {
  RsaPublicKey key = pair_->publicKey();
  const std::optional<Bytes> first = encryptOaepSha256(key, kRefreshText);
  ASSERT_TRUE(first.has_value());
  // An OAEP ciphertext is a single block as long as the modulus, 128 bytes here.
  EXPECT_EQ(first->size(), key.modulus.size());
  EXPECT_EQ(pair_->decrypt(*first), kRefreshText);
  // A fresh seed each time; a modulus with the leading zero of its DER form is the same key.
  key.modulus.insert(key.modulus.begin(), 0);
  const std::optional<Bytes> second = encryptOaepSha256(key, kRefreshText);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(pair_->decrypt(*second), kRefreshText);
}

TEST_F(RsaOaep, TheCorrespondPathIsTheHexOfTheRefreshTextsCiphertext) {
  const std::optional<std::string> path = correspondPath(1700000000123, pair_->publicKey());
  ASSERT_TRUE(path.has_value());
  // 128 ciphertext bytes at two lower-case hex digits each make 256 characters.
  EXPECT_EQ(path->size(), 256U);
  EXPECT_TRUE(isLowerHex(*path));
  EXPECT_EQ(pair_->decrypt(hexBytes(*path)), kRefreshText);
}

TEST_F(RsaOaep, KeysItCannotUseGiveNothing) {
  const RsaPublicKey good = pair_->publicKey();
  const std::string tooLong(good.modulus.size() - 2 * 32 - 1, 'x');  // OAEP takes 2 * 32 + 2 bytes of a block
  // The first 64 bytes of the modulus, made odd by the low bit, leave a block too small for 66
  // bytes of padding plus the 21-byte text.
  Bytes shortModulus(good.modulus.begin(), good.modulus.begin() + 64);
  shortModulus.back() |= 1;
  Bytes evenModulus = good.modulus;
  // Clearing the low bit makes the modulus even.
  evenModulus.back() &= 0xFE;
  struct Case {
    const char* what;
    RsaPublicKey key;
    std::string_view plaintext;
  };
  const Case cases[] = {
      {"no modulus", {{}, good.exponent}, kRefreshText},
      {"no exponent", {good.modulus, {}}, kRefreshText},
      {"an exponent of 1, which leaves the padded text as it is", {good.modulus, {0, 1}}, kRefreshText},
      {"an even exponent", {good.modulus, {1, 0, 0}}, kRefreshText},
      {"the exponent as the modulus", {good.modulus, good.modulus}, kRefreshText},
      {"an even modulus", {evenModulus, good.exponent}, kRefreshText},
      {"a modulus of zeros", {Bytes(128, 0), good.exponent}, kRefreshText},
      {"a 512-bit modulus, too short for OAEP with SHA-256 and the text", {shortModulus, good.exponent},
       kRefreshText},
      {"a text one byte too long for the key", good, tooLong},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(encryptOaepSha256(c.key, c.plaintext).has_value()) << c.what;
  }
  // A 128-byte block holds at most 128 - 66 = 62 bytes of text; tooLong is 63, so dropping its
  // first byte fits exactly.
  EXPECT_TRUE(encryptOaepSha256(good, std::string_view(tooLong).substr(1)).has_value()) << "the longest text fits";
}

TEST_F(RsaOaep, TheSitesKeyGivesA256DigitPath) {
  // With no key argument correspondPath uses the program's own key.
  const std::optional<std::string> path = correspondPath(1700000000123);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->size(), 256U);
  EXPECT_TRUE(isLowerHex(*path));
  // A second call draws a new seed, so the same timestamp gives a different path.
  EXPECT_NE(correspondPath(1700000000123), path);
}

// The key in the program is the one the site documents, as a PEM block.
TEST(CorrespondKey, IsTheDocumentedKey) {
  constexpr std::string_view kDocumentedPem =
      "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDLgd2OAkcGVtoE3ThUREbio0Eg"
      "Uc/prcajMKXvkCKFCWhJYJcLkcM2DKKcSeFpD/j6Boy538YXnR6VhcuUJOhH2x71"
      "nzPjfdTcqMz7djHum0qSZA0AyCBDABUqCrfNgCiJ00Ra7GmRj+YCK1NJEuewlb40"
      "JNrRuoEUXpabUzGB8QIDAQAB";
  // The standard base64 alphabet, decoded by hand so the test needs no decoding library.
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes der;
  unsigned bits = 0;
  int count = 0;
  // Each character adds six bits, and whenever eight or more are pending the top eight leave as a
  // byte: 216 characters make 1296 bits, or 162 bytes, and the block has no '=' padding for find
  // to miss.
  for (const char c : kDocumentedPem) {
    bits = (bits << 6) | static_cast<unsigned>(kAlphabet.find(c));
    if ((count += 6) >= 8) der.push_back(static_cast<unsigned char>(bits >> (count -= 8)));
  }
  // SubjectPublicKeyInfo of a 1024-bit RSA key: ... INTEGER (129 bytes: 0, n), INTEGER e.
  const Bytes modulusHead = {0x02, 0x81, 0x81, 0x00};
  // The modulus INTEGER's tag, length and leading zero sit at bytes 25 to 28, its 128 bytes at 29
  // to 156, then come two bytes of the exponent INTEGER's tag and length, and the last three bytes
  // are the exponent.
  ASSERT_EQ(der.size(), 162U);
  EXPECT_EQ(Bytes(der.begin() + 25, der.begin() + 29), modulusHead);
  EXPECT_EQ(Bytes(der.begin() + 29, der.begin() + 157), correspondKey().modulus);
  EXPECT_EQ(Bytes(der.begin() + 159, der.end()), correspondKey().exponent);
}

// The token must be exactly 32 hex digits in either case, trimmed of blanks, and the only content
// of a div whose id is exactly 1-name; anything else, a cut-off element included, gives nothing.
TEST(ReadRefreshCsrf, TakesTheTextOfTheNameElementOnly) {
  constexpr std::string_view kCsrf = "b0cc8411ded2f9db2cff2edb3123acac";
  const std::string page = "<html><body><div id=\"1-name\">" + std::string(kCsrf) +
                           "</div><div id=\"1-time\">1700000000</div></body></html>";
  EXPECT_EQ(readRefreshCsrf(page), kCsrf);
  const std::string csrf(kCsrf);
  struct Case {
    const char* what;
    std::string page;
    std::optional<std::string> csrf;
  };
  const Case cases[] = {
      {"blanks around, upper case", "<div id=\"1-name\">\n  B0CC8411DED2F9DB2CFF2EDB3123ACAC \n</div>",
       "B0CC8411DED2F9DB2CFF2EDB3123ACAC"},
      {"other attributes first", "<div class=\"x\"\tid=\"1-name\">" + csrf + "</div>", csrf},
      {"the site's 404 page", "<!DOCTYPE html><title>404</title><p>Not Found</p>", std::nullopt},
      {"nothing", "", std::nullopt},
      {"an empty element", "<div id=\"1-name\"></div>", std::nullopt},
      {"31 digits", "<div id=\"1-name\">" + csrf.substr(1) + "</div>", std::nullopt},
      {"33 digits", "<div id=\"1-name\">" + csrf + "0</div>", std::nullopt},
      {"not a hex digit", "<div id=\"1-name\">" + csrf.substr(1) + "g</div>", std::nullopt},
      {"markup inside", "<div id=\"1-name\"><b>" + csrf + "</b></div>", std::nullopt},
      {"cut before the end tag", "<div id=\"1-name\">" + csrf, std::nullopt},
      {"another id", "<div id=\"1-names\">" + csrf + "</div>", std::nullopt},
      {"an id ending the same", "<div id=\"x1-name\">" + csrf + "</div>", std::nullopt},
      {"not a div", "<span id=\"1-name\">" + csrf + "</span>", std::nullopt},
      {"not in a tag", "<p>id=\"1-name\">" + csrf + "</p>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readRefreshCsrf(c.page), c.csrf) << c.what;
}

// A login with fixed SESSDATA and DedeUserID cookies, where only bili_jct and the refresh token
// vary between cases.
Credentials login(std::string_view jct, std::string_view token) {
  return {{{"SESSDATA", "session%2C1%2Cab"}, {"bili_jct", std::string(jct)}, {"DedeUserID", "1"}},
          std::string(token)};
}

TEST(RefreshForms, CarryTheCsrfAndTokenOfTheRightLogin) {
  const Credentials old = login("old-jct", "old-token");
  const Credentials renewed = login("new-jct", "new-token");
  EXPECT_EQ(refreshForm(old, "page-csrf"),
            "csrf=old-jct&refresh_csrf=page-csrf&source=main_web&refresh_token=old-token");
  // Confirming takes the CSRF from the renewed login but the refresh token from the old one.
  EXPECT_EQ(confirmRefreshForm(renewed, old), "csrf=new-jct&refresh_token=old-token");
  // A value the site never sends still cannot add a field.
  EXPECT_EQ(refreshForm(login("a&b=c", "t 1"), "x%y"),
            "csrf=a%26b%3Dc&refresh_csrf=x%25y&source=main_web&refresh_token=t%201");
}

// An empty refresh token or a missing bili_jct gives no form, and confirming fails when either the
// new login lacks bili_jct or the old one lacks a token.
TEST(RefreshForms, NeedACsrfAndAToken) {
  const Credentials userCookie = login("jct", "");
  const Credentials noJct{{{"SESSDATA", "session"}}, "token"};
  const Credentials good = login("jct", "token");
  EXPECT_FALSE(refreshForm(userCookie, "page-csrf").has_value());
  EXPECT_FALSE(refreshForm(noJct, "page-csrf").has_value());
  EXPECT_FALSE(confirmRefreshForm(noJct, good).has_value());
  EXPECT_FALSE(confirmRefreshForm(good, userCookie).has_value());
}

}  // namespace
}  // namespace pindlewick::site
