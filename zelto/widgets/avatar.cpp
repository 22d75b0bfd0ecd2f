#include "zelto/widgets/avatar.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/net_image.h"

#include <QLabel>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

QColor presenceColour(const QString &state) {
    if (state == u"online") return QColor(0x22C55E);
    if (state == u"away") return QColor(0xF59E0B);
    if (state == u"busy") return QColor(0xEF4444);
    return QColor(0x94A3B8);
}

QColor ringColour(const QString &ring) {
    static const QHash<QString, QRgb> colours = {{QStringLiteral("ocean"), 0x0EA5E9}, {QStringLiteral("mint"), 0x10B981},
                                                 {QStringLiteral("amber"), 0xF59E0B}, {QStringLiteral("violet"), 0x8B5CF6},
                                                 {QStringLiteral("coral"), 0xF97316}, {QStringLiteral("slate"), 0x64748B}};
    return QColor(colours.value(ring, 0x0D6EFD));
}

} // namespace

AvatarMetrics avatarMetrics(AvatarSize size) {
    switch (size) {
    case AvatarSize::xs: return {20, 9, 8};
    case AvatarSize::sm: return {28, 10, 10};
    case AvatarSize::md: return {36, 12, 12};
    case AvatarSize::lg: return {44, 14, 14};
    case AvatarSize::xl: return {56, 16, 16};
    }
    return {36, 12, 12};
}

PresenceDot::PresenceDot(QString state, int size, QColor border, QWidget *parent)
    : QWidget(parent), state_(std::move(state)), border_(border) {
    setObjectName(QStringLiteral("presence-dot"));
    setFixedSize(size, size);
}

void PresenceDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, std::max(1.0, width() / 6.0)));
    p.setBrush(presenceColour(state_));
    const qreal inset = std::max(1.0, width() / 6.0) / 2;
    p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

AvatarRing::AvatarRing(QString ringId, int diameter, QWidget *child, QWidget *parent)
    : QWidget(parent), ringId_(std::move(ringId)) {
    setObjectName(QStringLiteral("avatar-ring"));
    const int gap = kWidth + 1;
    setFixedSize(diameter + 2 * gap, diameter + 2 * gap);
    child->setParent(this);
    child->move(gap, gap);
}

void AvatarRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ringColour(ringId_), kWidth));
    p.setBrush(Qt::NoBrush);
    const qreal half = kWidth / 2.0;
    p.drawEllipse(QRectF(rect()).adjusted(half, half, -half, -half));
}

Avatar::Avatar(Fields fields, QWidget *parent) : QWidget(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("avatar"));
    build(fields_.ring.value_or(QString()));
}

double Avatar::dim() const {
    return fields_.dimension ? *fields_.dimension : avatarMetrics(fields_.size).diameter;
}

bool Avatar::followsRings() const { return !fields_.ring && fields_.userId && *fields_.userId >= 1; }

void Avatar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!followsRings() || ringSubscription_) return;
    const qint64 user = *fields_.userId;
    ringSubscription_.emplace(AvatarRings::I().rings().listen([this, user](const QHash<qint64, QString> &rings) {
        const QString ring = rings.value(user);
        if (ring != shownRing_) build(ring);
    }));
    const QString ring = AvatarRings::I().rings().value().value(user);
    if (ring != shownRing_ || !content_) build(ring);
}

void Avatar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    ringSubscription_.reset();
}

void Avatar::build(const QString &ring) {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    shownRing_ = ring;
    QWidget *picture = plain();
    if (ring.isEmpty()) {
        picture->setParent(this);
        content_ = picture;
    } else {
        content_ = new AvatarRing(ring, int(std::lround(dim())), picture, this);
    }
    content_->move(0, 0);
    content_->show();
    setFixedSize(content_->size());
}

QWidget *Avatar::initialsView(QWidget *parent) const {
    const int d = int(std::lround(dim()));
    const QColor colour = fields_.seed ? Q::colorFor(*fields_.seed) : Q::colorFor(fields_.name);
    const double fontSize = fields_.dimension ? 0.34 * d : avatarMetrics(fields_.size).fontSize;
    auto *label = new QLabel(initials(fields_.name), parent);
    label->setObjectName(QStringLiteral("avatar-initials"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-weight: 600; font-size: %2px;").arg(colour.name()).arg(fontSize));
    label->setFixedSize(d, d);
    return label;
}

QWidget *Avatar::plain() {
    const int d = int(std::lround(dim()));
    auto *holder = new QWidget;
    holder->setFixedSize(d, d);
    auto *circle = new QWidget(holder);
    circle->setFixedSize(d, d);
    circle->setMask(QRegion(0, 0, d, d, QRegion::Ellipse));
    if (!fields_.url.isEmpty()) {
        auto *image = new NetImage(circle);
        image->setBox(d, d);
        image->setFit(ImageFit::Cover);
        auto *placeholder = new QWidget;
        placeholder->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
        image->setPlaceholder(placeholder);
        image->setErrorView(initialsView(nullptr));
        image->setUrl(fields_.url);
    } else {
        initialsView(circle);
    }
    if (fields_.presence) {
        const int dot = fields_.dimension ? std::clamp(int(std::lround(0.26 * d)), 10, 26)
                                          : avatarMetrics(fields_.size).dotSize;
        auto *presence = new PresenceDot(*fields_.presence, dot, Qt::white, holder);
        const int inset = fields_.dimension ? int(std::lround(0.02 * d)) : -1;
        presence->move(d - dot - inset, d - dot - inset);
        presence->raise();
    }
    return holder;
}

} // namespace zelto
