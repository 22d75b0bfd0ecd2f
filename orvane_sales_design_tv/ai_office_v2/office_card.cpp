// The card of the selection and the feed box over the office canvas, and
// the logo picture of product rooms.

#include "orvane_sales_design_tv/ai_office_v2/office_card.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/clamped_label.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// Builds the selection card and the feed box as children of the office view, and paints product
// logos. buildCard and buildFeed drop the old widget, stop if there is nothing to show, and
// otherwise make a new one and place it before it is shown. placeCard and placeFeed work out the
// scale from the view's present size, so they can also run alone after a resize. A tap on the card
// asks the view to open the panel, and the close button asks it to close the card. V3Logo starts
// its load in the constructor and repaints when the load ends.
const QString kCardFonts = QStringLiteral("'Inter', 'Noto Sans JP', 'Noto Sans CJK JP', sans-serif");

QString cardPx(double v) { return QString::number(std::max(1, int(std::lround(v)))) + QStringLiteral("px"); }

// The card: a tap anywhere on it (but its close button) opens the panel.
class V3CardWidget : public QWidget {
public:
    V3CardWidget(AiOfficeV2View &view, QWidget *parent) : QWidget(parent), view_(&view) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The widget that took the press also gets the release, even with the pointer outside it
        // by then; the rect test makes that no tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && view_) {
            // After the release: the panel may take the pointer.
            QPointer<AiOfficeV2View> v = view_;
            // The queued call holds only a guarded pointer to the view, not the card, which may
            // have been replaced by the time it runs. watchMicros is read at that later moment.
            QMetaObject::invokeMethod(
                v, [v] { if (v) v->_v3Modal(v->state().v3State.watchMicros()); }, Qt::QueuedConnection);
        }
        event->accept();
    }
    // An ignored press would go on to the parent, the office view, and start a drag there.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    QPointer<AiOfficeV2View> view_;
};

// A line that elides itself to its width.
class V3ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the whole text, so each resize elides from it and not from a line that was already
    // shortened.
    void setFull(const QString &text) {
        full_ = text;
        setProperty("full", text);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }
    // A minimum width of 0 lets the layout squeeze the line; QLabel's own minimum would hold it at
    // the width of its text.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    QString full_;
};

} // namespace

QColor v3FeedColour(const QString &text) {
    QString hex = text;
    // Removes the first "#" wherever it stands, so "#3B82F6" and "3B82F6" give the same colour.
    // "#FFF" leaves three digits, fails the pattern and falls back to slate. After the pattern,
    // the hexadecimal conversion cannot fail.
    if (const qsizetype at = hex.indexOf(QLatin1Char('#')); at >= 0)
        hex.remove(at, 1);
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!six.match(hex).hasMatch())
        return QColor(0xFF94A3B8u);
    return QColor(QRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
}

// Japan keeps no daylight saving time, so nine hours on top of UTC are right all year: 16:30 UTC
// shows as "01:30".
QString v3FeedClock(const QDateTime &at) { return at.toUTC().addSecs(9 * 3600).toString(QStringLiteral("HH:mm")); }

std::optional<QString> v3LogoFile(const QString &roomKey) {
    // The core rooms that stand for one of the products.
    static const std::pair<const char *, const char *> kCore[] = {{"mail", "mail"}, {"crm", "crm"}};
    // Stays empty for a room that is neither a "saas:" room nor in kCore, and the pattern below,
    // which needs at least one character, then turns it down. "saas:notes" leads to "notes.png".
    QString product;
    if (roomKey.startsWith(QLatin1String("saas:")))
        product = roomKey.mid(5);
    else
        for (const auto &[room, key] : kCore)
            if (roomKey == QLatin1String(room))
                product = QString::fromLatin1(key);
    // Only plain keys make a file name: a key from the map document never
    // reaches outside the icon folder.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_-]{1,64}$"));
    if (!plain.match(product).hasMatch())
        return std::nullopt;
    return QStringLiteral("/assets/orvane-app-badges/icons/") + product + QStringLiteral(".png");
}

// ---- the logo ----

