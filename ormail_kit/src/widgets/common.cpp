/*
 * Builds and paints the small shared pieces of the mail screens: icons, round buttons, avatars,
 * empty and error views, banners, chips, count badges and a row that scrolls sideways. Content is
 * passed to the constructors, while theme colours and translated texts are looked up through the
 * widget itself, either during painting or in a queued call that runs after the constructor has
 * returned and the caller could give the view a parent. Photos load in detached coroutines that
 * hold a QPointer to their widget; until one arrives, or if it fails, the initials or department
 * glyph stay. The avatar and badge painters are free functions taking everything as arguments, so
 * they can also draw where there is no such widget.
 */
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"

#include "framework/clock.h"
#include "framework/image_cache.h"
#include "framework/task.h"

#include "platform/api_transport.h"

#include <QFile>
#include <QUrl>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace ormail_kit {

namespace {

// Opaque ARGB values that do not come from the theme tokens, so the warning strips keep the same
// background and ink in light and dark mode.
constexpr QRgb kBannerBackground = 0xFFFFF7ED;
constexpr QRgb kBannerInk = 0xFF9A3412;
constexpr QRgb kBannerBorder = 0xFFFED7AA;

QFont fontOf(const QWidget *w, double px, int weight) { return kitFont(w->font(), px, weight); }

// A contact photo from the web: no token goes with it.
QCoro::Task<QByteArray> fetchWebImage(QString url) {
    // The client is a local of the coroutine and so lives in its frame until the awaited reply is
    // in.
    platform::HttpClient client;
    platform::HttpRequest req;
    req.url = QUrl(url);
    const platform::HttpResponse resp = co_await client.send(std::move(req));
    // A status outside 200 to 299, such as 404, gives an empty array and not an exception.
    if (resp.status < 200 || resp.status >= 300) co_return QByteArray();
    co_return resp.body;
}

QString labelStyle(const QColor &c, double px, int weight) {
    // The transparent background lets the strip or view under the label show through.
    return QStringLiteral("color: %1; font-size: %2; font-weight: %3; background: transparent;")
        .arg(cssColor(c), cssFontPx(px))
        .arg(weight);
}

// A strip of the warning colours with an icon and a wrapping text.
void buildStrip(QWidget *strip, const char *icon, const QString &text, int vertical) {
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(14, vertical, 14, vertical);
    layout->setSpacing(8);
    layout->addWidget(new QIcon(QString::fromLatin1(icon), 16, QColor::fromRgba(kBannerInk)), 0, Qt::AlignTop);
    // The banners create the strip with an empty text and fill this label later through
    // findChild<QLabel *>(), which relies on it being the one QLabel in the strip.
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(labelStyle(QColor::fromRgba(kBannerInk), 12.5, 400));
    // The stretch of 1 gives the label all the width beside the icon, which the wrapping needs.
    layout->addWidget(label, 1);
}

} // namespace

// ---- QIcon

QIcon::QIcon(QString name, int size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), name_(std::move(name)), size_(size), color_(color) {
    // Inside this namespace QIcon is this widget and hides Qt's own class of that name; Qt's has
    // to be written ::QIcon.
    setFixedSize(size_, size_);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Without a colour of its own the icon asks the tokens on each call, so a repaint is enough to
// pick up a changed theme.
QColor QIcon::color() const { return color_ ? *color_ : QTokens::of(this).muted; }

void QIcon::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void QIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Passing the device pixel ratio lets the image be made for the screen's real resolution while
    // it is placed in logical pixels.
    p.drawImage(QPointF(0, 0), iconImage(name_, size_, color(), devicePixelRatioF()));
}

// ---- QIconButton

QIconButton::QIconButton(QString icon, std::function<void()> onTap, QString tooltip, int iconSize, int size,
                         std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedSize(size, size);
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    // An empty onTap makes the button inert: no hand cursor here, no hover disc in paintEvent()
    // and no reaction to a release.
    if (onTap_) setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QIcon(std::move(icon), iconSize, color), 0, Qt::AlignCenter);
}

void QIconButton::mouseReleaseEvent(QMouseEvent *e) {
    // The tap fires on release, and a pointer dragged off the button before letting go cancels it.
    if (onTap_ && rect().contains(e->position().toPoint())) onTap_();
}

