// The real window, offscreen.
#include "app/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <memory>
#include <vector>

#include "app/initial_state.h"
#include "app/qt/qr_dialog.h"
#include "app/pipeline.h"
#include "tests/app/parse_service.h"
#include "tests/app/reachable_texts.h"
#include "tests/site/fixture_site.h"
#include "tests/support/test_servers.h"
#include "text/codepage.h"

namespace pindlewick {
namespace {

// All tests share one QApplication, and each test gets a fresh window, state and parse service.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The platform variable must be set before QApplication is constructed. The statics keep argc
    // and argv alive as long as the application, which Qt requires.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "main_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
  }

  template <typename Control>
  Control* control(const char* name) {
    // Controls are found by their objectName. A missing one is recorded as a failure with its
    // name.
    auto* found = window.findChild<Control*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Serves the window until the status line shows text, or 30 s pass.
  bool serveUntilStatus(const QString& text) {
    // Pumps events in 20 ms slices until the status label reads `text` or 30 000 ms pass. The
    // final check reports which of the two ended the loop.
    QElapsedTimer clock;
    clock.start();
    while (control<QLabel>("标签5")->text() != text && clock.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return control<QLabel>("标签5")->text() == text;
  }

  // The parse service gives part 2 the title "../outside", which the click test relies on.
  testing::ParseService service{{"--title", "2", "../outside"}};
  // The test keeps this state too and reads and writes it directly, next to the window.
  std::shared_ptr<WindowState> state = std::make_shared<WindowState>(initialWindowState());
  // Members are built in declaration order, so service and state already exist when the window is
  // constructed from them.
  MainWindow window{state, service.source()};
};

TEST_F(MainWindowTest, StartsWithTheInitialControls) {
  EXPECT_EQ(window.windowTitle(), "Pindlewick");
  struct Expected {
    const char* name;
    QRect geometry;
    QString text;
  };
  // The default save folder is built from HOME.
  const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
  const Expected labels[] = {
      {"标签1", {8, 8, 32, 24}, "URL："},       {"标签2", {8, 40, 24, 24}, "从P"},
      {"标签3", {88, 40, 56, 24}, "下载到P"},   {"标签4", {8, 72, 64, 24}, "保存位置："},
      {"标签5", {8, 144, 360, 24}, "下载未开始"}, {"标签7", {240, 168, 48, 24}, ""},
      {"标签6", {288, 168, 92, 24}, "下载速度"},  {"标签8", {88, 200, 184, 24}, "未登录"},
  };
  // Each label must have exactly the listed geometry and starting text.
  for (const Expected& e : labels) {
    QLabel* label = control<QLabel>(e.name);
    EXPECT_EQ(label->geometry(), e.geometry) << e.name;
    EXPECT_EQ(label->text(), e.text) << e.name;
  }
  const Expected edits[] = {
      {"编辑框1", {40, 8, 328, 20}, "https://www.bilibili.com/video/BV1yA41147QJ"},
      {"编辑框2", {40, 40, 40, 20}, "1"},
      {"编辑框3", {136, 40, 40, 20}, "116"},
      {"编辑框4", {72, 72, 296, 20}, home + "/PR教程/"},
  };
  for (const Expected& e : edits) {
    QLineEdit* edit = control<QLineEdit>(e.name);
    EXPECT_EQ(edit->geometry(), e.geometry) << e.name;
    EXPECT_EQ(edit->text(), e.text) << e.name;
  }
  QPushButton* button = control<QPushButton>("按钮1");
  EXPECT_EQ(button->geometry(), QRect(0, 104, 376, 32));
  EXPECT_EQ(button->text(), "开始下载");
  QPushButton* login = control<QPushButton>("按钮2");
  EXPECT_EQ(login->geometry(), QRect(8, 200, 72, 24));
  EXPECT_EQ(login->text(), "登录");
  QProgressBar* bar = control<QProgressBar>("进度条1");
  EXPECT_EQ(bar->geometry(), QRect(0, 168, 240, 24));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_FALSE(bar->isTextVisible());
  QComboBox* quality = control<QComboBox>("组合框1");
  EXPECT_EQ(quality->geometry(), QRect(280, 200, 96, 24));
  QStringList items;
  for (int i = 0; i < quality->count(); ++i) items << quality->itemText(i);
  // The quality list is ordered from the highest choice down, and index 0, the highest, is the one
  // selected at start.
  EXPECT_EQ(items, (QStringList{"最高画质", "1080P", "720P", "480P", "360P"}));
  EXPECT_EQ(quality->currentIndex(), 0);
}

// Every label shows the widest text it can be given whole: every pixel the
// text covers, in the font the label draws it with, lies inside the label.
TEST_F(MainWindowTest, EveryLabelHoldsItsWidestTextWhole) {
  // Showing the window applies the style and layout, so the font metrics are those the user sees.
  window.show();  // styled and laid out as the user sees it
  for (const testing::ReachableTexts& reachable : testing::reachableLabelTexts()) {
    QLabel* label = control<QLabel>(reachable.name);
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    for (const std::string& text : reachable.texts) {
      // The bounding rect is measured from x = 0. A glyph overhang can make left() negative, and
      // right() is inclusive, so it must be below the width.
      const QRect ink = metrics.boundingRect(QString::fromStdString(text));  // drawn from the left of the room
      EXPECT_TRUE(ink.left() >= 0 && ink.right() < room.width())
          << reachable.name << " \"" << text << "\" covers x " << ink.left() << ".."
          << ink.right() << " of 0.." << room.width() - 1 << " in " << QFontInfo(label->font()).family().toStdString()
          << " " << QFontInfo(label->font()).pixelSize() << "px";
    }
    // One line of the label's font must also fit the label's height.
    EXPECT_LE(metrics.height(), room.height()) << reachable.name;
    // right() and bottom() are inclusive, so they must lie strictly below the window's width and
    // height.
    EXPECT_TRUE(label->geometry().right() < window.width() && label->geometry().bottom() < window.height())
        << reachable.name << " lies inside the window";
  }
}

TEST_F(MainWindowTest, TypingReachesTheWorkersAndWritesReachTheWindow) {
  control<QLineEdit>("编辑框3")->setText("7");
  // The edit box's text reaches the state at once, without any refresh.
  EXPECT_EQ(state->readEditBox(EditBox::lastPart), "7");
  control<QLineEdit>("编辑框4")->setText("/tmp/中文/");
  EXPECT_EQ(state->readEditBox(EditBox::folder), "/tmp/中文/");

  // Many writes between two refreshes: the window shows the last of each.
  for (int i = 0; i <= 100; ++i) {
    // Writes go only to the state. The window takes them up at refresh, showing the last value of
    // each.
    state->setProgressBar(i);
    state->setLabel(Label::percent, intToText(i) + "%");
  }
  // Labels in the state hold GBK bytes, and the window shows them decoded.
  state->setLabel(Label::status, utf8ToGbk("任务完成。"));
  window.refresh();
  EXPECT_EQ(control<QProgressBar>("进度条1")->value(), 100);
  EXPECT_EQ(control<QLabel>("标签7")->text(), "100%");
  EXPECT_EQ(control<QLabel>("标签5")->text(), "任务完成。");

  // At 250 the bar is held at its maximum of 100.
  state->setProgressBar(250);  // a resumed download can pass 100%: the bar stays full
  window.refresh();
  EXPECT_EQ(control<QProgressBar>("进度条1")->value(), 100);
}

TEST_F(MainWindowTest, ClickRunsABatchAndAMessageWaitsForOk) {
  testing::TempDir folder;
  // Parts 1 to 2, saved into a fresh folder with a trailing slash.
  control<QLineEdit>("编辑框1")->setText("https://www.example.com/video/BV1");
  control<QLineEdit>("编辑框2")->setText("1");
  control<QLineEdit>("编辑框3")->setText("2");
  control<QLineEdit>("编辑框4")->setText(QString::fromStdString(folder.path().string() + "/"));

  // The second part's title would leave the folder: its message box is answered by
  // pressing OK once it shows, and the batch then ends. Until OK the worker
  // waits, so the last status it wrote is still the one before the message.
  QString messageSeen;
  std::string statusWhileAsked;
  QTimer answerer;
  // Every 20 ms the timer looks for a visible message box. It records the box's title and text and
  // the status in the state at that moment, then presses OK.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    for (auto* box : window.findChildren<QMessageBox*>()) {
      if (!box->isVisible()) continue;
      messageSeen = box->windowTitle() + box->text();
      // The state's label holds GBK bytes, which are converted to UTF-8 to compare.
      statusWhileAsked = gbkToUtf8(state->snapshot().labels[static_cast<std::size_t>(Label::status)]);
      box->button(QMessageBox::Ok)->click();
    }
  });
  answerer.start(20);

  // The click starts the batch. serveUntilStatus keeps the event loop running so the timer and the
  // window's refreshes can fire.
  control<QPushButton>("按钮1")->click();
  ASSERT_TRUE(serveUntilStatus("任务完成。"));
  EXPECT_EQ(messageSeen, "信息：不能打开本地的文件!");
  EXPECT_EQ(statusWhileAsked, "解析2P完成，正在下载。") << "the worker goes on only after OK";
  EXPECT_EQ(control<QProgressBar>("进度条1")->value(), 100);
  EXPECT_EQ(control<QLabel>("标签7")->text(), "100%");
  // Part 1 was written whole, even though part 2 ended in a message.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "第1集 教程.mp4"),
            testing::kParseServiceMediaSize);
}