V3Logo::V3Logo(const QString &url, double size, double radius, OfficeAvatarLook empty, QWidget *parent)
    : QWidget(parent), radius_(radius), empty_(std::move(empty)) {
    const int side = std::max(1, int(std::lround(size)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // The load can outlast the widget, so it gets a guarded pointer.
    framework::detach(load(QPointer<V3Logo>(this), url), QStringLiteral("office logo"));
}

// Static and with parameters by value: the coroutine must own them across its wait, when the
// constructor's arguments are long gone.
QCoro::Task<void> V3Logo::load(QPointer<V3Logo> self, QString url) {
    const QImage image = co_await officeLoadPhoto(url);
    // The widget may have been deleted during the wait, and nothing of it may be touched before
    // this test.
    if (!self)
        co_return;
    if (image.isNull()) {
        self->state_ = QStringLiteral("empty");
        auto *avatar = new OfficeAvatar(self->empty_, self->width(), self);
        avatar->setObjectName(QStringLiteral("office-logo-empty"));
        // A child added to a parent that is already visible stays hidden until it is shown.
        avatar->show();
    } else {
        self->state_ = QStringLiteral("logo");
        self->image_ = image;
    }
    self->update();
}

void V3Logo::paintEvent(QPaintEvent *) {
    // The avatar child has the widget's full width and stands in its place, so not even the white
    // square is painted.
    if (state_ == QLatin1String("empty"))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0, 0, width(), height());
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    p.fillPath(path, Qt::white);
    // While the image is loading, the plain white square is all there is.
    if (image_.isNull())
        return;
    p.setClipPath(path);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A margin of a tenth on each side. In a box of 40 the inner side is 32, so an image of 200 by
    // 100 is drawn at 32 by 16, centred.
    const QRectF inner = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    const QSizeF fit = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(inner.center().x() - fit.width() / 2, inner.center().y() - fit.height() / 2, fit.width(),
                       fit.height()),
                image_);
}

// ---- the card and the feed box, on the overlay ----

void OfficeOverlay::buildCard(double s) {
    if (card_) {
        // Later: the press being handled may be the close button's.
        card_->hide();
        // Takes the card off the view at once, since deleteLater only acts when control is back in
        // the event loop.
        card_->setParent(nullptr);
        card_->deleteLater();
        card_ = nullptr;
    }
    auto &st = view_.state();
    V3State &v = st.v3State;
    if (!v.selActor && !v.selRoom)
        return;
    if (v.selAt > 0) {
        const std::int64_t at = v.selAt;
        // Cleared once read, so that building the card again for the same selection does not
        // measure the tap a second time.
        v.selAt = 0;
        view_._v3Measure(&V3State::cardLat, at, QStringLiteral("tap->card"));
    }
    const OActor *actor = v.selActor.get();
    // An actor goes before a room when both are set. Past the early return one of them exists, so
    // the lines below may dereference room whenever actor is null.
    const ORoom *room = actor ? nullptr : v.selRoom;
    const QString title = actor ? actor->name : view_.texts().roomName(*room, st.sim.get(), bool(st.v3Layer));
    const QString sub = actor ? view_._v3StatusOf(*actor) : st.v3Layer ? st.v3Layer->roomSuffix(*room) : QString();
    const QString accentText = actor && !actor->color.isEmpty() ? actor->color : QStringLiteral("#ffd08a");
    const QColor accent = QColor::fromRgba(aiHex(accentText));

    auto *card = new V3CardWidget(view_, &view_);
    card_ = card;
    card->setObjectName(QStringLiteral("office-card"));
    card->setProperty("accent", accent.name(QColor::HexArgb));
    // A subclass of QWidget paints the background and border of its style sheet only with this
    // attribute.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setCursor(Qt::PointingHandCursor);
    QColor border = accent;
    border.setAlphaF(0.85f);
    card->setStyleSheet(QStringLiteral("#office-card { background: rgba(27, 23, 48, 235); border: 2px solid %1;"
                                       " border-radius: %2; } QLabel { font-family: %3; background: transparent; }")
                            .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                                     .arg(border.red())
                                     .arg(border.green())
                                     .arg(border.blue())
                                     .arg(border.alpha()),
                                 cardPx(14 * s), kCardFonts));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(int(10 * s), int(8 * s), int(8 * s), int(8 * s));
    row->setSpacing(int(10 * s));
    QWidget *picture = nullptr;
    // Only a room can have a logo. Without one the picture is an avatar, and for a room the actor
    // handed to _v3Avatar is null.
    const std::optional<QString> logo = room ? view_._v3LogoOf(*room) : std::nullopt;
    if (logo)
        picture = new V3Logo(*logo, 40 * s, 8 * s, officeAvatarLook(officeAvatarScene(view_), nullptr), card);
    else
        picture = view_._v3Avatar(actor, 40 * s, card);
    picture->setObjectName(QStringLiteral("office-card-picture"));
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(2 * s));
    auto *t = new V3ElidedLabel(card);
    t->setObjectName(QStringLiteral("office-card-title"));
    // Names come in as data; as plain text, any markup in them is shown and not interpreted.
    t->setTextFormat(Qt::PlainText);
    t->setFull(title);
    t->setStyleSheet(QStringLiteral("color: #FFFFFF; font-weight: 700; font-size: %1;").arg(cardPx(15 * s)));
    texts->addWidget(t);
    if (!sub.isEmpty()) {
        auto *l = new framework::ClampedLabel(sub, 2, card);
        l->setObjectName(QStringLiteral("office-card-sub"));
        l->setStyleSheet(QStringLiteral("color: %1; font-size: %2;").arg(accent.name(), cardPx(12.5 * s)));
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    auto *expand = new QLabel(QStringLiteral("⤢"), card);
    expand->setObjectName(QStringLiteral("office-card-expand"));
    expand->setStyleSheet(QStringLiteral("color: #D8D2EA; font-size: %1;").arg(cardPx(16 * s)));
    row->addWidget(expand);
    auto *close = new QPushButton(QStringLiteral("✕"), card);
    close->setObjectName(QStringLiteral("office-card-close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QPushButton { color: #D8D2EA; background: #2C2541; border: none; border-radius: %1;"
                                        " min-width: %2; max-width: %2; min-height: %2; max-height: %2; font-size: %3; }")
                             .arg(cardPx(13 * s), cardPx(26 * s), cardPx(13 * s)));
    // The view is the context object and the only thing captured, so the handler does not depend
    // on the card it is about to close.
    QObject::connect(close, &QPushButton::clicked, &view_, [v = &view_] { v->_v3CloseCard(); });
    row->addWidget(close);
    placeCard();
    card->show();
    card->raise();
}

