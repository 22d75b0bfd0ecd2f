/*
 * Shows the media of a link preview in two ways: as a painted card, where layoutLinkMedia computes
 * a LinkMediaLook that paintLinkMedia draws at a given point, and as the widget LinkMediaCard,
 * built from child widgets. Both choose between audio, video and poster through linkMediaForm and
 * share the source text, the poster's proportions and the drawing of its picture. The look's
 * rectangles are relative to the card's top left corner, so one look can be painted anywhere.
 * Fonts and widths used for measuring have to match those used for painting, or text would no
 * longer fit its rectangle.
 */
#include "zelto/widgets/link_media_card.h"

#include "zelto/core/nav.h"
#include "zelto/widgets/common.h"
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

// Audio and video need an address to play; without one they become a poster, as does every other
// kind.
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
// A short is upright, 190 by about 338; anything else is 260 by 146.25.
qreal linkPosterPictureHeight(const LinkMedia &m) { return m.isShort ? linkPosterWidth(m) * 16 / 9 : linkPosterWidth(m) * 9 / 16; }
QRgb linkPlayBadgeColor(const LinkMedia &m) { return m.kind == QLatin1String("youtube") ? 0xFFFF0033 : 0xFF1AB7EA; }

void paintLinkPosterPicture(QPainter &p, const QRectF &area, const QImage &thumb, const LinkMedia &m) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(area);
    if (thumb.isNull()) {
        paintVideoPlaceholder(p, area, true);
    } else {
        // Scales the thumbnail until it covers the area and lets the clip cut the rest: 480 by 360
        // in an area of 260 by 146.25 becomes 260 by 195, losing about 24 at the top and at the
        // bottom.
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
    // A length of zero or less counts as unknown and gets no badge.
    if (m.durationMs > 0) {
        const QString text = formatMediaDuration(m.durationMs);
        const QSizeF s = MediaBadge::size(text, false);
        MediaBadge::paint(p, QPointF(area.right() - 8 - s.width(), area.bottom() - 8 - s.height()), text, false);
    }
    p.restore();
}

// ---- the painted card

