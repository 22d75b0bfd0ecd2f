/*
 * Stacks two children in a fixed square: a centre widget, either a story thumbnail or an avatar,
 * and an overlay that paints the ring and the add badge above it. The setters store new data, then
 * rebuild the centre if what it shows has changed or repaint the overlay, which reads the ring's
 * fields afresh on each paint. shownStory_ records the story the centre was built for, and so
 * decides whether a rebuild is due.
 */
#include "zelto/screens/stories/story_ring.h"

#include "zelto/screens/stories/story_thumb.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/ring_paint.h"

#include <QPainter>

#include <cmath>

namespace zelto {

namespace {
constexpr QRgb kRingAddBlue = 0xFF0A58CA;
constexpr char32_t kRingAddGlyph = 0xe13d;  // plus
} // namespace

// Paints the ring and the add badge over the centre.
class StoryRing::Overlay : public QWidget {
public:
    explicit Overlay(StoryRing *ring) : QWidget(ring), ring_(ring) {
        // The overlay covers the whole view and would otherwise take the clicks meant for the
        // centre or the ring.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double size = ring_->size_;
        if (ring_->author_ && !ring_->author_->stories.isEmpty())
            ring_paint::storyRing(p, QRectF(0, 0, size, size), ring_->seenFlags(), ring_->stroke());
        if (!ring_->showAdd_) return;
        // At size 56 the badge is 21.28 across and spans 36.72 to 58, ending at the view's outer
        // edge.
        const double d = 0.38 * size;
        const QRectF badge(size + 2 - d, size + 2 - d, d, d);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor::fromRgb(kRingAddBlue));
        // A 2 pixel pen is centred on the outline, so the inset of 1 keeps the white rim inside
        // the badge's square.
        p.drawEllipse(badge.adjusted(1, 1, -1, -1));
        p.setPen(Qt::white);
        p.setFont(lucideFont(0.24 * size));
        p.drawText(badge, Qt::AlignCenter, lucideGlyph(kRingAddGlyph));
    }

private:
    StoryRing *ring_;
};

StoryRing::StoryRing(double size, bool showAdd, Person person, QWidget *parent)
    : QWidget(parent), size_(size), showAdd_(showAdd), person_(std::move(person)) {
    setObjectName(QStringLiteral("story-ring"));
    // Rounded up before the 2 is added, so a fractional size isn't cut off: 56.5 gives 59.
    const int side = static_cast<int>(std::ceil(size_)) + 2;
    setFixedSize(side, side);
    setProperty("showAdd", showAdd_);
    // Made before buildCentre(), which raises it.
    overlay_ = new Overlay(this);
    overlay_->setGeometry(rect());
    buildCentre();
}

QList<bool> StoryRing::seenFlags() const {
    QList<bool> flags;
    if (!author_) return flags;
    for (const StoryItemPtr &s : author_->stories) flags << (author_->mine || s->seen);
    return flags;
}

void StoryRing::setAuthor(StoryAuthorPtr author) {
    author_ = std::move(author);
    const StoryItemPtr latest = author_ ? author_->latest() : nullptr;
    if (latest != shownStory_ || !centre_) buildCentre();
    // Repainted even when the centre stays, since seen flags or older stories may have changed.
    overlay_->update();
}

void StoryRing::setShowAdd(bool showAdd) {
    if (showAdd == showAdd_) return;
    showAdd_ = showAdd;
    setProperty("showAdd", showAdd_);
    overlay_->update();
}

void StoryRing::setPerson(Person person) {
    const bool same = person.name == person_.name && person.avatarUrl == person_.avatarUrl && person.userId == person_.userId;
    person_ = std::move(person);
    // While a story is shown the person is only stored; buildCentre() uses it once there is no
    // story left.
    if (!same && !shownStory_) buildCentre();
}

void StoryRing::buildCentre() {
    if (centre_) {
        // Hidden at once because deleteLater() waits for the event loop; until then the old centre
        // would show beside the new one.
        centre_->hide();
        centre_->deleteLater();
        centre_ = nullptr;
    }
    shownStory_ = author_ ? author_->latest() : nullptr;
    // At size 56 the stroke is 3.8 and inner() 44.4, so d is 44 and the offset 6. A tiny size
    // makes inner() negative, hence the floor of 1.
    const int d = std::max(1, static_cast<int>(std::lround(inner())));
    const int at = static_cast<int>(std::lround((size_ - d) / 2));
    if (shownStory_) {
        auto *thumb = new StoryThumb(shownStory_, author_->name, author_->avatarUrl, author_->userId, this);
        thumb->setObjectName(QStringLiteral("story-ring-thumb"));
        thumb->setGeometry(at, at, d, d);
        // Cuts the square thumbnail to a circle, for painting and for mouse hits alike.
        thumb->setMask(QRegion(0, 0, d, d, QRegion::Ellipse));
        centre_ = thumb;
    } else {
        auto *avatar = new Avatar({.url = person_.avatarUrl,
                                   .name = person_.name,
                                   .seed = Json(person_.userId),
                                   .size = AvatarSize::md,
                                   .dimension = double(d),
                                   .userId = person_.userId > 0 ? std::optional<qint64>(person_.userId) : std::nullopt,
                                   .ring = QString()},
                                  this);
        avatar->setObjectName(QStringLiteral("story-ring-avatar"));
        avatar->move(at, at);
        centre_ = avatar;
    }
    // A child added to a parent already on screen stays hidden until shown, and it is stacked on
    // top, so the overlay has to be raised over it again.
    centre_->show();
    overlay_->raise();
}

} // namespace zelto