void OfficeOverlay::placeCard() {
    if (!card_)
        return;
    const double s = v3UiScale(view_.size());
    const int maxW = std::min(int(560 * s), view_.width() - 16);
    card_->setMaximumWidth(maxW);
    const QSize hint = card_->sizeHint();
    // The width follows the content from 260 * s upwards, but the view's limit wins: at scale 1 in
    // a view 240 wide, maxW is 224 and so is the card.
    const int w = std::min(maxW, std::max(hint.width(), int(260 * s)));
    // Below the head-up display also when it takes two rows.
    const int top = std::max(int(std::lround(52 * s)), hudHeight() + int(std::lround(4 * s)));
    card_->setGeometry((view_.width() - w) / 2, top, w, hint.height());
}

void OfficeOverlay::buildFeed(double s) {
    if (feed_) {
        feed_->hide();
        // Taken off the view at once, as with the card, so the old box and the new one are never
        // both its children.
        feed_->setParent(nullptr);
        feed_->deleteLater();
        feed_ = nullptr;
    }
    const auto &lines = view_.state().feed;
    // With an empty feed the old box is gone and feed_ stays null, which placeFeed checks for.
    if (lines.empty())
        return;
    feed_ = new QWidget(&view_);
    feed_->setObjectName(QStringLiteral("office-feed"));
    // Every pointer event goes on to the canvas.
    feed_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(feed_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(4 * s));
    for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
        const auto &line = lines[i];
        auto *pill = new QWidget(feed_);
        pill->setObjectName(QStringLiteral("office-feed-line"));
        pill->setAttribute(Qt::WA_StyledBackground);
        const QColor bar = v3FeedColour(line.color);
        pill->setProperty("bar", bar.name(QColor::HexArgb));
        pill->setStyleSheet(QStringLiteral("#office-feed-line { background: rgba(20, 17, 31, 200); border-radius: %1;"
                                           " border-left: %2 solid %3; }")
                                .arg(cardPx(8 * s), cardPx(3 * s), bar.name()));
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(int(8 * s), int(3 * s), int(8 * s), int(3 * s));
        auto *text = new V3ElidedLabel(pill);
        text->setObjectName(QStringLiteral("office-feed-text"));
        text->setTextFormat(Qt::PlainText);
        text->setFull(v3FeedClock(line.at) + QStringLiteral("  ") + line.text);
        text->setStyleSheet(QStringLiteral("color: #F2F0E6; font-family: %1; font-size: %2; background: transparent;")
                                .arg(kCardFonts, cardPx(12.5 * s)));
        row->addWidget(text);
        col->addWidget(pill);
    }
    placeFeed();
    feed_->show();
    feed_->raise();
}

void OfficeOverlay::placeFeed() {
    if (!feed_)
        return;
    const double s = v3UiScale(view_.size());
    // 420 * s wide, or in a narrow view as wide as leaves 8 * s free on either side.
    const int w = int(std::min(view_.width() - 16 * s, 420 * s));
    const int h = feed_->sizeHint().height();
    // Anchored at the bottom left: the top edge is worked out from the height, so more lines make
    // the box grow upwards.
    feed_->setGeometry(int(8 * s), view_.height() - int(8 * s) - h, w, h);
}

} // namespace orvane_sales_design_tv