namespace {

// The letter spacing widens the text, so measuring and eliding have to use this same font.
QFont linkSourceFont() {
    QFont f = media_paint::font(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

// The title on at most two lines, the second cut with an ellipsis.
QStringList linkTitleLines(const QString &text, const QFont &font, qreal width) {
    QStringList out;
    const QFontMetricsF fm(font);
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < 2) {
        // The second line always ends here, elided if needed; a first line that fits whole ends
        // the loop as well.
        if (out.size() == 1 || fm.horizontalAdvance(rest) <= width) {
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Shortens the line one character at a time until it fits, but never below one character,
        // so the loop always moves forward even when the width is tiny.
        qsizetype cut = rest.size();
        while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > width) --cut;
        // Looks one character past the cut, so a word that ends exactly there is kept: "alpha beta
        // gamma" cut at 10 keeps "alpha beta", cut at 8 falls back to "alpha". A first word too
        // long for the line has no space and is split.
        const qsizetype space = rest.left(cut + 1).lastIndexOf(u' ');
        if (space > 0) cut = space;
        out << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return out;
}

} // namespace

LinkMediaLook layoutLinkMedia(const LinkPreview &preview, qreal maxWidth) {
    LinkMediaLook l;
    // A preview without media gets an empty LinkMedia, which takes the poster form and opens the
    // preview's own address.
    l.media = preview.media.value_or(LinkMedia{});
    l.form = linkMediaForm(l.media);
    const bool poster = l.form == LinkMediaForm::Poster;
    const qreal w = std::min(maxWidth, poster ? linkPosterWidth(l.media) : 260.0);
    // A poster narrowed by `maxWidth` keeps its proportions: at 130 instead of 260 the height is
    // 73.125 instead of 146.25.
    const qreal picH = poster ? w * linkPosterPictureHeight(l.media) / linkPosterWidth(l.media)
                              : videoCardHeight(w, 0, 0, 0, false);
    l.picture = QRectF(0, 0, w, picH);
    l.openUrl = !l.media.openUrl.isEmpty() ? l.media.openUrl : preview.url;
    // The text block: 10 px in, 6 px under the picture, 2 px between its lines.
    const qreal textW = w - 20 - (poster ? 14 + 6 : 0);
    // `y` is the running bottom of the text block. The title and the description move it only when
    // they are present, so a missing one leaves no gap, and its rectangle stays empty.
    qreal y = picH + 6;
    l.source = linkMediaSource(preview);
    const qreal sh = QFontMetricsF(linkSourceFont()).height();
    l.sourceRect = QRectF(10, y, textW, sh);
    y += sh;
    if (!preview.title.isEmpty()) {
        const QFont tf = media_paint::font(13, QFont::DemiBold);
        // Broken into lines here, because the number of lines, one or two, decides the height of
        // the card.
        l.title = linkTitleLines(preview.title, tf, textW);
        const qreal th = QFontMetricsF(tf).height() * l.title.size();
        l.titleRect = QRectF(10, y + 2, textW, th);
        y += 2 + th;
    }
    if (!preview.description.isEmpty()) {
        const QFont df = media_paint::font(11.5);
        l.description = QFontMetricsF(df).elidedText(preview.description.simplified(), Qt::ElideRight, textW);
        const qreal dh = QFontMetricsF(df).height();
        l.descriptionRect = QRectF(10, y + 2, textW, dh);
        y += 2 + dh;
    }
    // Uses the 20 px that `textW` gave up: on a card of 260 the text ends at 230 and the glyph
    // runs from 236 to 250. In the other forms the rectangle stays empty, which tells
    // paintLinkMedia to draw no glyph.
    if (poster) l.linkGlyph = QRectF(w - 10 - 14, picH + 6, 14, 14);
    l.size = QSizeF(w, y + 8);
    return l;
}

VideoCardLook linkVideoLook(const LinkMediaLook &l, const QRectF &box) {
    VideoCardLook v;
    v.box = box;
    // paintLinkMedia puts the thumbnail or the placeholder down itself before it passes this look
    // to paintVideoCard.
    v.pictureDrawn = true;
    v.lengthText = l.media.durationMs > 0 ? formatMediaDuration(l.media.durationMs) : QString();
    return v;
}

void paintLinkMedia(QPainter &p, const LinkMediaLook &l, QPointF at, bool onDark, const QImage &thumb) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(at, l.size);
    QPainterPath outline;
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(outline, onDark ? QColor(255, 255, 255, 36) : QColor(0xF8, 0xFA, 0xFC));
    // An inner save, so that the outline clip can be dropped again without losing the painter
    // state set above.
    p.save();
    p.setClipPath(outline);
    const QRectF picture = l.picture.translated(at);
    if (l.form == LinkMediaForm::Video) {
        if (thumb.isNull()) {
            paintVideoPlaceholder(p, picture, true);
        } else {
            const QSizeF s = thumb.deviceIndependentSize().scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
            p.save();
            // Intersecting keeps the rounded outline in force; replacing the clip would let the
            // thumbnail's corners stick out of the card.
            p.setClipRect(picture, Qt::IntersectClip);
            p.drawImage(QRectF(picture.center().x() - s.width() / 2, picture.center().y() - s.height() / 2, s.width(), s.height()), thumb);
            p.restore();
        }
        paintVideoCard(p, linkVideoLook(l, picture));
    } else {
        paintLinkPosterPicture(p, picture, thumb, l.media);
    }
    // Ends the clip before the border is stroked, since half of the pen's width lies outside the
    // outline and would be cut off. Coming after the picture, the border also stays visible along
    // its edges.
    p.restore();
    p.setPen(QPen(onDark ? QColor(255, 255, 255, 61) : QColor(0xE2, 0xE8, 0xF0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    const QFont sf = linkSourceFont();
    p.setFont(sf);
    p.setPen(onDark ? QColor(255, 255, 255, 179) : QColor(0x64, 0x74, 0x8B));
    const QRectF sr = l.sourceRect.translated(at);
    // The source is elided here, while the title and the description come already cut from the
    // layout.
    p.drawText(sr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(sf).elidedText(l.source, Qt::ElideRight, sr.width()));
    if (!l.title.isEmpty()) {
        const QFont tf = media_paint::font(13, QFont::DemiBold);
        const qreal lh = QFontMetricsF(tf).height();
        p.setFont(tf);
        p.setPen(onDark ? QColor(Qt::white) : QColor(0x0F, 0x17, 0x2A));
        // One line high, and moved down by the same height for each title line, which adds up to
        // the height the layout reserved in `titleRect`.
        QRectF line(l.titleRect.translated(at).topLeft(), QSizeF(l.titleRect.width(), lh));
        for (const QString &t : l.title) {
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, t);
            line.translate(0, lh);
        }
    }
    if (!l.description.isEmpty()) {
        p.setFont(media_paint::font(11.5));
        p.setPen(onDark ? QColor(255, 255, 255, 179) : QColor(0x47, 0x55, 0x69));
        p.drawText(l.descriptionRect.translated(at), Qt::AlignLeft | Qt::AlignVCenter, l.description);
    }
    if (!l.linkGlyph.isEmpty())
        media_paint::glyph(p, l.linkGlyph.translated(at), 0xe102, 14, onDark ? QColor(255, 255, 255, 179) : QColor(0x64, 0x74, 0x8B));
    p.restore();
}

// Returns a reference to the stored function, so assigning to it replaces what happens on a click.
// The poster looks it up at the moment of the click, so cards that already exist follow the change
// too.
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
            // Stays hidden because it only loads the picture; paintEvent grabs its contents and
            // draws them under the play badge and the length.
            image_->hide();
            image_->setFit(ImageFit::Cover);
            image_->setBox(width(), height());
            image_->setCacheWidth(520);
            image_->setWithAuth(false);
            // Connected before the address is set, so that a state change raised while setUrl runs
            // still causes a repaint.
            connect(image_, &NetImage::stateChanged, this, [this] { update(); });
            image_->setUrl(media.thumbnailUrl);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QImage thumb;
        // Until the picture is shown, or when there is no thumbnail address and `image_` is null,
        // `thumb` stays null and the placeholder is drawn.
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
        // Dragging off the widget before letting go cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

LinkMediaCard::LinkMediaCard(LinkPreview preview, bool onDark, AudioBuilder audioBuilder, QWidget *parent)
    : QWidget(parent), preview_(std::move(preview)), onDark_(onDark),
      form_(preview_.media ? linkMediaForm(*preview_.media) : LinkMediaForm::Poster) {
    // Each branch below has to create `box` and give it an object name, because the style sheet at
    // the end selects the box by that name.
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
        // Both the builder and the widget it returns may be missing; the box then stays without a
        // player. The title goes to the builder, as this form has no text block of its own.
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
        // Captured by value, so the click does not depend on `media`, which is local to this
        // constructor. The choice of address is the same as in layoutLinkMedia.
        const QString target = !media.openUrl.isEmpty() ? media.openUrl : preview_.url;
        box = new Clickable([target] { openExternal()(target); }, this);
        box->setObjectName(QStringLiteral("link-media-poster"));
        box->setFixedWidth(qRound(linkPosterWidth(media)));
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 8);
        auto *picture = new LinkPosterPicture(media, box);
        // Lets clicks on the picture through to the Clickable around it; textBlock does the same
        // for the text.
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
    // Without this attribute a custom QWidget subclass may not paint the background its style
    // sheet sets.
    box->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border and the background off the child widgets, which
    // would otherwise inherit the rule.
    box->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(box->objectName(), boxStyle));
    outer->addWidget(box);
}

QWidget *LinkMediaCard::textBlock(QWidget *parent) const {
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(10, 6, 10, 0);
    col->setSpacing(2);
    auto *source = new ElidedLabel(linkMediaSource(preview_), w);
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
        // Word wrap sets no limit on the number of lines, so the height does: two lines and 2 px
        // to spare, 36 for a line height of 17.
        title->setMaximumHeight(QFontMetrics(title->font()).height() * 2 + 2);
        title->setStyleSheet(onDark_ ? QStringLiteral("color: white;") : QStringLiteral("color: #0F172A;"));
        col->addWidget(title);
    }
    if (!preview_.description.isEmpty()) {
        // Elided to the room the line has, which the link glyph narrows on a poster.
        auto *d = new ElidedLabel(preview_.description.simplified(), w);
        d->setObjectName(QStringLiteral("link-media-description"));
        d->setFont(media_paint::font(11.5));
        d->setStyleSheet(onDark_ ? QStringLiteral("color: rgba(255,255,255,179);") : QStringLiteral("color: #475569;"));
        col->addWidget(d);
    }
    return w;
}

} // namespace zelto
