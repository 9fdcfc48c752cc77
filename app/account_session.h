// The window's account row and its QR dialog, for both windows: who the
// login kept in the profile logs in, a login by QR code, and logging out.
// The site is asked on a worker thread; the window's thread presses and
// closes, and shows the snapshot at its own pace, as it shows the
// WindowState.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/login_store.h"
#include "app/part_resolver.h"
#include "app/qr_code.h"
#include "site/login.h"
#include "site/site_hosts.h"

namespace pindlewick {

class AccountSession {
 public:
  struct Settings {
    site::SiteHosts hosts;
    LoginStore store = LoginStore::inProfile();
    std::chrono::milliseconds pollInterval = site::kQrPollInterval;
  };

  struct Snapshot {
    std::string line;           // the account label, UTF-8
    bool offersLogout = false;  // the button says "退出登录", else "登录"
    bool busy = false;          // the site is being asked: the button waits
    // The QR dialog: open from the press until the login is kept or the
    // user closes it; a login that failed leaves it open with the reason.
    bool dialogOpen = false;
    std::optional<QrCode> code;  // the code to draw, once there is one
    std::string codeLine;        // under the code, UTF-8
    std::uint64_t version = 0;   // grows with every change
  };

  explicit AccountSession(Settings settings);
  // Stops a login by QR and waits for the site's answer in flight.
  ~AccountSession();
  AccountSession(const AccountSession&) = delete;
  AccountSession& operator=(const AccountSession&) = delete;

  // Asks the site who the kept login logs in (at start): "未登录" at once
  // when none is kept.
  void checkKeptLogin();
  // The button: a login by QR code, or logging out, as the snapshot offers;
  // nothing while busy.
  void press();
  // The user closed the dialog: the polling stops.
  void closeDialog();

  Snapshot snapshot() const;

 private:
  void runWorker(void (AccountSession::*work)());
  void askWhoIsLoggedIn();
  void logInByQr();
  void logOut();
  // Waits one poll interval; false when the dialog closed meanwhile.
  bool waitForNextPoll(std::chrono::milliseconds interval);
  template <typename Change>
  void update(Change change);

  const Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable dialogClosed_;
  Snapshot state_;
  std::thread worker_;
};

// The session of a window whose batches use source: the site's hosts it
// names, else the real site's (a parse service is no place to log in).
AccountSession::Settings accountSettingsFor(const PartSource& source);

}  // namespace pindlewick
