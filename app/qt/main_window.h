// The program's only window. It shows the shared WindowState, which the batch
// workers write, at its own pace, and feeds what the user types back into it.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "app/account_session.h"
#include "app/part_resolver.h"
#include "app/pipeline.h"
#include "app/window_layout.h"
#include "app/window_state.h"

class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pindlewick {

class QrDialog;

class MainWindow : public QWidget {
 public:
  MainWindow(std::shared_ptr<WindowState> state, PartSource source);
  // The program's window runs its batches with the default options; a
  // benchmark may ask for others (more connections).
  MainWindow(std::shared_ptr<WindowState> state, PartSource source, AccountSession::Settings account,
             BatchOptions batch = {});

  // Shows what the workers wrote since the last refresh, then any message
  // that waits; the window's timer calls it, tests may call it directly.
  void refresh();

 private:
  QWidget* addControl(const ControlLayout& control, const QString& text);
  QMessageBox* showNonModalMessage(TextView text, TextView caption);
  void showWaitingMessages();
  void showAccount();
  void startBatchWithChoices();
  void closeEvent(QCloseEvent* event) override;

  std::shared_ptr<WindowState> state_;
  PartSource source_;
  BatchOptions batch_;
  std::array<QLabel*, 3> labels_{};  // by Label
  QProgressBar* progressBar_ = nullptr;
  QComboBox* qualityChoice_ = nullptr;
  QPushButton* loginButton_ = nullptr;
  QLabel* accountLine_ = nullptr;
  QrDialog* qrDialog_ = nullptr;  // while the session's dialog is open
  AccountSession account_;
  std::uint64_t shownAccountVersion_ = 0;
  QTimer* refreshTimer_ = nullptr;
  std::uint64_t shownVersion_ = 0;
};

}  // namespace pindlewick
