/*
 * Encodes text into a matrix of dark and light modules with libqrencode and paints it in whole
 * pixels. setText() replaces the matrix and schedules a repaint, while moduleSide() and
 * symbolRect() derive the geometry from the matrix and the present widget size.
 */
#include "zelto/widgets/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace zelto {

QrMatrix QrMatrix::encode(const QString &text) {
    QrMatrix m;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return m;
    // Version 0 lets the library pick the symbol size. The result is released with the library's
    // own QRcode_free, on the early return too.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0) return m;
    m.size_ = code->width;
    m.dark_.resize(m.size_ * m.size_);
    // Only the lowest bit of each byte tells dark from light; libqrencode uses the other bits for
    // the module's role.
    for (int i = 0; i < m.size_ * m.size_; ++i) m.dark_[i] = (code->data[i] & 1) != 0;
    return m;
}

QrCodeView::QrCodeView(const QString &text, int side, QWidget *parent) : QWidget(parent), side_(side) {
    setObjectName(QStringLiteral("qr-code"));
    setFixedSize(side, side);
    setText(text);
}

void QrCodeView::setText(const QString &text) {
    // An unchanged text is skipped, unless its earlier encoding gave an empty matrix, in which
    // case it is tried again.
    if (text == text_ && (!matrix_.isEmpty() || text.isEmpty())) return;
    text_ = text;
    matrix_ = QrMatrix::encode(text);
    update();
}

int QrCodeView::moduleSide() const {
    if (matrix_.isEmpty()) return 0;
    const int side = qMin(width(), height());
    // Integer division keeps modules on whole pixels. With a side of 190 and 25 modules, 190 / (25
    // + 4) gives 6 pixels, so the symbol covers 150 and leaves 20 on each side.
    return qMax(1, side / (matrix_.size() + 2 * kQuietModules));
}

QRect QrCodeView::symbolRect() const {
    if (matrix_.isEmpty()) return {};
    const int extent = moduleSide() * matrix_.size();
    return QRect((width() - extent) / 2, (height() - extent) / 2, extent, extent);
}

void QrCodeView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (matrix_.isEmpty()) return;
    const QRect at = symbolRect();
    const int unit = moduleSide();
    for (int y = 0; y < matrix_.size(); ++y)
        for (int x = 0; x < matrix_.size(); ++x)
            if (matrix_.dark(x, y)) p.fillRect(at.x() + x * unit, at.y() + y * unit, unit, unit, Qt::black);
}

} // namespace zelto
