#include "zelto/widgets/media_gate.h"

#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/ring_paint.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QCache>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr int kGateBlurScale = 4;  // the blur runs at a quarter of the area

QFont gateLabelFont() {
    QFont f;
    f.setPixelSize(13);  // 12.5 rounded up to whole pixels
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

QString mediaDownloadWord() { return zelto::tr("Baixar", "ダウンロード", "Download"); }

// With neither part the result is empty, which paintMediaGate takes as a pill with the icon alone.
QString mediaGateLabel(qint64 sizeBytes, const QString &extra) {
    QStringList parts;
    if (sizeBytes > 0) parts << formatBytes(sizeBytes);
    if (!extra.isEmpty()) parts << extra;
    return parts.join(QStringLiteral(" · "));
}

QImage blurredMediaPreview(const QString &url, const QImage &tiny, QSize size) {
    // Returns before the cache is touched, so a paint made while the picture still loads stores
    // nothing under the key.
    if (tiny.isNull() || size.isEmpty()) return {};
    // Painting happens on the UI thread only.
    static QCache<QString, QImage> cache(256);
    // The key holds the address and size but nothing of the pixels, so one address must stand for
    // one picture.
    const QString key = url + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height());
    if (const QImage *hit = cache.object(key)) return *hit;
    // Rounds up, so that 220 gives 55, 221 gives 56 and no side falls to zero.
    const QSize small(std::max(1, (size.width() + kGateBlurScale - 1) / kGateBlurScale),
                      std::max(1, (size.height() + kGateBlurScale - 1) / kGateBlurScale));
    // Fills the small size and lets one side run over, which the centred copy below trims. For a
    // 220 by 200 area, an 80 by 40 picture becomes 100 by 50 and is cut to 55 by 50 from x 22. The
    // fixed format lets the rows be read as QRgb.
    const QImage scaled = tiny.scaled(small, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage body = scaled.copy((scaled.width() - small.width()) / 2, (scaled.height() - small.height()) / 2,
                                    small.width(), small.height());
    // The edges repeated around the picture so that the blur draws in nothing from outside.
    const double sigma = kMediaGateBlurSigma / kGateBlurScale;
    // Three sigmas hold nearly all the weight of a Gaussian. Here sigma is 14 / 4 = 3.5, so the
    // border is ceil(10.5) = 11 pixels.
    const int r = static_cast<int>(std::ceil(3 * sigma));
    const int w = body.width(), h = body.height();
    QImage padded(w + 2 * r, h + 2 * r, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < padded.height(); ++y) {
        // With a border of 11, rows 0 to 11 all read source row 0, row 12 reads row 1, and the
        // rows past the end repeat the last one. The columns work the same way.
        const auto *from = reinterpret_cast<const QRgb *>(body.constScanLine(std::clamp(y - r, 0, h - 1)));
        auto *to = reinterpret_cast<QRgb *>(padded.scanLine(y));
        for (int x = 0; x < padded.width(); ++x) to[x] = from[std::clamp(x - r, 0, w - 1)];
    }
    // Cuts the border off again, so the result has the size of the body.
    QImage blurred = ring_paint::gaussianBlur(padded, sigma).copy(r, r, w, h);
    // The cache owns the heap object and may drop it later; the returned image shares its pixels
    // by reference count and outlives that.
    cache.insert(key, new QImage(blurred));
    return blurred;
}

void paintMediaGate(QPainter &p, const QRectF &area, const QImage &blurred, char32_t fallbackIcon, const QString &label) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFFCBD5E1));
    gradient.setColorAt(1, QColor::fromRgba(0xFFE2E8F0));
    p.fillRect(area, gradient);
    if (!blurred.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, blurred);
    } else {
        // Alignment -0.55: 55 % of the way from the centre towards the top edge.
        const qreal iconSize = 34;
        // In an area 200 high the icon's centre lies 0.55 * 83 = 45.65 above the middle. It then
        // ends about 14 pixels above the pill, which is drawn on the centre.
        const qreal cy = area.center().y() - 0.55 * (area.height() - iconSize) / 2;
        p.setFont(lucideFont(iconSize));
        p.setPen(QColor::fromRgba(0xFF94A3B8));
        p.drawText(QRectF(area.center().x() - iconSize, cy - iconSize / 2, 2 * iconSize, iconSize), Qt::AlignCenter,
                   lucideGlyph(fallbackIcon));
    }
    // The pill: the download icon and, when there is one, the label.
    const QFont font = gateLabelFont();
    const qreal textW = label.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(label) + 6;
    // Padding 12, icon 18, text with its gap of 6, padding 12: a label 80 wide gives 128, no label
    // gives 42. The cap leaves 4 pixels on each side of a narrow area.
    const qreal pillH = 30, pillW = std::min(area.width() - 8, 12 + 18 + textW + 12);
    const QRectF pill(area.center().x() - pillW / 2, area.center().y() - pillH / 2, pillW, pillH);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    p.setPen(Qt::white);
    p.setFont(lucideFont(18));
    p.drawText(QRectF(pill.left() + 12, pill.top(), 18, pillH), Qt::AlignCenter, lucideGlyph(kGlyphDownload));
    if (!label.isEmpty()) {
        p.setFont(font);
        // Takes the same paddings off again, so an uncapped pill returns the label's full width
        // (128 - 48 = 80) and a capped one makes the label end in an ellipsis.
        const QRectF text(pill.left() + 12 + 18 + 6, pill.top(), pill.width() - 12 - 18 - 6 - 12, pillH);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(label, Qt::ElideRight, text.width()));
    }
    p.restore();
}

