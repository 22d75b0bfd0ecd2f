/*
 * Builds the round avatar out of nested widgets and draws the rings around it. An Avatar composes
 * photo or initials and the presence dot in plain(), and build() wraps that picture in an
 * AvatarRing when there is a ring id, replacing the earlier content whole. The ring of a followed
 * user reaches build() through a subscription held from show to hide. AvatarRing takes its time
 * from the shared RingClock; sync() starts and stops it and is called whenever visibility, window
 * state or reduced motion may have changed.
 */
#include "zelto/widgets/avatar.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/ring_paint.h"

#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

AvatarMetrics avatarMetrics(AvatarSize size) {
    switch (size) {
    case AvatarSize::xs: return {20, 9, 8};
    case AvatarSize::sm: return {28, 10, 10};
    case AvatarSize::md: return {36, 12, 12};
    case AvatarSize::lg: return {44, 14, 14};
    case AvatarSize::xl: return {56, 16, 16};
    }
    // Reached by a value outside the enum, which gets the md measures.
    return {36, 12, 12};
}

PresenceDot::PresenceDot(std::optional<QString> presence, int size, QColor outline, QWidget *parent)
    : QWidget(parent), outline_(std::move(outline)) {
    // A missing presence and an empty one are alike: the object name ends in "none" while the
    // painted state is "offline".
    const bool none = !presence || presence->isEmpty();
    setObjectName(QStringLiteral("presence-dot-") + (none ? QStringLiteral("none") : *presence));
    state_ = none ? QStringLiteral("offline") : *presence;
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PresenceDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    ring_paint::presence(p, QRectF(rect()), state_, outline_);
}

// margin_ is computed from style_ after the move, which works because style_ is declared first in
// the class. The ring becomes the Qt parent of `child` and so deletes it. With size 44 and an
// overflow of 6 the widget is 44 + 2 * 6 = 56 across and the child sits at (6, 6).
AvatarRing::AvatarRing(QString style, double size, QWidget *child, QWidget *parent)
    : QWidget(parent), style_(std::move(style)), size_(size), margin_(overflow(style_, size)), child_(child),
      decorated_(decorationSpec(style_).has_value()), stillAtMs_(RingClock::I().elapsedMs()) {
    setObjectName(QStringLiteral("avatar-ring-") + style_);
    const int side = int(std::lround(size_)) + 2 * margin_;
    setFixedSize(side, side);
    child_->setParent(this);
    child_->move(margin_, margin_);
    // A tick repaints the ring and leaves the photo alone: the update region
    // is the box without the photo's circle, the same pixels the photo's
    // own mask covers, so the photo never takes part in a tick's paint.
    const int d = int(std::lround(size_));
    ringRegion_ = QRegion(rect()).subtracted(QRegion(margin_, margin_, d, d, QRegion::Ellipse));
    RingClock::reduceMotion().listen(this, [this](bool) { sync(); });
}

AvatarRing::~AvatarRing() {
    // Gives back the retain() made in sync(); a ring at rest holds none.
    if (animating_) RingClock::I().release();
}

double AvatarRing::stroke(double size) { return ring_paint::stroke(size); }
double AvatarRing::gap(double size) { return ring_paint::gap(size); }
double AvatarRing::decorStroke(double size) { return ring_paint::decorStroke(size); }
double AvatarRing::decorGap(double size) { return ring_paint::decorGap(size); }
int AvatarRing::overflow(const QString &style, double size) { return ring_paint::overflow(style, size); }

void AvatarRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPointF centre = QRectF(margin_, margin_, size_, size_).center();
    // A ring at rest is drawn at its frozen phase, so a repaint for another reason does not make
    // it jump.
    const qint64 elapsed = animating_ ? RingClock::I().elapsedMs() : stillAtMs_;
    if (const auto spec = decorationSpec(style_)) {
        ring_paint::decoration(p, centre, style_, *spec, size_, elapsed, animating_);
        return;
    }
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    ring_paint::colourRing(p, centre, size_, avatarRingColor(style_, dark),
                           animating_ ? std::optional<qint64>(elapsed) : std::nullopt);
}

// Qt already reports the widget as not visible when hideEvent() runs, so hiding stops the ring
// through this same test. Children of a minimised window still count as visible, hence the
// separate look at the window state.
bool AvatarRing::wants() const {
    if (RingClock::reduceMotion().value() || !isVisible()) return false;
    const QWidget *w = window();
    return !(w->windowState() & Qt::WindowMinimized);
}

