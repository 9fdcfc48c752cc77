/*
 * Keeps the account row's state behind one mutex and changes it only through update, which bumps
 * version so the window can tell a new snapshot from the last. checkKeptLogin and press mark the
 * session busy and hand one of askWhoIsLoggedIn, logInByQr or logOut to a single worker thread,
 * whose last step clears busy. The QR login's wait between polls sleeps on a condition variable
 * that closeDialog wakes, so closing the dialog or destroying the session cuts a poll wait short.
 */
#include "app/account_session.h"

#include <utility>

#include "app/account.h"
#include "site/reasons.h"
#include "text/phrases.h"

namespace pindlewick {

AccountSession::AccountSession(Settings settings) : settings_(std::move(settings)) {}

// Closing the dialog first wakes a pending poll wait, so the join does not sit out a whole poll
// interval; a site request already under way is still waited for.
AccountSession::~AccountSession() {
  closeDialog();
  if (worker_.joinable()) worker_.join();
}

template <typename Change>
void AccountSession::update(Change change) {
  const std::lock_guard lock(mutex_);
  change(state_);
  ++state_.version;
}

AccountSession::Snapshot AccountSession::snapshot() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

// One worker at a time: the caller has marked the session busy, the worker
// clears it as its last step, so the one before has ended or is ending.
void AccountSession::runWorker(void (AccountSession::*work)()) {
  // Joining before the assignment is required: assigning to a std::thread that is still joinable
  // calls std::terminate.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, work] {
    (this->*work)();
    update([](Snapshot& state) { state.busy = false; });
  });
}

void AccountSession::checkKeptLogin() {
  const bool kept = settings_.store.load().has_value();
  update([kept](Snapshot& state) {
    state.line = kept ? "" : std::string(phraseUtf8(Phrase::notLoggedIn));
    state.offersLogout = kept;
    // Busy is set only when a worker will ask the site; with no login kept the line is final at
    // once.
    state.busy = kept;
  });
  if (kept) runWorker(&AccountSession::askWhoIsLoggedIn);
}

void AccountSession::press() {
  bool logsOut = false;
  {
    const std::lock_guard lock(mutex_);
    // Checking and setting busy under one lock means two quick presses start one worker, not two.
    if (state_.busy) return;
    logsOut = state_.offersLogout;
    state_.busy = true;
    if (!logsOut) {
      state_.dialogOpen = true;
      state_.code.reset();
      state_.codeLine.clear();
    }
    ++state_.version;
  }
  runWorker(logsOut ? &AccountSession::logOut : &AccountSession::logInByQr);
}

void AccountSession::closeDialog() {
  update([](Snapshot& state) { state.dialogOpen = false; });
  dialogClosed_.notify_all();
}

bool AccountSession::waitForNextPoll(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  // With a predicate, wait_for returns false only after the full interval with the dialog still
  // open, so the result is true to keep polling and false as soon as the dialog is closed.
  return !dialogClosed_.wait_for(lock, interval, [this] { return !state_.dialogOpen; });
}

void AccountSession::askWhoIsLoggedIn() {
  const std::optional<site::Credentials> kept = settings_.store.load();
  if (!kept) return update([](Snapshot& state) { state.line = phraseUtf8(Phrase::notLoggedIn); });
  const site::SiteAnswer<site::NavAnswer> nav = site::askNav(settings_.hosts, *kept, 0);
  update([&nav](Snapshot& state) {
    if (const auto* failure = std::get_if<site::SiteFailure>(&nav)) {
      // Unknown, not refused: the login stays on offer to log out of.
      state.line = site::reasonText(*failure);
      return;
    }
    const site::LoginState& login = std::get<site::NavAnswer>(nav).login;
    state.line = accountLine(true, login);
    state.offersLogout = login.loggedIn;  // one the site no longer takes is logged in anew
  });
}

void AccountSession::logInByQr() {
  const site::QrLoginHooks hooks{
      [this](const site::QrCode& code) {
        std::optional<QrCode> drawn = encodeQr(code.url);
        update([&](Snapshot& state) {
          // When the URL cannot be encoded as a QR code, the line under the code shows the URL
          // itself.
          state.codeLine = drawn ? std::string(phraseUtf8(Phrase::qrWaiting)) : code.url;
          state.code = std::move(drawn);
        });
      },
      [this](std::string_view line) { update([line](Snapshot& state) { state.codeLine = line; }); },
      [this](std::chrono::milliseconds) { return waitForNextPoll(settings_.pollInterval); }};
  const site::QrLoginOutcome outcome = site::loginByQr(settings_.hosts, 0, hooks);
  if (outcome.end == site::QrLoginEnd::failed) {
    return update([&](Snapshot& state) { state.codeLine = site::reasonText(*outcome.failure); });
  }
  if (outcome.end != site::QrLoginEnd::loggedIn) return;  // the last code expired, or the dialog closed

  const LoginKeeping keeping = keepLoginIfTaken(settings_.hosts, outcome.credentials, settings_.store);
  update([&keeping](Snapshot& state) {
    switch (keeping.end) {
      case LoginKeeping::End::kept:
        state.line = accountLine(true, keeping.state);
        state.offersLogout = true;
        state.dialogOpen = false;
        state.code.reset();
        break;
      case LoginKeeping::End::refused: state.codeLine = phraseUtf8(Phrase::loginExpired); break;
      case LoginKeeping::End::notStored: state.codeLine = phraseUtf8(Phrase::loginNotStored); break;
      case LoginKeeping::End::unanswered: state.codeLine = site::reasonText(*keeping.failure); break;
    }
  });
}

// The site is told first; the login is forgotten whatever it answers.
void AccountSession::logOut() {
  if (const std::optional<site::Credentials> kept = settings_.store.load()) {
    site::logOut(settings_.hosts, *kept, 0);
  }
  const bool removed = settings_.store.remove();
  update([removed](Snapshot& state) {
    state.line = phraseUtf8(removed ? Phrase::notLoggedIn : Phrase::loginNotRemoved);
    // A login that could not be removed stays on offer to log out of.
    state.offersLogout = !removed;
  });
}

AccountSession::Settings accountSettingsFor(const PartSource& source) {
  // A parse-service source passes an empty base to siteHostsAt instead of its own base.
  return {site::siteHostsAt(source.kind == PartSource::Kind::site ? source.base : "")};
}

}  // namespace pindlewick