void QIconButton::enterEvent(QEnterEvent *) {
    hover_ = true;
    update();
}

void QIconButton::leaveEvent(QEvent *) {
    hover_ = false;
    update();
}

void QIconButton::paintEvent(QPaintEvent *) {
    if (!hover_ || !onTap_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = QTokens::of(this).ink;
    // Eight percent of the ink colour gives a faint disc that suits a light or a dark theme.
    ink.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(rect());
}

QFont kitFont(QFont base, double px, int weight) {
    // Qt does not accept a pixel size of zero or less, hence the floor of 1. Halves round up, so
    // 12.5 becomes 13 pixels and 0.3 becomes 1.
    base.setPixelSize(std::max(1, int(std::lround(px))));
    base.setWeight(QFont::Weight(weight));
    return base;
}

// Qt tooltips render text that looks like markup as rich text. Such text is escaped first, so a
// name like "<b>x</b>" appears as typed; other text passes unchanged. WhiteSpaceNormal lets the
// converted text wrap.
QString plainTip(const QString &text) { return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text; }

// ---- QBusyRing

QBusyRing::QBusyRing(std::optional<QColor> colour, int size, QWidget *parent)
    : QWidget(parent), colour_(colour), tick_(std::make_unique<framework::Timer>()) {
    setFixedSize(size, size);
    tick_->setCallback([this] {
        // Steps of 30 degrees make a full turn in 12 ticks; at 80 ms a tick that is 960 ms. The
        // modulo keeps the angle from growing without end.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void QBusyRing::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The repeating timer is tied to visibility: it starts here and stops in hideEvent(), so a
    // hidden ring causes no wakeups or repaints.
    tick_->start(framework::Duration(80), true);
}

void QBusyRing::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    tick_->stop();
}

void QBusyRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_ ? *colour_ : QTokens::of(this).accent, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // drawArc() counts in sixteenths of a degree, counter-clockwise, so the negated start angle
    // turns the ring clockwise. The span of 270 degrees leaves a quarter open. The inset of 1.5
    // exceeds half the pen width (1.2), which keeps the stroke inside the widget.
    p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
}

// ---- QAvatar

QAvatar::QAvatar(QString name, QString email, int size, std::optional<QColor> background,
                 std::optional<QColor> foreground, bool photo, QWidget *parent)
    : QWidget(parent), name_(std::move(name)), key_(email.trimmed().toLower()), size_(size), background_(background),
      foreground_(foreground) {
    setFixedSize(size_, size_);
    // The account state may not be there yet, so each use of it checks for that first.
    const auto &me = AppState::I().me();
    const AvatarLook look = avatarLook(name_, key_);
    colour_ = look.colour;
    department_ = look.department;
    // A department is drawn with a building glyph and asks for no photo, and without an address
    // there is nothing to look a photo up by.
    if (photo && !key_.isEmpty() && !department_) {
        const bool own = me && me->activeAccount.toLower() == key_ && me->hasAvatar;
        // The user's own active account has its own path, which needs no address; other people are
        // looked up by email. The path must be set before fetchPhoto() is called, because that
        // reads it to choose its query.
        photoPath_ = own ? QStringLiteral("avatar") : QStringLiteral("avatar/by-email");
        framework::detach(fetchPhoto(), QStringLiteral("mail avatar"));
    }
}

QCoro::Task<void> QAvatar::fetchPhoto() {
    // The avatar can be deleted while the load is awaited. After the co_await, members may be
    // touched only once this pointer has been checked.
    QPointer<QAvatar> self(this);
    const Json query = photoPath_ == QLatin1String("avatar") ? Json::object() : Json{{"email", key_.toStdString()}};
    // The width is in physical pixels: an avatar of 40 at a ratio of 1.5 asks for 60.
    const int width = int(std::lround(size_ * devicePixelRatioF()));
    QImage image;
    try {
        image = co_await AuthImage::load(photoPath_, query, width);
    } catch (const std::exception &) {
        co_return;  // the initials stay
    }
    // A null image counts as no photo and leaves the drawn initials in place.
    if (!self || image.isNull()) co_return;
    photo_ = std::move(image);
    update();
}

void QAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The initials scale with the disc: at size 40 the font is 15.6, rounded to 16 pixels.
    paintAvatar(p, QRectF(0, 0, size_, size_), name_, AvatarLook{colour_, department_}, QTokens::of(this),
                fontOf(this, size_ * 0.39, 600), background_, foreground_, photo_, devicePixelRatioF());
}