void AvatarRing::sync() {
    const bool want = wants();
    // Returning when nothing changed keeps retain() and release() in pairs, however many events
    // lead here.
    if (want == animating_) return;
    animating_ = want;
    RingClock &clock = RingClock::I();
    if (want) {
        clock.retain();
        // A decoration under 48 follows pulse: at size 44 it gets pulse, at 56 tick. A colour ring
        // gets tick at both sizes.
        tickConnection_ = decorated_ && size_ < 48 ? connect(&clock, &RingClock::pulse, this, &AvatarRing::paintTick)
                                                   : connect(&clock, &RingClock::tick, this, &AvatarRing::paintTick);
    } else {
        disconnect(tickConnection_);
        clock.release();
        // Later paints show the phase at which the ring stopped.
        stillAtMs_ = clock.elapsedMs();
    }
    repaintRing();
}

void AvatarRing::repaintRing() { update(ringRegion_); }

// Each ring paints its tick at once and on its own: one small region per
// paint keeps the cost of a tick proportional to the rings, where queued
// updates would all merge into one region whose pieces every widget of the
// window is then clipped against.
void AvatarRing::paintTick() { repaint(ringRegion_); }

// Minimising is reported to the window and not to its children, so the ring filters the window's
// events. This has to run again after a change of parent, or the ring would go on listening to the
// window it left. A ring that is its own window hears of it in changeEvent().
void AvatarRing::watchWindow() {
    QWidget *w = window();
    if (w == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    if (w != this) w->installEventFilter(this);
}

void AvatarRing::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchWindow();
    sync();
}

void AvatarRing::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    sync();
}

void AvatarRing::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // paintEvent() picks the light or dark ring colour from the palette, so the colour has to be
    // drawn anew.
    if (event->type() == QEvent::PaletteChange) update();
    if (event->type() == QEvent::WindowStateChange) sync();
}

bool AvatarRing::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        sync();
    }
    return QWidget::event(event);
}

bool AvatarRing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) sync();
    return QWidget::eventFilter(watched, event);
}

StoryAvatarRing::StoryAvatarRing(StoryAuthor author, double size, const std::function<QWidget *(double)> &builder,
                                 QWidget *parent)
    : QWidget(parent), author_(std::move(author)) {
    setObjectName(QStringLiteral("story-ring-%1").arg(author_.userId));
    const int side = int(std::lround(size));
    setFixedSize(side, side);
    // The avatar gets what two line widths and 3 more pixels leave: a size of 60 has a line of
    // 0.05 * 60 + 0.8 = 3.8, so the inner size is 60 - 7.6 - 3 = 49.4.
    const double inner = size - 2 * lineWidth(size) - 3;
    if (QWidget *avatar = builder ? builder(inner) : nullptr) {
        avatar->setParent(this);
        avatar->move((side - avatar->width()) / 2, (side - avatar->height()) / 2);
    }
}

void StoryAvatarRing::paintEvent(QPaintEvent *) {
    QList<bool> seen;
    for (const StoryItemPtr &story : author_.stories) seen << story->seen;
    QPainter p(this);
    ring_paint::storyRing(p, QRectF(rect()), seen, lineWidth(width()));
}

Avatar::Avatar(Fields fields, QWidget *parent) : QWidget(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("avatar"));
    // A followed ring is not looked up yet: such an avatar starts bare, and showEvent() rebuilds
    // it if the user has a ring.
    build(fields_.ring.value_or(QString()));
}

double Avatar::dim() const {
    return fields_.dimension ? *fields_.dimension : avatarMetrics(fields_.size).diameter;
}

// An explicit ring turns following off even when it is the empty string, and ids below 1 are not
// followed.
bool Avatar::followsRings() const { return !fields_.ring && fields_.userId && *fields_.userId >= 1; }

void Avatar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!followsRings() || ringSubscription_) return;
    const qint64 user = *fields_.userId;
    ringSubscription_.emplace(AvatarRings::I().rings().listen([this, user](const QHash<qint64, QString> &rings) {
        const QString ring = rings.value(user);
        if (ring != shownRing_) build(ring);
    }));
    // Rings may have changed while the avatar was hidden and unsubscribed, so the current value is
    // compared as well.
    const QString ring = AvatarRings::I().rings().value().value(user);
    if (ring != shownRing_ || !content_) build(ring);
}

