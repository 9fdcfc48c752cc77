// The windows' account row and QR dialog without a window: the session
// against the fixture site, with a login store of the test's own.
#include "app/account_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/site/fixture_site.h"

namespace pindlewick {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSite;
using testing::TempDir;

// The address the fixture's generate gives with a code's key.
std::string loginAddress(const std::string& key) {
  // The key is appended as given, and the address ends with an empty from value.
  return "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key=" + key + "&from=";
}

class AccountSessionTest : public ::testing::Test {
 protected:
  // Each test's login store lives under its own scratch folder, so no test sees another's saved
  // login.
  AccountSession::Settings settingsFor(const FixtureSite& site) const {
    return {site::siteHostsAt(site.base()), LoginStore(scratch.path() / "profile"), 5ms};
  }

  // Whether holds becomes true within 30 s: the worker runs on its own thread.
  static bool eventually(const std::function<bool()>& holds) {
    // Spins with yield instead of sleeping, and returns false instead of failing, so callers
    // choose how to report a timeout.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!holds()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // The session's snapshot once until holds, or the last one after 30 s.
  static AccountSession::Snapshot once(const AccountSession& session,
                                       const std::function<bool(const AccountSession::Snapshot&)>& until) {
    // eventually's result is ignored: after a timeout the last snapshot is still returned, so the
    // expectations that follow show what went wrong.
    eventually([&] { return until(session.snapshot()); });
    return session.snapshot();
  }
  static bool idle(const AccountSession::Snapshot& now) { return !now.busy; }

  TempDir scratch;
};

TEST_F(AccountSessionTest, ALoginByQrIsKeptShownAndEndedByThePressThatLogsOut) {
  // The fixture answers the polls with the listed states, in order.
  const FixtureSite site({"--qr-states", "86101,86090,0"});
  AccountSession session(settingsFor(site));
  // With an empty store the check finishes at once, so the first snapshot can be read without
  // waiting.
  session.checkKeptLogin();
  AccountSession::Snapshot now = session.snapshot();
  EXPECT_EQ(now.line, "未登录");
  EXPECT_FALSE(now.offersLogout);
  EXPECT_FALSE(now.busy) << "nothing to ask the site without a kept login";

  // The first press, while logged out, opens the dialog and starts the login on the worker.
  session.press();
  EXPECT_TRUE(session.snapshot().dialogOpen);
  now = once(session, idle);
  EXPECT_EQ(now.line, "已登录：测试账号（大会员）");
  EXPECT_TRUE(now.offersLogout);
  EXPECT_FALSE(now.dialogOpen) << "a kept login closes the dialog";
  EXPECT_FALSE(now.code);
  // A new LoginStore on the same profile checks what reached the disk, not what the session holds.
  EXPECT_TRUE(LoginStore(scratch.path() / "profile").load());

  // The same press, while logged in, logs out instead.
  session.press();
  now = once(session, idle);
  EXPECT_EQ(now.line, "未登录");
  EXPECT_FALSE(now.offersLogout);
  EXPECT_FALSE(now.dialogOpen) << "logging out shows no dialog";
  EXPECT_FALSE(LoginStore(scratch.path() / "profile").load());
  // Exactly one logout request, so the press sends it once.
  EXPECT_EQ(site.requestsFor("/login/exit/v2").size(), 1u);
}

TEST_F(AccountSessionTest, TheDialogShowsTheCodeOfTheKeyPolledAndClosingItStopsThePolling) {
  const FixtureSite site({"--qr-states", "86101"});  // never scanned
  AccountSession session(settingsFor(site));
  session.checkKeptLogin();
  session.press();
  const auto polls = [&site] { return site.requestsFor("/x/passport-login/web/qrcode/poll"); };
  // Waits for the first poll, because the key shown in the code is only known from that request.
  ASSERT_TRUE(eventually([&] { return !polls().empty(); }));
  AccountSession::Snapshot now = session.snapshot();
  EXPECT_EQ(now.codeLine, "请用哔哩哔哩手机客户端扫码。");
  const std::optional<std::string> key = testing::parameterOf(polls().front(), "qrcode_key");
  ASSERT_TRUE(key);
  EXPECT_EQ(now.code, encodeQr(loginAddress(*key)));

  // Closing must also stop the worker; once idle, nothing further has been saved.
  session.closeDialog();
  now = once(session, idle);
  EXPECT_FALSE(now.busy) << "the login still polls after its dialog closed";
  EXPECT_EQ(now.line, "未登录");
  EXPECT_FALSE(LoginStore(scratch.path() / "profile").load());
}

TEST_F(AccountSessionTest, TheThirdExpiredCodeEndsTheLoginWithTheDialogSayingSo) {
  // The second state repeats for each new code, so every poll after the first gets it.
  const FixtureSite site({"--qr-states", "86101,86038"});
  AccountSession session(settingsFor(site));
  session.checkKeptLogin();
  session.press();
  const AccountSession::Snapshot now = once(session, idle);
  EXPECT_EQ(now.codeLine, "二维码已过期。");
  EXPECT_TRUE(now.dialogOpen) << "the dialog stays to say why";
  // Three generate requests: the login gives up only on the third code.
  EXPECT_EQ(site.requestsFor("/x/passport-login/web/qrcode/generate").size(), 3u);
  EXPECT_EQ(now.line, "未登录");
  EXPECT_FALSE(LoginStore(scratch.path() / "profile").load());
}

TEST_F(AccountSessionTest, AKeptLoginIsAskedAboutAndOneTheSiteRefusesIsOfferedToLogInAnew) {
  const FixtureSite site;
  const LoginStore store(scratch.path() / "profile");
  site::Credentials unknown;
  // Credentials the fixture does not know, so its nav answer refuses them.
  unknown.cookies = {{"SESSDATA", "throwaway%2C1%2Cab"}, {"bili_jct", "throwaway-csrf"}};
  ASSERT_TRUE(store.save(unknown));

  AccountSession session(settingsFor(site));
  session.checkKeptLogin();
  // Read right after the check, before the worker can finish.
  EXPECT_TRUE(session.snapshot().busy) << "a kept login is asked about on the worker";
  const AccountSession::Snapshot now = once(session, idle);
  EXPECT_EQ(now.line, "登录已失效，请重新登录。");
  EXPECT_FALSE(now.offersLogout);
  // A refused login is not deleted from the store.
  EXPECT_TRUE(store.load()) << "kept until a new login or a logout";
  EXPECT_EQ(site.requestsFor("/x/web-interface/nav").size(), 1u);
}

}  // namespace
}  // namespace pindlewick