// The quality chosen when the batch starts is its ceiling: the site's
// streams are chosen under it.
TEST_F(MainWindowTest, TheQualityChosenIsTheBatchsCeiling) {
  // Each case pairs a quality choice with the one stream path the site must be asked for under it.
  const std::pair<const char*, const char*> cases[] = {
      {"最高画质", "/dash-peer/5000-80-7.m4s"},
      {"720P", "/dash/5000-64-7.m4s"},
  };
  for (const auto& [choice, stream] : cases) {
    SCOPED_TRACE(choice);
    // Each case gets a fresh site, folder, state and window, so request counts never mix between
    // cases.
    const testing::FixtureSite site;
    testing::TempDir folder;
    auto siteState = std::make_shared<WindowState>(initialWindowState());
    // This window reads parts from the fixture site instead of the parse service.
    MainWindow siteWindow{siteState, PartSource{PartSource::Kind::site, site.base()}};
    siteWindow.findChild<QLineEdit*>("编辑框1")->setText("BV17x411w7KC");
    siteWindow.findChild<QLineEdit*>("编辑框2")->setText("1");
    siteWindow.findChild<QLineEdit*>("编辑框3")->setText("1");
    siteWindow.findChild<QLineEdit*>("编辑框4")->setText(QString::fromStdString(folder.path().string() + "/"));
    // The choice is made before the click, because the batch takes its ceiling when it starts.
    siteWindow.findChild<QComboBox*>("组合框1")->setCurrentText(QString::fromUtf8(choice));
    // The fixture's streams are made-up bytes: the merge fails with a
    // message, which is answered so that the batch ends.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      for (auto* box : siteWindow.findChildren<QMessageBox*>()) {
        if (box->isVisible()) box->button(QMessageBox::Ok)->click();
      }
    });
    answerer.start(20);
    siteWindow.findChild<QPushButton*>("按钮1")->click();
    QElapsedTimer clock;
    clock.start();
    auto* status = siteWindow.findChild<QLabel*>("标签5");
    while (status->text() != "任务完成。" && clock.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(status->text(), "任务完成。");
    // The chosen stream was requested exactly once.
    EXPECT_EQ(site.requestsFor(stream).size(), 1u);
  }
}

