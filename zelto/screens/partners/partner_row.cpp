#include "zelto/screens/partners/partner_row.h"

#include "zelto/core/config.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/net_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace zelto {

namespace {

constexpr QRgb kCardPalette[10] = {0xFF0EA5A4, 0xFF6366F1, 0xFFF59E0B, 0xFFEF4444, 0xFF10B981,
                                   0xFF3B82F6, 0xFF8B5CF6, 0xFFEC4899, 0xFF14B8A6, 0xFFF97316};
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

PartnerRow PartnerRow::fromJson(const Json &json) {
    const Json &m = asMap(json);
    const auto text = [&m](std::string_view key) { return asStr(json_fields::at(m, key)); };
    PartnerRow row;
    row.id = asInt(json_fields::at(m, "id"));
    row.name = text("name");
    row.nameKana = text("name_kana");
    row.company = text("company");
    row.title = text("title");
    row.category = text("category");
    row.color = text("color");
    row.initial = text("initial").trimmed();
    if (row.initial.isEmpty()) row.initial = QStringLiteral("?");
    row.hasCard = asBool(json_fields::at(m, "has_card"));
    row.favorite = asBool(json_fields::at(m, "favorite"));
    row.visibilityState = text("visibility_state");
    if (row.visibilityState.isEmpty()) row.visibilityState = QStringLiteral("team");
    row.status = text("status");
    if (row.status.isEmpty()) row.status = QStringLiteral("published");
    row.ownerName = text("owner_name");
    row.updatedAt = text("updated_at");
    if (row.hasCard) {
        row.frontUrl = AppConfig::quenda(QStringLiteral("api/mobile.php")) +
                       QStringLiteral("?action=media&id=%1&side=front").arg(row.id);
        if (!row.updatedAt.isEmpty())
            row.frontUrl += QStringLiteral("&v=") + QString::fromLatin1(QUrl::toPercentEncoding(row.updatedAt));
    }
    return row;
}

QString PartnerRow::colorSeed() const {
    const QString c = company.trimmed();
    return c.isEmpty() ? name.trimmed() : c;
}

QRgb partnerColorValue(const QString &seed) {
    quint32 h = 0;
    for (const char byte : seed.toUtf8()) h = (h * 31u + static_cast<unsigned char>(byte)) & 0x7FFFFFFFu;
    return kCardPalette[h % 10u];
}

QColor partnerColor(const PartnerRow &row) {
    const QString seed = row.colorSeed();
    const QColor fallback = QColor::fromRgba(seed.isEmpty() ? kBlankSeedColor : partnerColorValue(seed));
    return Q::tone(row.color, fallback);
}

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
    font.setPixelSize(qMax(1, qRound(letterSize_)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, row_.initial.trimmed().isEmpty() ? QStringLiteral("?") : row_.initial.trimmed());
}

} // namespace zelto
