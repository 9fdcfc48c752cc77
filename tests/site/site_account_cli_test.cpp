// The command line's account commands (login, status, logout) against the
// fixture site, with the login kept in a profile folder of the test's own.
// Cookie values never go into a failure message: they are compared, not shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/site/fixture_site.h"
#include "tests/support/command_line.h"
#include "tests/support/media_samples.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::FixtureSite;
using testing::TempDir;
using Strings = std::vector<std::string>;

class AccountCommands : public ::testing::Test {
 protected:
  CliRun run(const FixtureSite& site, Strings arguments) {
    arguments.insert(arguments.end(), {"--site", site.base()});
    const std::string profileVariable = "XDG_CONFIG_HOME='" + profile().string() + "'";
    CliRun result = testing::runProgram(PINDLEWICK_CLI, scratch, arguments, profileVariable);
    everything += result.err;
    for (const std::string& line : result.out) everything += line + "\n";
    return result;
  }
  fs::path profile() const { return scratch.path() / "profile"; }
  fs::path loginFile() const { return profile() / "pindlewick" / "login.json"; }
  // The kept login's cookie values and token, to look for where they must not be.
  Strings secretsKept() const {
    const nlohmann::json kept = nlohmann::json::parse(testing::readFile(loginFile()));
    Strings secrets = {kept.at("refresh_token").get<std::string>()};
    for (const nlohmann::json& cookie : kept.at("cookies")) secrets.push_back(cookie.at("value").get<std::string>());
    secrets.erase(std::remove(secrets.begin(), secrets.end(), ""), secrets.end());
    return secrets;
  }
  bool saidAnywhere(const Strings& secrets) const {
    return std::any_of(secrets.begin(), secrets.end(),
                       [&](const std::string& secret) { return everything.find(secret) != std::string::npos; });
  }

  TempDir scratch;
  std::string everything;  // all the runs wrote, stdout and stderr
};

