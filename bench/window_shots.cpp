// Saves pictures of the real window, drawn offscreen, into FOLDER:
// 1-started.png before the click, 2-downloading.png while a large file
// streams in from nginx on 127.0.0.1, 3-finished.png once the status line
// says "任务完成。"; then 7-dash-downloading.png and 8-dash-merging.png, the
// two DASH moments of tests/app/dash_moments.h posed in the same window; then
// 11-qr-dialog.png, the QR dialog, and 12-logged-in.png, a window logged in,
// against the fixture site. scripts/screenshots.sh builds and runs it.
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "app/initial_state.h"
#include "app/qt/qr_dialog.h"
#include "bench/window_session.h"
#include "tests/app/dash_moments.h"
#include "tests/site/fixture_site.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Large enough that the bar passes through the middle over several of the
// window's refreshes even at loopback speed.
constexpr std::uintmax_t kMediaBytes = 1ull << 30;

bool save(QWidget& window, const fs::path& file) {
  if (window.grab().save(QString::fromStdString(file.string()), "PNG")) {
    std::printf("%s\n", file.c_str());
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", file.c_str());
  return false;
}

bool midDownload(const pindlewick::WindowSession& session) {
  return session.progress() >= 40 && session.progress() <= 60;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);

  pindlewick::testing::TempDir media;
  const fs::path mediaFile = media.path() / "part1.mp4";
  std::ofstream(mediaFile).close();
  fs::resize_file(mediaFile, kMediaBytes);  // sparse: no disk space on the server's side
  pindlewick::testing::NginxServer nginx(media.path());
  pindlewick::WindowSession session(nginx.url("/part1.mp4"));

  if (!save(session.window(), folder / "1-started.png")) return 1;
  session.clickStart();
  if (!session.serveUntil([&] { return midDownload(session) || session.finished(); }, 60s) ||
      !midDownload(session)) {
    std::fprintf(stderr, "the window never showed the download half way\n");
    return 1;
  }
  if (!save(session.window(), folder / "2-downloading.png")) return 1;
  if (!session.serveUntil([&] { return session.finished(); }, 120s)) {
    std::fprintf(stderr, "the batch did not finish\n");
    return 1;
  }
  if (!save(session.window(), folder / "3-finished.png")) return 1;

  session.typeParts("116", "116");
  for (const auto& [moment, picture] : {std::pair{pindlewick::testing::DashMoment::downloading, "7-dash-downloading.png"},
                                        std::pair{pindlewick::testing::DashMoment::merging, "8-dash-merging.png"}}) {
    pindlewick::testing::writeDashMoment(session.state(), moment);
    session.window().refresh();
    if (!save(session.window(), folder / picture)) return 1;
  }

  // The login row: the fixture site's first code is never scanned, its
  // second logs in at once; the login is kept in a scratch profile.
  const pindlewick::testing::FixtureSite site({"--qr-states", "86101/0"});
  const pindlewick::testing::TempDir profile;
  pindlewick::MainWindow loginWindow(
      std::make_shared<pindlewick::WindowState>(pindlewick::initialWindowState()),
      {pindlewick::PartSource::Kind::site, site.base()},
      {pindlewick::site::siteHostsAt(site.base()), pindlewick::LoginStore(profile.path()), 5ms});
  loginWindow.show();
  auto* login = loginWindow.findChild<QPushButton*>("按钮2");
  login->click();
  const auto dialog = [&] { return loginWindow.findChild<pindlewick::QrDialog*>(); };
  if (!session.serveUntil(
          [&] { return dialog() != nullptr && !dialog()->findChild<QLabel*>("code")->pixmap().isNull(); }, 30s)) {
    std::fprintf(stderr, "the QR dialog never showed its code\n");
    return 1;
  }
  if (!save(*dialog(), folder / "11-qr-dialog.png")) return 1;
  dialog()->close();
  if (!session.serveUntil([&] { return login->isEnabled(); }, 30s)) return 1;
  login->click();
  if (!session.serveUntil([&] { return login->isEnabled() && login->text() == "退出登录"; }, 30s)) {
    std::fprintf(stderr, "the window never showed the login\n");
    return 1;
  }
  return save(loginWindow, folder / "12-logged-in.png") ? 0 : 1;
}
