/*
 * Shows the login's QR code and a state line in a dialog sized to its contents. The code is drawn
 * into a pixmap of whole device pixels per module; show redraws it only when the code changed or
 * no pixmap is shown yet, and always replaces the line.
 */
#include "app/qt/qr_dialog.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "app/window_layout.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// The code with its quiet zone, every module a square of whole device
// pixels, black on white.
QPixmap drawnCode(const QrCode& code, qreal devicePixelRatio) {
  // Rounded up: at a ratio of 1.5 each module is 2 * kQrModulePixels device pixels. A 21-module
  // code is (21 + 8) modules wide.
  const int scale = static_cast<int>(std::ceil(devicePixelRatio));
  const int module = kQrModulePixels * scale;
  const int side = (code.size + 2 * kQrQuietZone) * module;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int row = 0; row < code.size; ++row) {
    for (int column = 0; column < code.size; ++column) {
      if (!code.dark(row, column)) continue;
      painter.fillRect((column + kQrQuietZone) * module, (row + kQrQuietZone) * module, module, module, Qt::black);
    }
  }
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

}  // namespace

QrDialog::QrDialog(QWidget* parent) : QDialog(parent), code_(new QLabel(this)), line_(new QLabel(this)) {
  const std::string_view title = phraseUtf8(Phrase::qrDialogTitle);
  setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  code_->setObjectName("code");
  line_->setObjectName("state");
  code_->setAlignment(Qt::AlignCenter);
  line_->setAlignment(Qt::AlignCenter);
  line_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(code_);
  layout->addWidget(line_);
  // The dialog's size follows the pixmap and the wrapped line.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QrDialog::show(const std::optional<QrCode>& code, const QString& line) {
  if (code != shownCode_ || code_->pixmap().isNull()) {
    shownCode_ = code;
    if (code) {
      code_->setPixmap(drawnCode(*code, devicePixelRatioF()));
    } else {
      code_->clear();
    }
  }
  line_->setText(line);
  // QDialog::show is named because this class's show hides it.
  if (!isVisible()) QDialog::show();
}

}  // namespace pindlewick
