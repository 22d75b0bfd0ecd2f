#pragma once
// The small pill that shows the verdict of an attachment's scan: a state
// glyph and the status label on green (safe), red (danger) or amber (any
// other), with the verdict's explanation as its tooltip.
//
// Children for widget tests: the chip is named "scan-chip-<status>".

#include "zelto/core/attachment_scan.h"

#include <QRectF>
#include <QRgb>
#include <QWidget>

class QPainter;

namespace zelto {

struct ScanChipLook {
    QRgb background;
    QRgb ink;  // text and glyph
    QRgb border;
    QString glyph;
};
// The colours and glyph of a status.
ScanChipLook scanChipLook(const QString &status);

// The chip's size, and the chip painted in `box` (the list paints it without a widget).
QSizeF scanChipSize(const AttachmentScan &scan);
void paintScanChip(QPainter &p, const QRectF &box, const AttachmentScan &scan);

class ScanChip : public QWidget {
    Q_OBJECT
public:
    explicit ScanChip(AttachmentScan scan, QWidget *parent = nullptr);
    const AttachmentScan &scan() const { return scan_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AttachmentScan scan_;
    QString label_;
};

} // namespace zelto
