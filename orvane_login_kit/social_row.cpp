#include "orvane_login_kit/social_row.h"

#include "orvane_login_kit/login_texts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace orvane_login_kit {

namespace {

const QString kLucideFamily = QString::fromLatin1(kIconFontFamily);

const QColor kHairline(0x94, 0xA3, 0xB8, 0x59);
const QColor kOrText(0x94, 0xA3, 0xB8);
const QColor kBorder(0xD7, 0xDC, 0xE5);
const QColor kActiveLabel(0x1F, 0x29, 0x37);
const QColor kAnnouncedLabel(0x94, 0xA3, 0xB8);
const QColor kAnnouncedBackground(0xF1, 0xF5, 0xF9);
const QColor kFacebookBlue(0x18, 0x77, 0xF2);
const QColor kBackOfficeMark(0x09, 0x3A, 0x9F);
const QColor kBadgeText(0x64, 0x74, 0x8B);
const QColor kBadgeFill(0xE2, 0xE8, 0xF0);
const QColor kBadgeBorder(0xCB, 0xD5, 0xE1);

constexpr int kChipMinHeight = 58;
constexpr int kChipRadius = 12;
constexpr int kIconBand = 22;
constexpr int kIconGap = 4;
// The badge stands out this far above the chip; the chip keeps the band free.
constexpr int kBadgeOverflow = 7;
constexpr int kBadgeRightInset = 4;

// A font of `px` pixels (fractional sizes kept) and `weight`.
QFont sizedFont(const QFont &base, qreal px, int weight) {
    QFont f(base);
    f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    return f;
}

bool hasIconFont() { return QFontDatabase::families().contains(kLucideFamily); }

// The four-colour "G" in a square of side s at the painter's origin.
struct GPainter {
    static void paint(QPainter &p, qreal s);
};

void GPainter::paint(QPainter &p, qreal s) {
    const qreal w = 0.42 * s / 2;
    const qreal side = 2 * (s / 2 - w / 2);
    const QRectF ring(s / 2 - side / 2, s / 2 - side / 2, side, side);
    // Angles are radians clockwise from the positive x-axis; Qt counts
    // sixteenths of a degree counter-clockwise.
    const auto arc = [&](const QColor &color, qreal start, qreal sweep) {
        p.setPen(QPen(color, w, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, int(std::lround(-start * 180 / std::numbers::pi * 16)),
                  int(std::lround(-sweep * 180 / std::numbers::pi * 16)));
    };
    arc(QColor(0xEA, 0x43, 0x35), -0.35, -1.25);
    arc(QColor(0xFB, 0xBC, 0x05), -1.6, -1.55);
    arc(QColor(0x34, 0xA8, 0x53), 3.12, -1.62);
    arc(QColor(0x42, 0x85, 0xF4), 1.52, -1.2);
    p.setPen(QPen(QColor(0x42, 0x85, 0xF4), w, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(s / 2, s / 2), QPointF(s - w / 2, s / 2));
}

// The provider's icon centred in `band`.
void paintProviderIcon(QPainter &p, OrvaneLoginProvider provider, const QRectF &band, const QColor &labelColor,
               const QFont &base) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (provider) {
    case OrvaneLoginProvider::revave: {
        const QRectF mark(band.center().x() - 16, band.center().y() - 10, 32, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(kBackOfficeMark);
        p.drawRoundedRect(mark, 5, 5);
        p.setPen(Qt::white);
        p.setFont(sizedFont(base, 13, 800));
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("R"));
        break;
    }
    case OrvaneLoginProvider::google:
        p.translate(band.center().x() - 10, band.center().y() - 10);
        GPainter::paint(p, 20);
        break;
    case OrvaneLoginProvider::apple:
    case OrvaneLoginProvider::facebook: {
        const bool apple = provider == OrvaneLoginProvider::apple;
        p.setPen(apple ? labelColor : kFacebookBlue);
        if (hasIconFont()) {
            QFont font(kLucideFamily);
            font.setPixelSize(22);
            font.setStyleStrategy(QFont::NoFontMerging);
            p.setFont(font);
            const char32_t code = apple ? kAppleGlyph : kFacebookGlyph;
            p.drawText(band, Qt::AlignCenter, QString::fromUcs4(&code, 1));
        } else {
            // Without the icon font: the provider's initial.
            p.setFont(sizedFont(base, 18, 800));
            p.drawText(band, Qt::AlignCenter, apple ? QStringLiteral("A") : QStringLiteral("f"));
        }
        break;
    }
    }
    p.restore();
}

// The image turned to grey by luminance, its opacity times 0.55.
void toAnnounced(QImage &image) {
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);  // the image is not premultiplied
            const int grey = int(std::lround(0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()));
            line[x] = qRgba(grey, grey, grey, int(std::lround(c.alpha() * 0.55)));
        }
    }
}