void Avatar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    ringSubscription_.reset();
}

void Avatar::build(const QString &ring) {
    if (content_) {
        // build() can run from inside a ring notification or a show event, so the old content
        // vanishes at once but is deleted later, from the event loop.
        content_->hide();
        content_->deleteLater();
    }
    shownRing_ = ring;
    QWidget *picture = plain(!ring.isEmpty());
    if (ring.isEmpty()) {
        picture->setParent(this);
        content_ = picture;
    } else {
        content_ = new AvatarRing(ring, dim(), picture, this);
    }
    content_->move(0, 0);
    // A child added to a parent that is already visible stays hidden until it is shown. The avatar
    // then takes its content's size, which with a ring includes the overflow on both sides.
    content_->show();
    setFixedSize(content_->size());
}

QWidget *Avatar::initialsView(QWidget *parent, bool round) const {
    const int d = int(std::lround(dim()));
    const QColor colour = fields_.seed ? Q::colorFor(*fields_.seed) : Q::colorFor(fields_.name);
    const double fontSize = fields_.dimension ? 0.34 * d : avatarMetrics(fields_.size).fontSize;
    auto *label = new QLabel(fields_.noInitials ? QString() : initials(fields_.name), parent);
    label->setObjectName(QStringLiteral("avatar-initials"));
    label->setAlignment(Qt::AlignCenter);
    // Round: a style sheet's radius is drawn with antialiasing.
    label->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: 600; font-size: %2px; border-radius: %3px;")
                             .arg(colour.name())
                             .arg(std::max(1L, std::lround(fontSize)))  // a fraction would void the size
                             .arg(round ? d / 2.0 : 0.0));
    label->setFixedSize(d, d);
    return label;
}

QWidget *Avatar::plain(bool inRing) {
    const int d = int(std::lround(dim()));
    auto *holder = new QWidget;
    holder->setFixedSize(d, d);
    auto *circle = new QWidget(holder);
    circle->setFixedSize(d, d);
    if (inRing) circle->setMask(QRegion(0, 0, d, d, QRegion::Ellipse));
    const bool round = !inRing;
    if (!fields_.url.isEmpty()) {
        auto *image = new NetImage(circle);
        image->setBox(d, d);
        image->setFit(ImageFit::Cover);
        image->setRound(round);
        auto *placeholder = new QWidget;
        placeholder->setAttribute(Qt::WA_StyledBackground);
        placeholder->setStyleSheet(QStringLiteral("background: #E2E8F0; border-radius: %1px;").arg(round ? d / 2.0 : 0.0));
        image->setPlaceholder(placeholder);
        image->setErrorView(initialsView(nullptr, round));
        image->setUrl(fields_.url);
    } else {
        initialsView(circle, round);
    }
    if (fields_.presence) {
        // With a dimension the dot is 26% of it, held between 10 and 26. For 60 that is 15.6,
        // rounded to 16, with an inset of 1, so the dot sits at 60 - 16 - 1 = 43; for 30 the 8 is
        // raised to 10. A named size uses an inset of -1, one pixel further out.
        const int dot = fields_.dimension ? std::clamp(int(std::lround(0.26 * d)), 10, 26)
                                          : avatarMetrics(fields_.size).dotSize;
        // The dot belongs to the holder and not to the circle, so the circle's mask does not cut
        // it.
        auto *presence = new PresenceDot(*fields_.presence, dot, Qt::white, holder);
        const int inset = fields_.dimension ? int(std::lround(0.02 * d)) : -1;
        presence->move(d - dot - inset, d - dot - inset);
        presence->raise();
    }
    return holder;
}

// The layout makes the avatar a child of the room. The room itself has no parent, so the caller
// has to give it one or delete it.
QWidget *inRingRoom(Avatar *avatar) {
    const int side = int(std::ceil(avatar->dim())) + 2 * ring_paint::mostOverflow(avatar->dim());
    auto *room = new QWidget;
    room->setFixedSize(side, side);
    auto *centre = new QVBoxLayout(room);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(avatar, 0, Qt::AlignCenter);
    return room;
}

} // namespace zelto