TEST_F(AccountCommands, AQrLoginIsKeptPrivatelySaidByStatusAndEndedByLogout) {
  const FixtureSite site({"--qr-states", "86101,86090,86090,0"});
  EXPECT_EQ(run(site, {"status"}).out, Strings{"未登录"});

  const CliRun login = run(site, {"login"});
  EXPECT_EQ(login.exitStatus, 0) << login.err;
  EXPECT_EQ(login.out, (Strings{"已扫码，请在手机上确认。", "登录成功：测试账号"}));
  // The code is drawn for the terminal, with the address under it.
  EXPECT_NE(login.err.find("\033[30;47m"), std::string::npos);
  EXPECT_NE(login.err.find("https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key="),
            std::string::npos);
  struct stat file {}, folder {};
  ASSERT_EQ(::stat(loginFile().c_str(), &file), 0);
  ASSERT_EQ(::stat(loginFile().parent_path().c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const Strings secrets = secretsKept();
  EXPECT_GE(secrets.size(), 5u);

  EXPECT_EQ(run(site, {"status"}).out, Strings{"已登录：测试账号（大会员）"});
  const CliRun logout = run(site, {"logout"});
  EXPECT_EQ(logout.exitStatus, 0) << logout.err;
  EXPECT_FALSE(fs::exists(loginFile()));
  const std::vector<nlohmann::json> exits = site.requestsFor("/login/exit/v2");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["method"], "POST");
  EXPECT_EQ(run(site, {"status"}).out, Strings{"未登录"});
  EXPECT_FALSE(saidAnywhere(secrets)) << "a cookie value or the token was printed";
}

TEST_F(AccountCommands, WhenTheThirdCodeExpiresNothingIsKept) {
  const FixtureSite site({"--qr-states", "86101,86038/86038/86038"});
  const CliRun login = run(site, {"login"});
  EXPECT_EQ(login.exitStatus, 1);
  EXPECT_EQ(login.out, Strings{"二维码已过期。"});
  EXPECT_EQ(site.requestsFor("/x/passport-login/web/qrcode/generate").size(), 3u);
  EXPECT_FALSE(fs::exists(loginFile()));
}

// The user's own cookie is kept only once the site takes it; one it refuses
// leaves the login kept before as it was.
TEST_F(AccountCommands, TheUsersOwnCookieIsCheckedBeforeItIsKept) {
  const FixtureSite site({"--qr-states", "0"});
  ASSERT_EQ(run(site, {"login"}).exitStatus, 0);
  const nlohmann::json kept = nlohmann::json::parse(testing::readFile(loginFile()));
  std::string line, cookiesTxt = "# Netscape HTTP Cookie File\n";
  for (const nlohmann::json& cookie : kept.at("cookies")) {
    const std::string name = cookie.at("name"), value = cookie.at("value");
    line += (line.empty() ? "" : "; ") + name + "=" + value;
    cookiesTxt += std::string(name == "SESSDATA" ? "#HttpOnly_" : "") + ".bilibili.com\tTRUE\t/\tTRUE\t0\t" + name +
                  "\t" + value + "\n";
  }
  testing::writeFile(scratch.path() / "cookies.txt", cookiesTxt);
  const Strings secrets = secretsKept();
  fs::remove(loginFile());

  for (const std::string& value : {(scratch.path() / "cookies.txt").string(), line}) {
    const CliRun given = run(site, {"login", "--cookie", value});
    EXPECT_EQ(given.exitStatus, 0) << given.err;
    EXPECT_EQ(given.out, Strings{"登录成功：测试账号"});
    EXPECT_EQ(run(site, {"status"}).out, Strings{"已登录：测试账号（大会员）"});
  }
  const std::string keptBefore = testing::readFile(loginFile());
  for (const std::string refused : {"SESSDATA=forged%2C1%2Cab; bili_jct=0", "no cookie"}) {
    const CliRun given = run(site, {"login", "--cookie", refused});
    EXPECT_EQ(given.exitStatus, 1);
    EXPECT_EQ(given.out, Strings{"登录失败：该Cookie无效。"});
  }
  EXPECT_TRUE(testing::readFile(loginFile()) == keptBefore);
  EXPECT_FALSE(saidAnywhere(secrets)) << "a cookie value or the token was printed";
}

// A batch with the login kept: its cookies on every request to the site
// and none to the CDN, no try_look, and the 4K the login opens.
TEST_F(AccountCommands, ABatchUsesTheLoginKeptAndTheQualityItOpens) {
  const FixtureSite site = testing::siteWithMedia({"--qr-states", "0"});
  ASSERT_EQ(run(site, {"login"}).exitStatus, 0);
  const Strings secrets = secretsKept();
  const fs::path folder = scratch.path() / "videos";
  fs::create_directories(folder);
  const CliRun batch = run(site, {"BV17x411w7KC", "1", "1", folder.string() + "/"});

  EXPECT_EQ(batch.exitStatus, 0) << batch.err;
  EXPECT_EQ(batch.out, (Strings{"开始解析1P。", "解析1P完成（4K），正在下载。", "正在合并1P。", "任务完成。"}));
  testing::expectSamePackets(testing::mediaSample("hevc"), folder / "P01 开始.mp4", "v:0");
  const std::string sessdata = "SESSDATA=" + secrets.at(1);
  for (const nlohmann::json& request : site.requests()) {
    const std::string path = request["path"], cookie = request["headers"].value("cookie", "");
    const bool ofTheCdn = path.starts_with("/dash") || path.starts_with("/cdn");
    EXPECT_EQ(cookie.find(sessdata) != std::string::npos, !ofTheCdn && path != "/x/frontend/finger/spi" &&
                                                              !path.starts_with("/x/passport-login/web/qrcode"))
        << path;
  }
  const std::vector<nlohmann::json> streams = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(testing::parameterOf(streams[0], "try_look"), std::nullopt);
  EXPECT_FALSE(saidAnywhere(secrets)) << "a cookie value or the token was printed";
}

// A login the site no longer takes is said once; the batch goes on as a
// visitor's, and the login stays kept until the user logs in or out.
TEST_F(AccountCommands, ALoginTheSiteRefusesIsSaidOnceAndTheBatchGoesOn) {
  const FixtureSite site = testing::siteWithMedia({});
  fs::create_directories(loginFile().parent_path());
  testing::writeFile(loginFile(),
                     R"({"cookies":[{"name":"SESSDATA","value":"stale%2C1%2Cab"},{"name":"bili_jct","value":"0f"}],)"
                     R"("refresh_token":""})");
  const std::string kept = testing::readFile(loginFile());
  const fs::path folder = scratch.path() / "videos";
  fs::create_directories(folder);
  const CliRun batch = run(site, {"BV17x411w7KC", "1", "2", folder.string() + "/"});

  EXPECT_EQ(batch.exitStatus, 0) << batch.err;
  EXPECT_EQ(batch.out, (Strings{"开始解析1P。", "登录已失效，请重新登录。", "解析1P完成（1080P），正在下载。",
                                "正在合并1P。", "开始解析2P。", "解析2P完成（1080P），正在下载。", "正在合并2P。",
                                "任务完成。"}));
  for (const nlohmann::json& request : site.requestsFor("/x/player/wbi/playurl")) {
    EXPECT_EQ(testing::parameterOf(request, "try_look"), "1");
    EXPECT_EQ(request["headers"].value("cookie", "").find("SESSDATA"), std::string::npos);
  }
  EXPECT_TRUE(testing::readFile(loginFile()) == kept);
}

// Cookies the site says are due are renewed at the start of a batch: the
// renewed login is kept, the old one retired, and the batch runs on the new.
TEST_F(AccountCommands, ALoginDueForRenewalIsRenewedKeptAndUsed) {
  const FixtureSite site = testing::siteWithMedia({"--qr-states", "0", "--refresh-due"});
  ASSERT_EQ(run(site, {"login"}).exitStatus, 0);
  const Strings before = secretsKept();
  const std::string oldLine = "SESSDATA=" + before[1] + "; bili_jct=" + before[2];
  const fs::path folder = scratch.path() / "videos";
  fs::create_directories(folder);
  const CliRun batch = run(site, {"BV17x411w7KC", "1", "1", folder.string() + "/"});

  EXPECT_EQ(batch.exitStatus, 0) << batch.err;
  ASSERT_GE(batch.out.size(), 2u);
  EXPECT_EQ(batch.out[1], "解析1P完成（4K），正在下载。");
  const Strings after = secretsKept();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(after[0] != before[0]) << "the refresh token is renewed";
  EXPECT_TRUE(after[1] != before[1]) << "SESSDATA is renewed";
  // The page at the correspond path, the refresh with the old token, the
  // confirmation with the new csrf and the old token.
  const std::vector<nlohmann::json> pages = site.requests();
  const auto correspond = std::find_if(pages.begin(), pages.end(), [](const nlohmann::json& request) {
    return request["path"].get<std::string>().starts_with("/correspond/1/");
  });
  ASSERT_NE(correspond, pages.end());
  EXPECT_EQ((*correspond)["path"].get<std::string>().size(), std::string("/correspond/1/").size() + 256);
  const std::vector<nlohmann::json> refresh = site.requestsFor("/x/passport-login/web/cookie/refresh");
  const std::vector<nlohmann::json> confirm = site.requestsFor("/x/passport-login/web/confirm/refresh");
  ASSERT_EQ(refresh.size(), 1u);
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_TRUE(refresh[0]["body"].get<std::string>().find("refresh_token=" + before[0]) != std::string::npos);
  EXPECT_TRUE(confirm[0]["body"].get<std::string>().find("refresh_token=" + before[0]) != std::string::npos);
  for (const nlohmann::json& request : site.requestsFor("/x/player/wbi/playurl")) {
    EXPECT_TRUE(request["headers"].value("cookie", "").find("SESSDATA=" + after[1]) != std::string::npos);
  }
  EXPECT_EQ(run(site, {"status"}).out, Strings{"已登录：测试账号（大会员）"});
  // The old login is retired: the site no longer takes it.
  EXPECT_EQ(run(site, {"login", "--cookie", oldLine}).out, Strings{"登录失败：该Cookie无效。"});
  EXPECT_FALSE(saidAnywhere(before) || saidAnywhere(after)) << "a cookie value or the token was printed";
}

// --formats asks with the login as a batch does: a renewal it makes is kept
// too, or the retired cookies would be all that is left.
TEST_F(AccountCommands, ARenewalDuringFormatsIsKept) {
  const FixtureSite site = testing::siteWithMedia({"--qr-states", "0", "--refresh-due"});
  ASSERT_EQ(run(site, {"login"}).exitStatus, 0);
  const Strings before = secretsKept();
  EXPECT_EQ(run(site, {"--formats", "BV17x411w7KC", "1", "1", "/tmp/"}).exitStatus, 0);
  ASSERT_EQ(site.requestsFor("/x/passport-login/web/confirm/refresh").size(), 1u);
  EXPECT_TRUE(secretsKept()[1] != before[1]) << "the renewed SESSDATA is kept";
  EXPECT_EQ(run(site, {"status"}).out, Strings{"已登录：测试账号（大会员）"});
}

// --cookie logs one run in, in place of the login kept, and keeps nothing.
TEST_F(AccountCommands, ACookieGivenForARunIsUsedAndNotKept) {
  const FixtureSite site = testing::siteWithMedia({"--qr-states", "0"});
  ASSERT_EQ(run(site, {"login"}).exitStatus, 0);
  const nlohmann::json kept = nlohmann::json::parse(testing::readFile(loginFile()));
  std::string line;
  for (const nlohmann::json& cookie : kept.at("cookies")) {
    const std::string name = cookie.at("name"), value = cookie.at("value");
    line += (line.empty() ? "" : "; ") + name + "=" + value;
  }
  fs::remove(loginFile());
  const fs::path folder = scratch.path() / "videos";
  fs::create_directories(folder);
  const CliRun batch = run(site, {"--cookie", line, "BV17x411w7KC", "1", "1", folder.string() + "/"});

  EXPECT_EQ(batch.exitStatus, 0) << batch.err;
  ASSERT_GE(batch.out.size(), 2u);
  EXPECT_EQ(batch.out[1], "解析1P完成（4K），正在下载。");
  EXPECT_FALSE(fs::exists(loginFile()));
}

TEST_F(AccountCommands, UsageErrors) {
  const FixtureSite site;
  const Strings wrong[] = {
      {"logout", "--cookie", "x"}, {"status", "extra"}, {"login", "--cookie"},
      // A batch's cookie must hold one.
      {"--cookie", "no cookie", "BV1", "1", "1", "/tmp/"},
  };
  for (const Strings& arguments : wrong) EXPECT_EQ(run(site, arguments).exitStatus, 2) << arguments[0];
  // A cookie never goes to a parse service.
  const CliRun service = testing::runProgram(
      PINDLEWICK_CLI, scratch, {"--service", site.base(), "--cookie", "SESSDATA=x", "BV1", "1", "1", "/tmp/"});
  EXPECT_EQ(service.exitStatus, 2);
}

}  // namespace
}  // namespace pindlewick
