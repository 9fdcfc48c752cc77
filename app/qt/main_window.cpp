/*
 * Builds the Qt window from the layout table and keeps it in step with two shared sources: the
 * WindowState the batch workers write, and the AccountSession of the login. Edit boxes write each
 * change of their text into the WindowState, the start button starts a batch from the source with
 * the chosen quality, and the login button presses the session. A timer calls refresh every
 * kRefreshMs; refresh redraws the account row, then the labels and bar when the state's version
 * has moved, then opens a box for each waiting message and answers it in the state once closed.
 */
#include "app/qt/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/account.h"
#include "app/pipeline.h"
#include "app/qt/qr_dialog.h"
#include "text/phrases.h"
#include "text/codepage.h"

namespace pindlewick {
namespace {

// Passes the length explicitly, so the view need not end in a null character.
QString fromUtf8(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Code page 936 texts cross into Qt here and nowhere else.
QString toQt(TextView gbk) { return fromUtf8(gbkToUtf8(gbk)); }

// The layout's font families, sized in pixels.
QFont fixedFont(int pixels) {
  QStringList families;
  for (const std::string_view family : kFontFamilies) families << fromUtf8(family);
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<WindowState> state, PartSource source)
    : MainWindow(state, source, accountSettingsFor(source)) {}

MainWindow::MainWindow(std::shared_ptr<WindowState> state, PartSource source, AccountSession::Settings account,
                       BatchOptions batch)
    : state_(std::move(state)), source_(std::move(source)), batch_(std::move(batch)), account_(std::move(account)) {
  setWindowTitle("Pindlewick");
  setGeometry(kWindowPlace.left, kWindowPlace.top, kWindowPlace.width, kWindowPlace.height);
  setFont(fixedFont(kTextPixels));  // for the message boxes too
  const WindowState::Snapshot initial = state_->snapshot();
  for (const ControlLayout& control : kControls) {
    // Each widget starts with the text the layout and the initial snapshot give it, and is named
    // by its layout name in UTF-8.
    QWidget* widget = addControl(control, fromUtf8(initialText(control, initial)));
    widget->setObjectName(fromUtf8(phraseUtf8(control.name)));
    widget->setGeometry(control.place.left, control.place.top, control.place.width, control.place.height);
    widget->setFont(fixedFont(control.fontPixels));
  }

  // The kept login is checked before the first showAccount, so the account row starts with that
  // check's outcome.
  account_.checkKeptLogin();
  showAccount();

  // Parented to the window, the timer is deleted with it and fires on the window's thread, where
  // every widget is touched.
  refreshTimer_ = new QTimer(this);
  connect(refreshTimer_, &QTimer::timeout, this, &MainWindow::refresh);
  refreshTimer_->start(kRefreshMs);
}

// Every widget is made a child of the window, which owns it; the pointers kept here are only for
// finding the widgets again.
QWidget* MainWindow::addControl(const ControlLayout& control, const QString& text) {
  switch (control.kind) {
    case ControlKind::label: {
      auto* label = new QLabel(text, this);
      // A label that shows a Label goes into labels_ at that enum's index; the account line is no
      // Label and is kept apart.
      if (const auto* shown = std::get_if<Label>(&control.content)) labels_[static_cast<std::size_t>(*shown)] = label;
      if (control.content == ControlContent{Account::line}) accountLine_ = label;
      return label;
    }
    case ControlKind::editBox: {
      auto* edit = new QLineEdit(text, this);
      const EditBox box = std::get<EditBox>(control.content);
      // Every change, not just the final one, sends the whole text to the state as UTF-8.
      connect(edit, &QLineEdit::textChanged, this,
              [this, box](const QString& typed) { state_->setEditBox(box, typed.toStdString()); });
      return edit;
    }
    case ControlKind::button: {
      auto* button = new QPushButton(text, this);
      // The login button is told apart by its content; any other button starts a batch.
      if (control.content == ControlContent{Account::button}) {
        loginButton_ = button;
        connect(button, &QPushButton::clicked, this, [this] {
          // Shown at once rather than on the next tick, so the button's new state follows the
          // click.
          account_.press();
          showAccount();
        });
      } else {
        connect(button, &QPushButton::clicked, this, &MainWindow::startBatchWithChoices);
      }
      return button;
    }
    case ControlKind::choice:
      qualityChoice_ = new QComboBox(this);
      // Item order is the order of qualityItems, whose index startBatchWithChoices passes on.
      for (const QualityItem& item : qualityItems()) qualityChoice_->addItem(fromUtf8(item.text));
      return qualityChoice_;
    case ControlKind::progressBar:
      progressBar_ = new QProgressBar(this);
      progressBar_->setRange(0, 100);
      progressBar_->setValue(0);
      progressBar_->setTextVisible(false);
      return progressBar_;
  }
  return nullptr;
}

void MainWindow::startBatchWithChoices() {
  const auto quality = static_cast<std::size_t>(qualityChoice_->currentIndex());
  // The quality and the kept login are applied at each click, so a batch takes the choice and
  // login of that moment; false means no thread ran.
  if (!startBatch(state_, withKeptLogin(withQuality(source_, quality)), batch_)) {
    showNonModalMessage(phrase(Phrase::cannotStartBatch), phrase(Phrase::messageCaption));
  }
}

// The account row and the QR dialog as the session has them now.
void MainWindow::showAccount() {
  const AccountSession::Snapshot now = account_.snapshot();
  // The version lets an unchanged session cost only this comparison on each tick.
  if (now.version == shownAccountVersion_) return;
  shownAccountVersion_ = now.version;
  // A long account name is cut short with "…"; the whole line is its tip.
  const QString line = fromUtf8(now.line);
  // Elided to the label's width at the moment the account changes.
  accountLine_->setText(accountLine_->fontMetrics().elidedText(line, Qt::ElideRight, accountLine_->width()));
  accountLine_->setToolTip(line);
  loginButton_->setText(fromUtf8(loginButtonText(now.offersLogout)));
  loginButton_->setEnabled(!now.busy);
  // WA_DeleteOnClose lets Qt delete the dialog; finished clears the pointer first, so no later
  // showAccount reaches a deleted dialog.
  if (now.dialogOpen && qrDialog_ == nullptr) {
    qrDialog_ = new QrDialog(this);
    qrDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(qrDialog_, &QDialog::finished, this, [this] {
      qrDialog_ = nullptr;
      account_.closeDialog();
    });
  }
  if (qrDialog_ == nullptr) return;
  if (now.dialogOpen) {
    // Called on each session change; the dialog redraws the code only when it differs.
    qrDialog_->show(now.code, fromUtf8(now.codeLine));
  } else {
    qrDialog_->close();  // the login is kept: the dialog has done its work
  }
}

void MainWindow::refresh() {
  showAccount();
  const WindowState::Snapshot now = state_->snapshot();
  if (now.version != shownVersion_) {
    shownVersion_ = now.version;
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      const QString caption = toQt(now.labels[i]);
      // Comparing first leaves an unchanged label alone.
      if (labels_[i]->text() != caption) labels_[i]->setText(caption);
    }
    // Positions outside 0..100 show as a full or an empty bar.
    progressBar_->setValue(std::clamp(now.progressBar, 0, 100));
  }
  // Messages are queued apart from the version, so they are looked for on every tick.
  showWaitingMessages();
}

// Each message gets a box of its own that does not block the window: the
// user can still close the program while a worker waits for OK.
QMessageBox* MainWindow::showNonModalMessage(TextView text, TextView caption) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, toQt(caption), toQt(text), QMessageBox::Ok, this);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
  return box;
}

void MainWindow::showWaitingMessages() {
  // Drains the queue, one box per message.
  while (const std::optional<WindowState::Message> message = state_->nextMessage()) {
    QMessageBox* box = showNonModalMessage(message->text, message->caption);
    // The shared state is captured by value; answering the id lets the worker that asked go on.
    connect(box, &QMessageBox::finished, this,
            [state = state_, id = message->id] { state->answerMessage(id); });
  }
}

// Closing the window ends the program, whatever boxes are still open.
void MainWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Ends the event loop directly rather than waiting for every window to close.
  QApplication::quit();
}

}  // namespace pindlewick