AvatarLook avatarLook(const QString &name, const QString &email) {
    // The address is trimmed and lowered before the lookup, so the keys of accountIdentities must
    // be in lower case to be found.
    const QString key = email.trimmed().toLower();
    const auto &me = AppState::I().me();
    Json identity;
    if (me && !key.isEmpty())
        if (const auto it = me->accountIdentities.find(key); it != me->accountIdentities.end()) identity = it->second;
    // When there is no account state or no entry for the address, identity is still a null value
    // and the look rests on the address, or on the name if the address is empty. Passing the same
    // key for a person therefore keeps their colour the same across views.
    return AvatarLook{mailIdentityColor(key.isEmpty() ? name : key, _s(member(identity, "color"))),
                      _s(member(identity, "kind")) == QLatin1String("department")};
}

void paintAvatar(QPainter &p, const QRectF &disc, const QString &name, const AvatarLook &look, const QTokens &t,
                 const QFont &font, std::optional<QColor> background, std::optional<QColor> foreground,
                 const QImage &photo, qreal dpr) {
    // The clip and render hints set below would otherwise leak into whatever the caller paints
    // next with this painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(disc);
    // Everything after this is cut to the circle, including the rectangular fill and the
    // overhanging parts of a photo.
    p.setClipPath(circle);
    QColor fill = look.colour;
    // The default fill is a faint tint of the look's colour, stronger in the dark theme. A
    // background given by the caller is used as it is, without this transparency.
    fill.setAlphaF(t.dark ? 0.28 : 0.12);
    p.fillRect(disc, background ? *background : fill);
    const double size = disc.width();
    if (look.department) {
        // The glyph takes 55 percent of the disc and is centred: on a disc of 40 it is 22 pixels
        // with a margin of 9 on each side.
        const int icon = int(std::lround(size * 0.55));
        const QImage building = tintedSvg(businessIconSvg(), icon, look.colour, dpr);
        p.drawImage(QPointF(disc.x() + (size - icon) / 2.0, disc.y() + (size - icon) / 2.0), building);
    } else {
        const QColor c = look.colour;
        // On a dark theme the ink is halfway between the colour and white, for contrast: a channel
        // of 100 becomes (100 + 255) / 2 = 177. A foreground from the caller wins over both cases.
        const QColor ink = foreground ? *foreground
                           : t.dark   ? QColor((c.red() + 255) / 2, (c.green() + 255) / 2, (c.blue() + 255) / 2)
                                      : c;
        p.setPen(ink);
        p.setFont(font);
        p.drawText(disc, Qt::AlignCenter, initialsOf(name));
    }
    // The photo goes on last and covers the initials or glyph already drawn; with a null photo
    // those remain.
    if (!photo.isNull()) {
        // Scaled to cover the disc.
        const QSizeF s = QSizeF(photo.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
        // The negative offsets centre the overhang. A photo of 200 by 100 on a disc of 40 scales
        // to 80 by 40 and starts 20 pixels left of the disc; the clip cuts both sides.
        p.drawImage(QRectF(disc.x() + (size - s.width()) / 2, disc.y() + (disc.height() - s.height()) / 2, s.width(),
                           s.height()),
                    photo);
    }
    p.restore();
}

// ---- QEmpty and QError

QEmpty::QEmpty(QString icon, QString title, QString subtitle, QWidget *action, QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column grows to fill the viewport, which lets the two stretches centre its content
    // vertically. When the content is taller than the view, the area scrolls.
    scroll->setWidgetResizable(true);
    // The view shows what lies under it: neither the area, its viewport nor the column paints.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *glyph = new QIcon(std::move(icon), 42);
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto *head = new QLabel(title);
    // QError finds the title by this name to set its text later, so the name must match there. The
    // title label is created even for an empty title, unlike the subtitle.
    head->setObjectName(QStringLiteral("ormail-empty-title"));
    head->setAlignment(Qt::AlignCenter);
    head->setWordWrap(true);
    layout->addWidget(head);
    QLabel *sub = nullptr;
    if (!subtitle.isEmpty()) {
        layout->addSpacing(6);
        sub = new QLabel(subtitle);
        sub->setObjectName(QStringLiteral("ormail-empty-subtitle"));
        sub->setAlignment(Qt::AlignCenter);
        sub->setWordWrap(true);
        layout->addWidget(sub);
    }
    if (action) {
        layout->addSpacing(18);
        // Adding the action to the layout hands it to this view, which then deletes it with its
        // other children.
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    scroll->setWidget(column);
    column->setAutoFillBackground(false);  // setWidget turns it on
    outer->addWidget(scroll);
    // Colours need the environment, known once the view has a parent.
    const auto paint = [this, glyph, head, sub] {
        const QTokens &t = QTokens::of(this);
        glyph->setColor(t.lineStrong);
        head->setStyleSheet(labelStyle(t.muted, 15, 500));
        if (sub) sub->setStyleSheet(labelStyle(t.muted, 13, 400));
    };
    // Queued with this view as context: the call runs from the event loop, and is dropped if the
    // view is destroyed first. The captured labels are children of the view, so they are still
    // there when it runs.
    QMetaObject::invokeMethod(this, paint, Qt::QueuedConnection);
}

QString QError::iconFor(std::exception_ptr failure) {
    try {
        // Rethrowing is the way to learn the type held by an exception_ptr. A null pointer skips
        // this and ends at the general alert icon.
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        // An ApiError with another status falls out of the handler to the alert icon below, as do
        // exceptions of other types.
        if (e.status == 0) return QStringLiteral("globe");
    } catch (...) {
    }
    return QStringLiteral("alert");
}

QError::QError(std::exception_ptr failure, std::function<void()> onRetry, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *retry = new QPushButton;
    retry->setObjectName(QStringLiteral("ormail-retry"));
    retry->setProperty("ormailRole", QStringLiteral("outlined"));
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        // The button is shown even without a callback; a click then does nothing.
        if (onRetry) onRetry();
    });
    // The title stays empty until the queued call below fills it. An empty subtitle makes QEmpty
    // leave that label out.
    auto *empty = new QEmpty(iconFor(failure), QString(), QString(), retry);
    layout->addWidget(empty);
    // The texts need the kit's language, known once the view has a parent.
    QMetaObject::invokeMethod(
        this,
        [this, empty, retry, failure] {
            const L l = L::of(this);
            // The lambda's copy of the exception_ptr keeps the exception alive until this runs.
            empty->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->setText(errText(l, failure));
            retry->setText(l.t("app_retry"));
        },
        Qt::QueuedConnection);
}