class Chip : public QAbstractButton {
public:
    Chip(OrvaneLoginProvider provider, bool announced, const OrvaneLoginTexts &texts, QWidget *parent)
        : QAbstractButton(parent), provider_(provider), announced_(announced) {
        setObjectName(OrvaneSocialRow::chipName(provider));
        setText(texts.label(provider));
        const QString tip = announced ? texts.soonTitle() : texts.title(provider);
        setToolTip(tip);
        setAccessibleName(tip);
        setProperty("announced", announced);
        if (announced) {
            setProperty("badge", texts.soon());
            badge_ = texts.soon();
            setEnabled(false);
            setFocusPolicy(Qt::NoFocus);
        } else {
            setCursor(Qt::PointingHandCursor);
        }
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(kBadgeOverflow + kChipMinHeight);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {64, kBadgeOverflow + kChipMinHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, kBadgeOverflow + 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(body, kChipRadius, kChipRadius);
        p.fillPath(shape, announced_ ? kAnnouncedBackground : QColor(Qt::white));
        if (!announced_ && (isDown() || underMouse())) {
            // The tap's ink, kept inside the rounded corners.
            p.fillPath(shape, QColor(0, 0, 0, isDown() ? 0x1F : 0x0A));
        }
        QColor border = kBorder;
        if (announced_) border.setAlphaF(0.6);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);

        const QColor labelColor = announced_ ? kAnnouncedLabel : kActiveLabel;
        const QFont labelFont = sizedFont(font(), 11.5, 700);
        const QFontMetricsF metrics(labelFont);
        const qreal labelHeight = std::ceil(11.5 * 1.1);
        const QRectF inner = body.adjusted(4, 9, -4, -7);
        const qreal contentHeight = kIconBand + kIconGap + labelHeight;
        const qreal top = inner.top() + qMax(0.0, (inner.height() - contentHeight) / 2);
        const QRectF band(inner.left(), top, inner.width(), kIconBand);
        if (announced_) {
            const qreal dpr = devicePixelRatioF();
            QImage icon((band.size() * dpr).toSize(), QImage::Format_ARGB32);
            icon.setDevicePixelRatio(dpr);
            icon.fill(Qt::transparent);
            {
                QPainter ip(&icon);
                paintProviderIcon(ip, provider_, QRectF(QPointF(0, 0), band.size()), labelColor, font());
            }
            toAnnounced(icon);
            p.drawImage(band.topLeft(), icon);
        } else {
            paintProviderIcon(p, provider_, band, labelColor, font());
        }
        p.setPen(labelColor);
        p.setFont(labelFont);
        const QRectF labelRect(inner.left(), band.bottom() + kIconGap, inner.width(), labelHeight);
        p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter,
                   metrics.elidedText(text(), Qt::ElideRight, labelRect.width()));

        if (!badge_.isEmpty()) paintBadge(p, body);
    }

private:
    void paintBadge(QPainter &p, const QRectF &body) {
        const QFont badgeFont = sizedFont(font(), 9, 800);
        const QFontMetricsF metrics(badgeFont);
        const QSizeF size(metrics.horizontalAdvance(badge_) + 12, metrics.height() + 2);
        const QRectF pill(body.right() - kBadgeRightInset - size.width(), body.top() - kBadgeOverflow, size.width(),
                          size.height());
        p.setPen(QPen(kBadgeBorder, 1));
        p.setBrush(kBadgeFill);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(kBadgeText);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, badge_);
    }

    OrvaneLoginProvider provider_;
    bool announced_;
    QString badge_;
};

