/*
 * Draws one story small, choosing its source once, at construction. A text story is laid out
 * afresh on each paint; the others paint the picture pictureOf found, cropped to fill the widget.
 * If it found none, a child avatar lies over a plain fill and is rebuilt whenever the size
 * changes.
 */
#include "zelto/screens/stories/story_thumb.h"

#include "zelto/api/story_media_cache.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/net_image.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

namespace zelto {

// Cuts only at cluster boundaries, so an emoji made of several code units is never split. A
// shorter text comes back whole, and a count of 0 gives an empty one.
QString storyGraphemes(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// Tries the sources in order. A local photo is final, even if it decodes to a null image, while
// inline bytes that don't decode fall through to the cached file.
QImage StoryThumb::pictureOf(const StoryItem &story) {
    if (story.kind() == u"text") return {};
    if (story.kind() == u"image" && story.hasLocal()) return NetImage::decodeFile(story.localPath, kDecodeWidth);
    if (const auto &thumb = story.thumbBytes(); thumb && !thumb->isEmpty()) {
        QImage image = NetImage::decodeBytes(*thumb, std::nullopt);
        if (!image.isNull()) return image;
    }
    // A video's media file is no still picture, so its poster is looked up instead.
    const QString kind = story.kind() == u"video" ? QStringLiteral("poster") : QStringLiteral("media");
    if (const auto file = StoryMediaCache::cached(story.id(), kind)) return NetImage::decodeFile(*file, kDecodeWidth);
    return {};
}

// story must not be null, as it is read at once.
StoryThumb::StoryThumb(StoryItemPtr story, QString name, QString avatarUrl, qint64 userId, QWidget *parent)
    : QWidget(parent), story_(std::move(story)), name_(std::move(name)), avatarUrl_(std::move(avatarUrl)), userId_(userId) {
    setObjectName(QStringLiteral("story-thumb"));
    if (story_->kind() != u"text") {
        picture_ = pictureOf(*story_);
        if (picture_.isNull()) {
            // A provisional size, 40 if the parent has no width yet; resizeEvent replaces the
            // avatar with one that fits.
            const double width = parent && parent->width() > 0 ? parent->width() : 40;
            fallback_ = new Avatar({.url = avatarUrl_, .name = name_, .size = AvatarSize::md, .dimension = width, .userId = userId_}, this);
        }
    }
}

void StoryThumb::resizeEvent(QResizeEvent *) {
    if (!fallback_) return;
    const int side = std::min(width(), height());
    if (side <= 0) return;
    delete fallback_;
    // The avatar takes its size at construction, hence a new one for each resize. Its side is the
    // shorter edge: a 60 x 40 widget gets 40.
    fallback_ = new Avatar({.url = avatarUrl_, .name = name_, .size = AvatarSize::md, .dimension = double(side), .userId = userId_}, this);
    fallback_->move((width() - fallback_->width()) / 2, (height() - fallback_->height()) / 2);
    // A child made after its parent became visible stays hidden until shown.
    fallback_->show();
}

void StoryThumb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (story_->kind() == u"text") {
        p.fillRect(area, storyGradient(story_->bg()).over(area));
        const StoryTextStyle style = storyTextStyle(story_->font(), 8);
        QTextLayout layout(storyGraphemes(story_->text(), 14), style.font);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const QRectF inner = area.adjusted(3, 3, -3, -3);
        const double lineStep = QFontMetricsF(style.font).height() * style.lineHeight;
        layout.beginLayout();
        QList<QTextLine> lines;
        // Two lines at most; whatever of the 14 characters doesn't fit in them is left out.
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(inner.width());
            lines << line;
        }
        layout.endLayout();
        const double total = lineStep * lines.size();
        // Centres the block of lines. In a 40 px square the inner area is 34 high from 3, so two
        // steps of 10 start at 3 + (34 - 20) / 2 = 10.
        double y = inner.top() + (inner.height() - total) / 2;
        p.setPen(style.color);
        p.save();
        p.setClipRect(inner);
        for (QTextLine &line : lines) {
            line.draw(&p, QPointF(inner.left(), y + (lineStep - line.height()) / 2));
            y += lineStep;
        }
        p.restore();
        return;
    }
    if (picture_.isNull()) {
        p.fillRect(area, QColor::fromRgba(kFallback));
        return;
    }
    // Cover: scale to fill, centre, crop the overflow.
    const QSizeF size = QSizeF(picture_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    // A 100 x 50 picture in a 40 x 40 area is scaled to 80 x 40 and starts at x = 20 - 40 = -20,
    // which loses 20 on either side.
    const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height());
    p.setClipRect(area);
    p.drawImage(target, picture_);
}

} // namespace zelto