void paintMediaDownloadButton(QPainter &p, const QRectF &circle, bool light, bool busy, qreal spinTurn) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = light ? QColor::fromRgba(0xFF475569) : QColor(Qt::white);
    media_paint::disc(p, circle, light ? QColor::fromRgba(0xFFF1F5F9) : QColor(0, 0, 0, 115));
    const qreal d = circle.width();
    if (busy) {
        const qreal s = 0.45 * d;
        const QRectF ring(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s);
        p.setPen(QPen(fg, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign turns
        // the ring clockwise: a quarter turn starts at -1440.
        p.drawArc(ring, static_cast<int>(-spinTurn * 360 * 16), 270 * 16);
    } else {
        media_paint::glyph(p, circle, kGlyphDownload, 0.5 * d, fg);
    }
    p.restore();
}

// ---- the placeholder

BlurredMediaPlaceholder::BlurredMediaPlaceholder(Params params, QWidget *parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("media-not-downloaded"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(mediaDownloadWord());
    setAccessibleDescription(label());
    if (params_.width) setFixedWidth(qRound(*params_.width));
    setFixedHeight(qRound(params_.height));
    setSizePolicy(params_.width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!params_.tinyUrl.isEmpty()) {
        // A loader never shown: the tiny picture, decoded 80 wide, without the chat's headers.
        auto *loader = new NetImage(this);
        loader->hide();
        const qreal w = params_.width.value_or(220);
        // Gives the loader the placeholder's proportions, so Cover crops the same part: 220 by 200
        // becomes 80 by about 72.7. Both lower bounds keep a zero width or height from reaching
        // the division or the box.
        loader->setBox(kMediaGatePreviewDecodeWidth, std::max(1.0, kMediaGatePreviewDecodeWidth * params_.height / std::max(1.0, w)));
        loader->setFit(ImageFit::Cover);
        loader->setCacheWidth(kMediaGatePreviewDecodeWidth);
        loader_ = loader;
        connect(loader, &NetImage::stateChanged, this, &BlurredMediaPlaceholder::onPreview);
        loader->setUrl(params_.tinyUrl);
        // Picks up a picture that is already there when setUrl returns; otherwise this does
        // nothing and stateChanged brings it later.
        onPreview();
    }
}

QSize BlurredMediaPlaceholder::sizeHint() const { return QSize(qRound(params_.width.value_or(220)), qRound(params_.height)); }

void BlurredMediaPlaceholder::onPreview() {
    // The signal comes for other states too, and only Shown has a picture to keep.
    if (!loader_ || loader_->state() != NetImage::State::Shown) return;
    tiny_ = loader_->pixmap().toImage();
    update();
}

void BlurredMediaPlaceholder::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Until onPreview has stored a picture tiny_ is null, the blur returns null and the fallback
    // icon is painted.
    paintMediaGate(p, rect(), blurredMediaPreview(params_.tinyUrl, tiny_, size()), params_.fallbackIcon, label());
}

void BlurredMediaPlaceholder::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // the position check lets the user drag away to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && params_.onTap) params_.onTap();
}

void BlurredMediaPlaceholder::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && params_.onTap) {
        params_.onTap();
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent.
    QWidget::keyPressEvent(event);
}

// ---- the save button

MediaDownloadButton::MediaDownloadButton(AttachmentRef ref, qreal diameter, bool light, QWidget *parent)
    : QWidget(parent), ref_(std::move(ref)), diameter_(diameter), light_(light) {
    setObjectName(QStringLiteral("media-download"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(mediaDownloadWord());
    setAccessibleName(mediaDownloadWord() + u' ' + ref_.name);
    setFixedSize(qRound(diameter), qRound(diameter));
    setAttribute(Qt::WA_TranslucentBackground);
    spinner_.setCallback([this] {
        // A step of 0.08 makes a full turn in 12.5 ticks, and fmod keeps the value below 1.
        spin_ = std::fmod(spin_ + 0.08, 1.0);
        update();
    });
}

MediaDownloadButton::~MediaDownloadButton() = default;

QSize MediaDownloadButton::sizeHint() const { return QSize(qRound(diameter_), qRound(diameter_)); }

void MediaDownloadButton::setBusy(bool on) {
    // Without this check a repeated call would restart the timer and emit busyChanged with no
    // change.
    if (busy_ == on) return;
    busy_ = on;
    if (on) spinner_.start(framework::Duration{50}, true);
    else spinner_.stop();
    update();
    emit busyChanged(on);
}

void MediaDownloadButton::tap() {
    if (busy_) return;
    // A QCoro task runs at once up to its first suspension, so busy_ is already set when run()
    // returns and a second tap is dropped.
    framework::detach(run(), QStringLiteral("media download"));
}

QCoro::Task<void> MediaDownloadButton::run() {
    // Taken before the first suspension, because the widget may be destroyed while the save runs;
    // after the await only this pointer may be used to reach it.
    QPointer<MediaDownloadButton> self(this);
    // The save lives in this frame: the button (and its copy) may go while it runs.
    const auto saveNow = save;
    setBusy(true);
    try {
        auto saving = saveNow(ref_);
        co_await std::move(saving);
    } catch (...) {
        // Busy is cleared before the exception goes on to the detached task's handler, so a failed
        // save can be tapped again.
        if (self) self->setBusy(false);
        throw;
    }
    if (self) self->setBusy(false);
}

void MediaDownloadButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMediaDownloadButton(p, QRectF(rect()), light_, busy_, spin_);
}

void MediaDownloadButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

} // namespace zelto