// A line of height 1 across its width.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kHairline); }
};

} // namespace

QString OrvaneSocialRow::chipName(OrvaneLoginProvider provider) {
    return QStringLiteral("orvane-social-chip-") + providerName(provider);
}

OrvaneSocialRow::OrvaneSocialRow(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orvane-social-row"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

void OrvaneSocialRow::setProviders(OrvaneLoginProviders providers) {
    providers_ = std::move(providers);
    rebuild();
}

void OrvaneSocialRow::setCallback(OrvaneLoginProvider provider, std::function<void()> onTap) {
    callbacks_[provider] = std::move(onTap);
    rebuild();
}

void OrvaneSocialRow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) rebuild();
}

void OrvaneSocialRow::rebuild() {
    if (content_) {
        // A chip's own tap may land here: the old chips go on a later turn.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
        content_ = nullptr;
    }
    const OrvaneLoginTexts &texts = OrvaneLoginTexts::of(this);
    struct Planned {
        OrvaneLoginProvider provider;
        bool announced;
    };
    std::vector<Planned> chips;
    for (const OrvaneLoginProvider p : kAllProviders) {
        const OrvaneProviderState state = providers_[p];
        const auto cb = callbacks_.find(p);
        const bool hasCallback = cb != callbacks_.end() && bool(cb->second);
        if (state.enabled && hasCallback)
            chips.push_back({p, false});
        else if (state.soon && p != OrvaneLoginProvider::revave)
            chips.push_back({p, true});
    }
    updateGeometry();
    if (chips.empty()) return;  // nothing at all, not even the separator

    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12 - kBadgeOverflow);

    auto *separator = new QWidget(content_);
    separator->setObjectName(QStringLiteral("orvane-social-separator"));
    auto *line = new QHBoxLayout(separator);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *orLabel = new QLabel(texts.orText(), separator);
    orLabel->setObjectName(QStringLiteral("orvane-social-or"));
    orLabel->setFont(sizedFont(font(), 12, 400));
    QPalette palette = orLabel->palette();
    palette.setColor(QPalette::WindowText, kOrText);
    orLabel->setPalette(palette);
    line->addWidget(new Hairline(separator), 1, Qt::AlignVCenter);
    line->addWidget(orLabel, 0, Qt::AlignVCenter);
    line->addWidget(new Hairline(separator), 1, Qt::AlignVCenter);
    column->addWidget(separator);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Planned &planned : chips) {
        auto *chip = new Chip(planned.provider, planned.announced, texts, content_);
        if (!planned.announced) {
            const OrvaneLoginProvider provider = planned.provider;
            connect(chip, &QAbstractButton::clicked, this, [this, provider] {
                if (busy_) return;
                // A copy: the callback may replace the callbacks or this row.
                const auto fn = callbacks_[provider];
                if (fn) fn();
            });
        }
        row->addWidget(chip, 1);
    }
    column->addLayout(row);
    layout()->addWidget(content_);
    if (isVisible()) content_->show();
}

OrvaneForgotPasswordLink::OrvaneForgotPasswordLink(QWidget *parent)
    : QWidget(parent), button_(new QPushButton(this)) {
    button_->setObjectName(QStringLiteral("orvane-forgot-password"));
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setMinimumHeight(32);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    connect(button_, &QPushButton::clicked, this, [this] {
        const auto fn = onTap_;
        if (fn) fn();
    });
    applyStyle();
}

void OrvaneForgotPasswordLink::setColor(const QColor &color) {
    color_ = color;
    applyStyle();
}

void OrvaneForgotPasswordLink::setAlignment(Qt::Alignment alignment) {
    layout()->setAlignment(button_, alignment);
}

void OrvaneForgotPasswordLink::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) applyStyle();
}

void OrvaneForgotPasswordLink::applyStyle() {
    button_->setText(OrvaneLoginTexts::of(this).forgot());
    button_->setFont(sizedFont(font(), 13, 400));
    button_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                          "padding: 6px 4px; }")
                               .arg(color_.name()));
}

} // namespace orvane_login_kit
