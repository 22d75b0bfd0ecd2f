/*
 * Draws one card's face: a tile in the card's colour with its initial, and over it the front image
 * once that has loaded. The constructor makes the image child only when the row has a front
 * address, resizeEvent gives it its box and starts its load, and a failed load hides it so the
 * painted tile shows again. The corner radius shapes both the painted tile and the masks of the
 * face and its image.
 */
#include "zelto/screens/partners/partner_row.h"

#include "zelto/core/theme.h"
#include "zelto/widgets/net_image.h"

#include <QPainter>
#include <QPainterPath>

namespace zelto {

namespace {

constexpr QRgb kBlankSeedColor = 0xFF64748B;

// The tile shown while the front image loads: the card colour at 35 %.
class CardFaceLoading : public QWidget {
public:
    CardFaceLoading(QColor color, QWidget *parent) : QWidget(parent), color_(color) {
        color_.setAlphaF(0.35);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

} // namespace

QColor quendaColor(const QString &colorText, const QString &seed) {
    const QString trimmed = seed.trimmed();
    // The seed is trimmed before the palette lookup, so " Acme " and "Acme" get the same colour.
    const QColor fallback = QColor::fromRgba(trimmed.isEmpty() ? kBlankSeedColor : quendaColorValue(trimmed));
    return Q::tone(colorText, fallback);
}

QColor partnerColor(const PartnerRow &row) { return quendaColor(row.color, row.colorSeed()); }

PartnerCardFace::PartnerCardFace(const PartnerRow &row, qreal letterSize, qreal cacheWidth, QWidget *parent)
    : QWidget(parent), row_(row), letterSize_(letterSize) {
    setObjectName(QStringLiteral("partner-card-face"));
    if (row_.frontUrl.isEmpty()) return;
    image_ = new NetImage(this);
    image_->setFit(ImageFit::Cover);
    image_->setCacheWidth(cacheWidth);
    image_->setAuthAddress(row_.frontUrl);
    image_->setPlaceholder(new CardFaceLoading(partnerColor(row_), nullptr));
    // A front image that cannot be shown leaves the tile with the initial.
    connect(image_, &NetImage::stateChanged, this, [this] {
        if (image_->state() == NetImage::State::Failed) image_->hide();
    });
    // The load starts at the first size (resizeEvent): the picture is cut to the face's box.
}

bool PartnerCardFace::showsImage() const { return image_ && image_->isVisible() && image_->loaded(); }

void PartnerCardFace::setCornerRadius(qreal radius) {
    radius_ = radius;
    update();
    if (image_) image_->update();
    // The null event reruns the mask and image layout for the new radius; resizeEvent skips the
    // base call for it.
    resizeEvent(nullptr);
}

void PartnerCardFace::resizeEvent(QResizeEvent *event) {
    if (event) QWidget::resizeEvent(event);
    if (radius_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        const QRegion rounded(path.toFillPolygon().toPolygon());
        setMask(rounded);
        if (image_) image_->setMask(rounded);
    }
    if (!image_) return;
    image_->setBox(width(), height());
    image_->setGeometry(rect());
    // An empty size gives no box to cut the picture to, so the load waits for a real one; the flag
    // keeps later resizes from starting it again.
    if (!loadStarted_ && !size().isEmpty()) {
        loadStarted_ = true;
        image_->setUrl(row_.frontUrl);
    }
}

void PartnerCardFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(tile, partnerColor(row_));
    QFont font = p.font();
    // QFont takes no pixel size below 1, so a letter size of 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(letterSize_)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, row_.initial.trimmed().isEmpty() ? QStringLiteral("?") : row_.initial.trimmed());
}

} // namespace zelto
