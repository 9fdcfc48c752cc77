// The QR login's dialog: the code, drawn crisp, and the state of the login
// under it. It shows what the window's AccountSession says; closing it stops
// the login.
#pragma once

#include <QDialog>
#include <optional>

#include "app/qr_code.h"

class QLabel;

namespace pindlewick {

class QrDialog : public QDialog {
 public:
  explicit QrDialog(QWidget* parent);

  // Draws code (none: an empty square until the first code arrives) and
  // line, in UTF-8, under it.
  void show(const std::optional<QrCode>& code, const QString& line);

 private:
  QLabel* code_;
  QLabel* line_;
  std::optional<QrCode> shownCode_;
};

}  // namespace pindlewick