// The login row against the fixture site, with a login store of the test's
// own and a quick poll.
class LoginRowTest : public MainWindowTest {
 protected:
  // Each window gets its own state, but all share the login store in `profile`. That is how a
  // later window sees a login kept by an earlier one. The poll interval is 5 ms.
  std::unique_ptr<MainWindow> windowOn(const testing::FixtureSite& site) {
    AccountSession::Settings account{site::siteHostsAt(site.base()), LoginStore(profile.path()),
                                     std::chrono::milliseconds(5)};
    return std::make_unique<MainWindow>(std::make_shared<WindowState>(initialWindowState()),
                                        PartSource{PartSource::Kind::site, site.base()}, std::move(account));
  }
  // Serves the windows until holds, or 30 s pass.
  static bool serveUntil(const std::function<bool()>& holds) {
    QElapsedTimer clock;
    clock.start();
    while (!holds() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return holds();
  }
  // Returns the window's QR dialog only while it is visible, and nullptr otherwise.
  static QrDialog* openDialog(const MainWindow& shown) {
    auto* dialog = shown.findChild<QrDialog*>();
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
  }

  // The folder of the login store shared by the windows of one test.
  testing::TempDir profile;
};

// What zbarimg reads in a picture; "" when it reads no code.
std::string decodedQr(const QPixmap& picture) {
  const testing::TempDir dir;
  const std::filesystem::path image = dir.path() / "dialog.png";
  const std::filesystem::path text = dir.path() / "code.txt";
  if (!picture.save(QString::fromStdString(image.string()), "PNG")) return {};
  if (!testing::runCommand({"sh", "-c", "zbarimg --raw -q \"$1\" >\"$2\"", "zbarimg", image.string(), text.string()})) {
    return {};
  }
  std::string read = testing::readFile(text);
  if (read.ends_with('\n')) read.pop_back();
  return read;
}

TEST_F(LoginRowTest, TheDialogsCodeDecodesToTheLoginAddressAndClosingItEndsTheLogin) {
  // The site reports the code as never scanned, so the login stays pending until the dialog
  // closes.
  const testing::FixtureSite site({"--qr-states", "86101"});  // never scanned
  const std::unique_ptr<MainWindow> shown = windowOn(site);
  auto* login = shown->findChild<QPushButton*>("按钮2");
  login->click();
  // Lists the requests the window has made to the site's poll endpoint.
  const auto polls = [&site] { return site.requestsFor("/x/passport-login/web/qrcode/poll"); };
  const auto codeDrawn = [&] {
    return openDialog(*shown) != nullptr && !openDialog(*shown)->findChild<QLabel*>("code")->pixmap().isNull();
  };
  // The code must be drawn and at least one poll made, because the key is read from that poll
  // below.
  ASSERT_TRUE(serveUntil([&] { return codeDrawn() && !polls().empty(); }));
  EXPECT_FALSE(login->isEnabled()) << "a second login cannot start beside the first";
  QrDialog* dialog = openDialog(*shown);
  EXPECT_EQ(dialog->windowTitle(), "扫码登录");
  // The key the window polls with must be the one encoded in the drawn code.
  const std::optional<std::string> key = testing::parameterOf(polls().front(), "qrcode_key");
  ASSERT_TRUE(key);
  // grab renders the whole dialog, and the code found in it must decode to the login address
  // carrying that key.
  EXPECT_EQ(decodedQr(dialog->grab()),
            "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key=" + *key + "&from=");
  EXPECT_EQ(dialog->findChild<QLabel*>("state")->text(), "请用哔哩哔哩手机客户端扫码。");

  // A re-enabled login button shows that closing the dialog ended the pending login.
  dialog->close();
  ASSERT_TRUE(serveUntil([&] { return login->isEnabled(); })) << "the polling goes on after the dialog closed";
  EXPECT_EQ(shown->findChild<QLabel*>("标签8")->text(), "未登录");
  EXPECT_EQ(login->text(), "登录");
}

TEST_F(LoginRowTest, ALoginByTheDialogIsShownAndTheSameButtonLogsOut) {
  // The site answers the polls with these states in turn. The last one leads to a completed login.
  const testing::FixtureSite site({"--qr-states", "86101,86090,0"});
  const std::unique_ptr<MainWindow> shown = windowOn(site);
  auto* login = shown->findChild<QPushButton*>("按钮2");
  auto* account = shown->findChild<QLabel*>("标签8");
  login->click();
  // The account label is the sign that the login finished and was kept.
  ASSERT_TRUE(serveUntil([&] { return account->text() == "已登录：测试账号（大会员）"; }));
  EXPECT_EQ(openDialog(*shown), nullptr) << "the dialog closes once the login is kept";
  EXPECT_EQ(login->text(), "退出登录");
  // The login was written to the shared store.
  EXPECT_TRUE(LoginStore(profile.path()).load());

  // A window opened later shows the kept login.
  const std::unique_ptr<MainWindow> later = windowOn(site);
  // A new window on the same profile reads the kept login and shows the same account text.
  ASSERT_TRUE(serveUntil([&] { return later->findChild<QLabel*>("标签8")->text() == account->text(); }));

  // The button is pressed only once it is enabled again.
  ASSERT_TRUE(serveUntil([&] { return login->isEnabled(); }));
  login->click();
  ASSERT_TRUE(serveUntil([&] { return account->text() == "未登录"; }));
  EXPECT_EQ(login->text(), "登录");
  EXPECT_FALSE(LoginStore(profile.path()).load());
  // Logging out made exactly one request to the site's exit endpoint and emptied the store.
  EXPECT_EQ(site.requestsFor("/login/exit/v2").size(), 1u);
}

}  // namespace
}  // namespace pindlewick