// ---- banners

OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ormail-offline"));
    buildStrip(this, "globe", QString(), 8);
    QMetaObject::invokeMethod(
        this, [this] { findChild<QLabel *>()->setText(L::of(this).t("app_offline_banner")); }, Qt::QueuedConnection);
}

void OfflineBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBannerBackground));
    // The bottom pixel row is painted over the fill as a separator, so it must come second.
    p.fillRect(QRect(0, height() - 1, width(), 1), QTokens::of(this).line);
}

ReadOnlyBanner::ReadOnlyBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ormail-readonly"));
    buildStrip(this, "lock", QString(), 10);
    QMetaObject::invokeMethod(
        this, [this] { findChild<QLabel *>()->setText(L::of(this).t("app_readonly_hint")); }, Qt::QueuedConnection);
}

void ReadOnlyBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBannerBackground));
    // Unlike the offline strip, this one ends in the fixed warning border and not in the theme's
    // line colour.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kBannerBorder));
}

// ---- QChip and QCount

QChip::QChip(QString label, QString icon, std::function<void()> onTap, bool selected, bool ai, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), icon_(std::move(icon)), onTap_(std::move(onTap)), selected_(selected),
      ai_(ai) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

QSize QChip::sizeHint() const {
    // This must be the font that paintEvent() draws with, or the label would not fit the measured
    // width.
    const QFontMetrics fm(fontOf(this, 13.5, 500));
    const int icon = icon_.isEmpty() ? 0 : 16 + 7;
    // Padding of 14 on both sides, plus 23 for an icon and its gap: a label 50 pixels wide with an
    // icon gives 14 + 23 + 50 + 14 = 101. paintEvent() repeats these numbers, so change them
    // together.
    return QSize(14 + icon + fm.horizontalAdvance(label_) + 14, 40);
}

