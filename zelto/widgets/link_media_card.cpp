#include "zelto/widgets/link_media_card.h"

#include "zelto/core/nav.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/video_card.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelto {

LinkMediaForm linkMediaForm(const LinkMedia &m) {
    if (m.kind == QLatin1String("audio") && !m.playUrl.isEmpty()) return LinkMediaForm::Audio;
    if (m.kind == QLatin1String("video") && !m.playUrl.isEmpty()) return LinkMediaForm::Video;
    return LinkMediaForm::Poster;
}

QString linkMediaSource(const LinkPreview &p) {
    const QString provider = p.media ? p.media->provider : QString();
    return (provider.isEmpty() ? p.siteName : provider).toUpper();
}

qreal linkPosterWidth(const LinkMedia &m) { return m.isShort ? 190 : 260; }
qreal linkPosterPictureHeight(const LinkMedia &m) { return m.isShort ? linkPosterWidth(m) * 16 / 9 : linkPosterWidth(m) * 9 / 16; }
QRgb linkPlayBadgeColor(const LinkMedia &m) { return m.kind == QLatin1String("youtube") ? 0xFFFF0033 : 0xFF1AB7EA; }

void paintLinkPosterPicture(QPainter &p, const QRectF &area, const QImage &thumb, const LinkMedia &m) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area);
    if (thumb.isNull()) {
        paintVideoPlaceholder(p, area, true);
    } else {
        const QSizeF s = thumb.deviceIndependentSize().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height()), thumb);
    }
    const QRectF badge(area.center().x() - 31, area.center().y() - 22, 62, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(badge.translated(0, 2), 14, 14);
    p.setBrush(QColor::fromRgba(linkPlayBadgeColor(m)));
    p.drawRoundedRect(badge, 14, 14);
    media_paint::glyph(p, badge.translated(1, 0), kGlyphPlay, 22, Qt::white);
    if (m.durationMs > 0) {
        const QString text = formatMediaDuration(m.durationMs);
        const QSizeF s = MediaBadge::size(text, false);
        MediaBadge::paint(p, QPointF(area.right() - 8 - s.width(), area.bottom() - 8 - s.height()), text, false);
    }
    p.restore();
}

std::function<void(const QString &)> &LinkMediaCard::openExternal() {
    static std::function<void(const QString &)> f = [](const QString &address) {
        framework::detach(Nav::openExternal(address), QStringLiteral("link-media-open"));
    };
    return f;
}

namespace {

// The poster's picture: the thumbnail through the network image, painted with the badges over it.
class LinkPosterPicture : public QWidget {
public:
    LinkPosterPicture(const LinkMedia &media, QWidget *parent) : QWidget(parent), media_(media) {
        setFixedSize(qRound(linkPosterWidth(media)), qRound(linkPosterPictureHeight(media)));
        if (!media.thumbnailUrl.isEmpty()) {
            image_ = new NetImage(this);
            image_->hide();
            image_->setFit(ImageFit::Cover);
            image_->setBox(width(), height());
            image_->setCacheWidth(520);
            image_->setWithAuth(false);
            connect(image_, &NetImage::stateChanged, this, [this] { update(); });
            image_->setUrl(media.thumbnailUrl);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QImage thumb;
        if (image_ && image_->state() == NetImage::State::Shown) thumb = image_->grab().toImage();
        paintLinkPosterPicture(p, QRectF(rect()), thumb, media_);
    }

private:
    LinkMedia media_;
    NetImage *image_ = nullptr;
};

class Clickable : public QWidget {
public:
    Clickable(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

LinkMediaCard::LinkMediaCard(LinkPreview preview, bool onDark, AudioBuilder audioBuilder, QWidget *parent)
    : QWidget(parent), preview_(std::move(preview)), onDark_(onDark),
      form_(preview_.media ? linkMediaForm(*preview_.media) : LinkMediaForm::Poster) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 0);
    const LinkMedia media = preview_.media.value_or(LinkMedia{});
    const QString boxStyle = onDark ? QStringLiteral("background: rgba(255,255,255,36); border: 1px solid rgba(255,255,255,61); border-radius: 10px;")
                                    : QStringLiteral("background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px;");
    QWidget *box = nullptr;
    if (form_ == LinkMediaForm::Audio) {
        box = new QWidget(this);
        box->setObjectName(QStringLiteral("link-media-audio"));
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(8, 8, 8, 8);
        if (audioBuilder)
            if (QWidget *a = audioBuilder(media.playUrl, preview_.title)) col->addWidget(a);
    } else if (form_ == LinkMediaForm::Video) {
        box = new QWidget(this);
        box->setObjectName(QStringLiteral("link-media-video"));
        box->setFixedWidth(260);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 8);
        VideoCardConfig c;
        c.url = media.playUrl;
        c.posterUrl = media.thumbnailUrl;
        c.width = 260;
        c.hls = media.hls;
        auto *card = new VideoMessageCard(c, box);
        card->setFixedSize(card->sizeHint());
        col->addWidget(card);
        col->addWidget(textBlock(box));
    } else {
        const QString target = !media.openUrl.isEmpty() ? media.openUrl : preview_.url;
        box = new Clickable([target] { openExternal()(target); }, this);
        box->setObjectName(QStringLiteral("link-media-poster"));
        box->setFixedWidth(qRound(linkPosterWidth(media)));
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 8);
        auto *picture = new LinkPosterPicture(media, box);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(picture);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 10, 0);
        row->addWidget(textBlock(box), 1);
        auto *link = new QLabel(box);
        link->setPixmap(lucideIcon(0xe102, onDark ? QColor(255, 255, 255, 179) : QColor(0x64, 0x74, 0x8B), 14).pixmap(14, 14));
        row->addWidget(link, 0, Qt::AlignTop);
        col->addLayout(row);
    }
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(box->objectName(), boxStyle));
    outer->addWidget(box);
}

QWidget *LinkMediaCard::textBlock(QWidget *parent) const {
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(10, 6, 10, 0);
    col->setSpacing(2);
    auto *source = new QLabel(linkMediaSource(preview_), w);
    source->setObjectName(QStringLiteral("link-media-source"));
    QFont sf = media_paint::font(10, QFont::DemiBold);
    sf.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    source->setFont(sf);
    source->setStyleSheet(onDark_ ? QStringLiteral("color: rgba(255,255,255,179);") : QStringLiteral("color: #64748B;"));
    col->addWidget(source);
    if (!preview_.title.isEmpty()) {
        auto *title = new QLabel(preview_.title, w);
        title->setObjectName(QStringLiteral("link-media-title"));
        title->setWordWrap(true);
        title->setFont(media_paint::font(13, QFont::DemiBold));
        title->setMaximumHeight(QFontMetrics(title->font()).height() * 2 + 2);
        title->setStyleSheet(onDark_ ? QStringLiteral("color: white;") : QStringLiteral("color: #0F172A;"));
        col->addWidget(title);
    }
    if (!preview_.description.isEmpty()) {
        auto *d = new QLabel(w);
        d->setObjectName(QStringLiteral("link-media-description"));
        d->setFont(media_paint::font(11.5));
        d->setText(QFontMetrics(d->font()).elidedText(preview_.description.simplified(), Qt::ElideRight, 230));
        d->setStyleSheet(onDark_ ? QStringLiteral("color: rgba(255,255,255,179);") : QStringLiteral("color: #475569;"));
        col->addWidget(d);
    }
    return w;
}

} // namespace zelto