QColor QChip::foreground() const {
    const QTokens &t = QTokens::of(this);
    // The ai colour takes precedence over the selected one; selection still shows in the fill.
    return ai_ ? t.ai : selected_ ? t.accentInk : t.muted;
}

void QChip::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel outline on whole pixels, so it is neither blurred
    // nor cut at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(selected_ ? QPen(Qt::transparent) : QPen(t.lineStrong, 1));
    p.setBrush(selected_ ? t.accentWeak : t.card);
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor fg = foreground();
    qreal x = 14;
    if (!icon_.isEmpty()) {
        p.drawImage(QPointF(x, (height() - 16) / 2.0), iconImage(icon_, 16, fg, devicePixelRatioF()));
        x += 16 + 7;
    }
    p.setPen(fg);
    p.setFont(fontOf(this, 13.5, 500));
    p.drawText(QRectF(x, 0, width() - x - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

void QChip::mouseReleaseEvent(QMouseEvent *e) {
    if (onTap_ && rect().contains(e->position().toPoint())) onTap_();
}

QCount::QCount(qint64 count, bool accented, QWidget *parent)
    : QWidget(parent), text_(QString::number(count)), accented_(accented) {
    // The size is fixed once from text_, which the initialiser list has already set. Called from a
    // constructor, sizeHint() is the version of this class even for a subclass.
    setFixedSize(sizeHint());
}

QSize QCount::sizeHint() const { return countBadgeSize(fontOf(this, 11, 700), text_); }

void QCount::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCountBadge(p, QRectF(rect()), text_, accented_, QTokens::of(this), fontOf(this, 11, 700));
}

QSize countBadgeSize(const QFont &font, const QString &text) {
    const QFontMetrics fm(font);
    // The floor of 20 keeps short numbers from making a badge narrower than it is high: text 7
    // wide would give 19 and becomes 20, while text 15 wide gives 27.
    return QSize(std::max(20, fm.horizontalAdvance(text) + 12), 18);
}

void paintCountBadge(QPainter &p, const QRectF &r, const QString &text, bool accented, const QTokens &t,
                     const QFont &font) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accented ? t.accentWeak : t.lineStrong);
    // The radius is half of the 18 pixel height from countBadgeSize(); change both together to
    // keep the round ends.
    p.drawRoundedRect(r, 9, 9);
    p.setPen(accented ? t.accentInk : t.muted);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

// ---- captions and buttons

QSectionTitle::QSectionTitle(QString text, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 8);
    auto *label = new QLabel(text.toUpper());
    label->setObjectName(QStringLiteral("ormail-section-title"));
    layout->addWidget(label);
    QMetaObject::invokeMethod(
        this,
        [this, label] {
            // The font with its spacing is set on the label directly, and the style sheet carries
            // only colours so that it does not override it.
            QFont f = fontOf(this, 12, 600);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
            label->setFont(f);
            label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(QTokens::of(this).muted)));
        },
        Qt::QueuedConnection);
}

MailComposeButton::MailComposeButton(std::function<void()> onPressed, QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("ormail-compose"));
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
    QMetaObject::invokeMethod(
        this,
        [this, button] {
            const QTokens &t = QTokens::of(this);
            button->setText(L::of(this).t("compose"));
            // The leading :: picks Qt's icon class, which QPushButton takes, over the widget of
            // the same name in this namespace. The pixmap has its colour baked in, so it is made
            // here, where the tokens are known.
            button->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("edit"), 16, t.accentInk, devicePixelRatioF()))));
            button->setIconSize(QSize(16, 16));
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                                 " border-radius: 8px; min-height: 36px; padding: 0 12px;"
                                                 " font-size: 13px; font-weight: 600; }")
                                      .arg(cssColor(t.accentInk), cssColor(t.accentWeak), cssColor(t.line)));
        },
        Qt::QueuedConnection);
}

// ---- QContactPhoto

std::optional<QByteArray> QContactPhoto::decodeDataUrl(const QString &url) {
    // Only the base64 form of a data URL is handled; one without this marker, such as a
    // percent-encoded one, gives nullopt.
    const qsizetype at = url.indexOf(QStringLiteral(";base64,"));
    if (at < 0) return std::nullopt;
    // The marker is 8 characters long: in "data:image/png;base64,AAAA" it is found at 14 and the
    // payload starts at 22. Decoding is strict, so a stray character gives nullopt and not a
    // half-decoded image.
    const auto decoded = QByteArray::fromBase64Encoding(url.mid(at + 8).trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QContactPhoto::QContactPhoto(QString email, QString name, QString photo, int size, QWidget *parent)
    : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Contacts without a mail address, or with a "tel:" one, give the avatar an empty address, so
    // it starts no photo lookup.
    const bool phone = email.isEmpty() || email.startsWith(QLatin1String("tel:"));
    fallback_ = new QAvatar(name.isEmpty() ? email : name, phone ? QString() : email, size, {}, {}, true);
    layout->addWidget(fallback_);
    const QString p = photo.trimmed();
    if (p.startsWith(QLatin1String("data:"))) {
        // Inline photos are decoded right here, so they can be painted from the first frame. If
        // decoding fails, image_ stays null and the avatar shows.
        if (const auto bytes = decodeDataUrl(p)) image_ = AuthImage::decode(*bytes, int(std::lround(size * devicePixelRatioF())));
    } else if (const QUrl web(p); p.startsWith(QLatin1String("http")) &&
                                 (web.scheme() == QLatin1String("https") || web.scheme() == QLatin1String("http"))) {
        framework::detach(fetch(p), QStringLiteral("contact photo"));
    }
    // For a photo from the web the avatar stands in until fetch() hides it; if the fetch fails, it
    // simply stays.
    fallback_->setVisible(image_.isNull());
}

QCoro::Task<void> QContactPhoto::fetch(QString url) {
    // As in QAvatar::fetchPhoto(), the widget may be gone by the time the awaited file is ready.
    QPointer<QContactPhoto> self(this);
    QImage image;
    try {
        // The URL is captured by value, so the function does not depend on this coroutine's frame
        // whenever the cache runs it.
        framework::ImageCache::Fetch fetch = [url] { return fetchWebImage(url); };
        // The prefix keeps these entries apart from others that the shared cache may hold for the
        // same URL.
        auto obtaining = framework::ImageCache::I().obtain(QStringLiteral("ormail-contact|") + url, std::move(fetch));
        const QString file = co_await std::move(obtaining);
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) image = AuthImage::decode(f.readAll(), 0);
    } catch (const std::exception &) {
        co_return;
    }
    // A file that could not be opened or decoded also ends here, with the avatar still visible.
    if (!self || image.isNull()) co_return;
    image_ = std::move(image);
    // The avatar is a child and so paints on top of this widget; left visible, it would cover the
    // photo.
    fallback_->hide();
    update();
}

void QContactPhoto::paintEvent(QPaintEvent *) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size_, size_));
    p.setClipPath(circle);
    const QSizeF s = QSizeF(image_.size()).scaled(QSizeF(size_, size_), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((size_ - s.width()) / 2, (size_ - s.height()) / 2, s.width(), s.height()), image_);
}

// ---- HorizontalRow

HorizontalRow::HorizontalRow(QWidget *content, QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport when there is room but not squeezed below its
    // minimum size, and that surplus is what can be scrolled.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
}

void HorizontalRow::wheelEvent(QWheelEvent *e) {
    QScrollBar *bar = horizontalScrollBar();
    const QPoint turn = e->angleDelta();
    // A real sideways turn is preferred; otherwise a vertical wheel is used to move the row
    // sideways.
    const int by = turn.x() != 0 ? turn.x() : turn.y();
    if (bar->maximum() <= bar->minimum() || by == 0) {
        e->ignore();  // nothing to move here: the page around it scrolls
        return;
    }
    bar->setValue(bar->value() - by / 2);  // a notch of the wheel moves 60 pixels
    // The event is taken even when the row is already at its end, so a row that can scroll does
    // not pass the turn on to the page around it.
    e->accept();
}

} // namespace ormail_kit
