/*
 * Draws a chat message that carries a location as a card with a map preview, title, detail text
 * and buttons, and carries out what a click on it asks for. A Message becomes a LocationCardModel,
 * which LocationCard::layout turns into rectangles; paint and hitAt both work from those
 * rectangles, so what is drawn and what is clicked agree. The hub, one for the whole process,
 * passes share data from messages to LocationStore and turns changes in the store, the running
 * shares, map tiles and photos into signals. LocationMessageCard answers both signals by laying
 * itself out again. Painting an active live card tells the hub, which keeps a timer going while
 * such cards are still being drawn.
 */
#include "zelto/widgets/location_card.h"

#include "framework/task.h"
#include "platform/launcher.h"
#include "zelto/core/location_time_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/live_map_screen.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace zelto {

namespace {

// Code points from Unicode's private use area: they give a picture only when the painter has
// lucideFont set, so paint switches fonts between an icon and its label.
constexpr char32_t kGlyphMapPin = 0xe111;
constexpr char32_t kGlyphNavigation = 0xe123;
constexpr char32_t kGlyphStop = 0xe083;
constexpr char32_t kGlyphMap = 0xe110;
constexpr char32_t kGlyphRadio = 0xe142;
const QColor kCardGreen(0xFF059669);
const QColor kCardGrey(0xFF94A3B8);
constexpr qreal kPad = 12;
constexpr qreal kButtonHeight = 28;
constexpr qreal kButtonGap = 6;

// Sizes are in pixels, not points, so text measured in layout matches the fixed pixel offsets used
// beside it. A fraction in px is cut off.
QFont cardFont(qreal px, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(int(px));
    f.setWeight(weight);
    return f;
}

QString youText() { return zelto::tr("Você", "あなた", "You"); }

// The detail text broken into at most two lines at `width`, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, qreal width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line takes all the remaining text, not just what fits, so the ellipsis stands
        // for everything from the third line on.
        if (lines.size() == 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // A wrapped line keeps the space it was broken at; trimming drops it.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

std::optional<map::LatLng> locationFromBody(const QString &body) {
    static const QRegularExpression re(QStringLiteral(R"(query=(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?))"));
    const auto m = re.match(body);
    if (!m.hasMatch()) return std::nullopt;
    bool okLat = false, okLng = false;
    const double lat = m.captured(1).toDouble(&okLat), lng = m.captured(2).toDouble(&okLng);
    if (!okLat || !okLng || !std::isfinite(lat) || !std::isfinite(lng)) return std::nullopt;
    return map::LatLng{lat, lng};
}

QString directionsUrl(double lat, double lng) {
    // Fixed notation with six decimals keeps exponents out of the link: -23.5505 becomes
    // -23.550500. The arg calls apply only to the literal, so the host text is not searched for
    // place markers.
    return MapHosts::routePlanner() + QStringLiteral("/maps/dir/?api=1&destination=%1,%2").arg(lat, 0, 'f', 6).arg(lng, 0, 'f', 6);
}

QCoro::Task<void> openDirections(double lat, double lng) {
    const QString url = directionsUrl(lat, lng);
    // C++ does not allow co_await inside a catch block, so a throw is only recorded here and the
    // fallback runs after it. A launcher that throws and one that returns false both end in
    // Nav::openExternal.
    bool opened = false;
    try {
        opened = co_await platform::Launcher::I().openUrl(QUrl(url));
    } catch (...) {
        opened = false;
    }
    if (!opened) co_await Nav::openExternal(url);
}

// Builds everything the card shows from the message plus the current state of the store and the
// service. Nothing is cached, so a second call for the same message can give another result once
// the share has changed.
LocationCardModel LocationCardModel::of(const Message &m) {
    LocationCardModel c;
    c.conversationId = m.conversationId;
    const Json &raw = m.locationRaw;
    const bool hasRaw = raw.is_object() && !raw.empty();
    const qint64 fromMap = hasRaw && raw.contains("share_id") ? asInt(raw["share_id"]) : 0;
    if (fromMap > 0) {
        c.shareId = fromMap;
    } else {
        // Without a positive share_id the ASCII digits of mediaId are joined into the id: "loc-42"
        // gives 42. No digits, or more than a qint64 holds, gives 0.
        QString digits;
        for (const QChar ch : m.mediaId)
            if (ch.isDigit() && ch.unicode() < 128) digits += ch;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        c.shareId = ok ? n : 0;
    }
    // The store's copy wins over the JSON in the message, so a card follows later updates to the
    // share. The JSON serves only while the store has no entry for this id.
    if (auto stored = LocationStore::I().byId(c.shareId))
        c.share = *stored;
    else if (hasRaw)
        c.share = LiveShare(raw);
    // The position of the share comes first; the link in the text stands in when there is no share
    // or it has no position yet.
    if (c.share && c.share->hasPosition())
        c.point = map::LatLng{*c.share->lat(), *c.share->lng()};
    else
        c.point = locationFromBody(m.body);
    if (c.share) {
        c.live = c.share->isLive();
    } else {
        // With no share to ask, the wording of mediaAlt decides, in any of the three languages.
        // active stays false in that case, so a match gives the "Sharing ended" title.
        static const QRegularExpression liveWords(QStringLiteral("tempo real|リアルタイム|live"),
                                                  QRegularExpression::CaseInsensitiveOption);
        c.live = liveWords.match(m.mediaAlt).hasMatch();
    }
    c.active = c.share && c.share->active();
    c.mine = m.isMine || (c.share && c.share->isMine());
    c.runningHere = c.share && LiveShareService::I().isRunning(c.share->id());

    c.title = c.live ? (c.active ? zelto::tr("Localização em tempo real", "リアルタイム位置情報", "Live location")
                                 : zelto::tr("Compartilhamento encerrado", "共有は終了しました", "Sharing ended"))
                     : zelto::tr("Localização", "位置情報", "Location");
    QStringList parts;
    // The name is "You" for one's own share, then the share's user name, then the message's sender
    // if that name is missing or empty.
    parts << (c.mine ? youText() : !c.share || c.share->userName().isEmpty() ? m.senderName : c.share->userName());
    if (c.share) {
        const auto expires = c.share->expiresAt();
        const auto position = c.share->positionAt();
        if (c.live && c.active && expires)
            parts << zelto::tr(QStringLiteral("até %1"), QStringLiteral("%1まで"), QStringLiteral("until %1")).arg(hmText(expires));
        if (c.live && c.active && position)
            parts << zelto::tr(QStringLiteral("atualizado %1"), QStringLiteral("%1に更新"), QStringLiteral("updated %1")).arg(agoText(position));
        if (c.live && !c.active && position)
            parts << zelto::tr(QStringLiteral("última posição %1"), QStringLiteral("最後の位置 %1"), QStringLiteral("last position %1"))
                         .arg(hmText(position));
        // Accuracy is left out once a live share has ended, but kept for a plain location, which
        // has no active state to lose.
        if (const auto acc = c.share->accuracyM(); acc && (c.active || !c.live))
            parts << zelto::tr(QStringLiteral("±%1 m"), QStringLiteral("精度 ±%1m"), QStringLiteral("±%1 m")).arg(*acc);
    }
    c.detail = parts.join(QStringLiteral(" · "));
    if (c.live && c.active && c.mine)
        c.deviceLine = c.runningHere ? zelto::tr("Você está compartilhando deste aparelho", "この端末から共有中", "You are sharing from this device")
                                     : zelto::tr("Compartilhando de outro aparelho", "別の端末から共有中", "Sharing from another device");
    if (c.point) {
        MapPin pin;
        pin.id = QString::number(c.shareId);
        pin.point = *c.point;
        if (c.share) pin.accuracyM = c.share->accuracyM();
        pin.name = c.share ? c.share->userName() : m.senderName;
        pin.avatarUrl = c.share ? c.share->userAvatarUrl() : m.senderAvatarUrl;
        // A plain location cannot end, so its pin always counts as active.
        pin.active = c.live ? c.active : true;
        pin.isMine = c.mine;
        c.pin = pin;
    }
    // Directions needs someone else's card and Stop needs one's own, so the two never appear
    // together and a card has at most two buttons, View map included.
    c.showDirections = c.point.has_value() && !c.mine;
    c.showStop = c.live && c.active && c.mine;
    return c;
}

// Computes all rectangles from the top down, with y as the running edge. The fonts and paddings
// here must stay the same as in paint, or text will overflow its place.
LocationCardLook LocationCard::layout(const Message &m) {
    LocationCardLook l;
    l.model = LocationCardModel::of(m);
    l.message = m;
    l.messageKey = m.key();
    const qreal inner = kWidth - 2 * kPad;
    l.preview = QRectF(0, 0, kWidth, kPreviewHeight);
    if (l.model.live && l.model.active) {
        // Left padding 10, icon 12, gap 4, the text, right padding 10. paint puts the text at 10 +
        // 12 + 4 = 26 from the left edge.
        const qreal w = 10 + 12 + 4 + QFontMetricsF(cardFont(11, QFont::Bold)).horizontalAdvance(QStringLiteral("LIVE")) + 10;
        l.badge = QRectF(8, 8, w, 22);
    }
    qreal y = kPreviewHeight + 10;
    l.headerIcon = QRectF(kPad, y + 2, 15, 15);
    l.title = QRectF(kPad + 15 + 6, y, inner - 21, 20);
    y += 20 + 2;
    const QFont detailFont = cardFont(12);
    // Uses the same font and width as paint, so both break the text alike. At least one line of
    // height is reserved, even if the text yields none.
    const int detailLines = std::max<int>(1, twoLines(l.model.detail, detailFont, inner).size());
    const qreal lineH = QFontMetricsF(detailFont).lineSpacing();
    l.detail = QRectF(kPad, y, inner, detailLines * lineH);
    y += l.detail.height();
    if (!l.model.deviceLine.isEmpty()) {
        l.device = QRectF(kPad, y + 2, inner, QFontMetricsF(cardFont(12)).lineSpacing());
        y = l.device.bottom();
    }
    y += 10;
    auto add = [&](LocationCardLook::Action a, QString label, char32_t icon, QColor bg, QColor fg) {
        LocationCardLook::Button b{a, std::move(label), icon, bg, fg, {}};
        l.buttons << b;
    };
    if (l.model.showDirections)
        add(LocationCardLook::Action::Directions, zelto::tr("Como chegar", "経路", "Directions"), kGlyphNavigation, QColor(0xFF0D6EFD), Qt::white);
    if (l.model.showStop)
        add(LocationCardLook::Action::Stop, zelto::tr("Parar", "停止", "Stop"), kGlyphStop, QColor(0xFFFEF2F2), QColor(0xFFDC2626));
    add(LocationCardLook::Action::ViewMap, zelto::tr("Ver no mapa", "地図で見る", "View map"), kGlyphMap, QColor(0xFFF1F5F9), QColor(0xFF334155));
    const QFontMetricsF bf(cardFont(12, QFont::DemiBold));
    qreal x = kPad;
    for (auto &b : l.buttons) {
        // 10 + 13 + 5 = 28 is where paint starts the label, after the icon.
        const qreal w = 10 + 13 + 5 + bf.horizontalAdvance(b.label) + 10;
        // A button that would pass the right padding starts a new row, 28 + 6 = 34 lower. The
        // first in a row stays put even if it is too wide, which avoids an empty row.
        if (x > kPad && x + w > kPad + inner) {
            x = kPad;
            y += kButtonHeight + kButtonGap;
        }
        b.rect = QRectF(x, y, w, kButtonHeight);
        x += w + kButtonGap;
    }
    // y is still the top of the last button row, so its height is added here together with the
    // bottom padding.
    y += kButtonHeight + kPad;
    l.size = QSizeF(kWidth, y);
    return l;
}

QPixmap LocationCard::renderPreview(const MapPin &pin, QSize size, qreal dpr) {
    // The pixmap has device pixels while the painter works in logical ones: 200 x 100 at a ratio
    // of 2 gives 400 x 200 pixels, drawn on as 200 x 100. The ratio must be set before the painter
    // is opened.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    map::SceneLook look{map::Camera{pin.point, 15}, QSizeF(size), map::preciseMode({pin}), false, {pin}};
    map::paintScene(p, look, map::TileCache::I());
    return pm;
}

void LocationCard::paint(QPainter &p, const LocationCardLook &l) {
    const LocationCardModel &c = l.model;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(0, 0), l.size);
    QPainterPath shape;
    // The half pixel inset keeps the 1 px outline inside the card and centred on whole pixels.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(shape, Qt::white);
    p.save();
    // The clip gives the preview the card's rounded top corners. The inner restore removes it
    // before the outline is drawn, which would otherwise lose its outer half.
    p.setClipPath(shape);
    if (c.pin) {
        p.drawPixmap(l.preview.topLeft(), renderPreview(*c.pin, l.preview.size().toSize(), p.device()->devicePixelRatioF()));
    } else {
        p.fillRect(l.preview, QColor(0xFFF1F5F9));
        p.setFont(lucideFont(28));
        p.setPen(kCardGrey);
        p.drawText(l.preview, Qt::AlignCenter, lucideGlyph(kGlyphMapPin));
    }
    p.restore();
    if (!l.badge.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCardGreen);
        p.drawRoundedRect(l.badge, 11, 11);
        p.setPen(Qt::white);
        p.setFont(lucideFont(12));
        p.drawText(QRectF(l.badge.left() + 10, l.badge.top(), 12, l.badge.height()), Qt::AlignCenter, lucideGlyph(kGlyphRadio));
        p.setFont(cardFont(11, QFont::Bold));
        p.drawText(QRectF(l.badge.left() + 26, l.badge.top(), l.badge.width() - 26, l.badge.height()), Qt::AlignVCenter,
                   QStringLiteral("LIVE"));
    }
    p.setPen(QPen(c.mine ? QColor(0xFFBFDBFE) : QColor(0xFFE2E8F0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    p.setFont(lucideFont(15));
    p.setPen(c.live && c.active ? kCardGreen : kCardGrey);
    p.drawText(l.headerIcon, Qt::AlignCenter, lucideGlyph(kGlyphMapPin));
    const QFont titleFont = cardFont(14, QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(QColor(0xFF0F172A));
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(c.title, Qt::ElideRight, l.title.width()));
    const QFont detailFont = cardFont(12);
    p.setFont(detailFont);
    p.setPen(QColor(0xFF64748B));
    const qreal lineH = QFontMetricsF(detailFont).lineSpacing();
    qreal y = l.detail.top();
    for (const QString &line : twoLines(c.detail, detailFont, l.detail.width())) {
        // Stops before a line that would leave the height layout reserved; the half pixel allows
        // for rounding.
        if (y + lineH > l.detail.bottom() + 0.5) break;
        p.drawText(QRectF(l.detail.left(), y, l.detail.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
    if (!l.device.isEmpty()) {
        p.setPen(QColor(0xFF047857));
        p.drawText(l.device, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(detailFont).elidedText(c.deviceLine, Qt::ElideRight, l.device.width()));
    }
    const QFont buttonFont = cardFont(12, QFont::DemiBold);
    for (const auto &b : l.buttons) {
        p.setPen(Qt::NoPen);
        p.setBrush(b.background);
        p.drawRoundedRect(b.rect, 8, 8);
        p.setPen(b.foreground);
        p.setFont(lucideFont(13));
        p.drawText(QRectF(b.rect.left() + 10, b.rect.top(), 13, b.rect.height()), Qt::AlignCenter, lucideGlyph(b.icon));
        p.setFont(buttonFont);
        p.drawText(QRectF(b.rect.left() + 28, b.rect.top(), b.rect.width() - 28, b.rect.height()), Qt::AlignVCenter, b.label);
    }
    p.restore();
    // Reports each paint to the hub, whose timer relies on this to know that an active live card
    // is still on screen.
    LocationCardHub::I().notePainted(c.live && c.active);
}

// A click on the title or detail text, or between the buttons, gives None.
LocationCardLook::Action LocationCard::hitAt(const LocationCardLook &l, QPointF pos) {
    for (const auto &b : l.buttons)
        if (b.rect.contains(pos)) return b.action;
    if (l.preview.contains(pos)) return LocationCardLook::Action::Preview;
    return LocationCardLook::Action::None;
}

void LocationCard::activate(QWidget *context, const Message &m, LocationCardLook::Action action) {
    // Built again rather than taken from the layout, so the checks below use the share as it is at
    // the click. If it ended after the card was drawn, showStop is false and Stop does nothing.
    const LocationCardModel c = LocationCardModel::of(m);
    switch (action) {
    case LocationCardLook::Action::Directions:
        if (c.point && c.showDirections) framework::detach(openDirections(c.point->lat, c.point->lng), QStringLiteral("directions"));
        break;
    case LocationCardLook::Action::Stop:
        if (c.showStop && c.share && !LocationCardHub::I().busy(m.key()))
            framework::detach(LocationCardHub::I().stop(context, m.key(), *c.share), QStringLiteral("location stop"));
        break;
    case LocationCardLook::Action::Preview:
    case LocationCardLook::Action::ViewMap:
        framework::detach(Nav::push(context, new LiveMapScreen(c.conversationId, c.shareId, c.pin), QStringLiteral("live_map")),
                          QStringLiteral("live map"));
        break;
    case LocationCardLook::Action::None:
        break;
    }
}

LocationCardHub &LocationCardHub::I() {
    // Created on first use and never deleted, so no destructor runs at exit while other objects
    // may still refer to it.
    static LocationCardHub *hub = new LocationCardHub;
    return *hub;
}

LocationCardHub::LocationCardHub() : tick_([this] { onTick(); }) {
    // fed_ has to be emptied along with the store. Otherwise feed would take the same JSON for a
    // repeat after the next sign-in and never put it into the store again.
    LocationStore::I().shares().listen(this, [this](const QList<LiveShare> &shares) {
        // The store only empties when it is cleared (sign-out): what the cards fed is gone with it.
        if (shares.isEmpty()) fed_.clear();
        emit relayoutRequested();
    });
    LiveShareService::I().running().listen(this, [this](const auto &) { emit relayoutRequested(); });
    // The preview is painted from what the caches hold at that moment, so a tile or photo that
    // arrives later needs a new paint to show.
    connect(&map::TileCache::I(), &map::TileCache::tileArrived, this, [this] { emit repaintRequested(); });
    connect(&map::PinPhotos::I(), &map::PinPhotos::photoArrived, this, [this] { emit repaintRequested(); });
}

// Hands a message's share data to the store once per content: the dumped text is remembered by
// message key, and only a different text is passed on. An empty or non-object value is ignored.
void LocationCardHub::feed(const QString &messageKey, const Json &locationRaw) {
    if (!locationRaw.is_object() || locationRaw.empty()) return;
    std::string text = locationRaw.dump();
    auto it = fed_.find(messageKey);
    if (it != fed_.end() && *it == text) return;
    fed_.insert(messageKey, text);
    // Queued, so the store changes only after the caller has returned to the event loop. Applied
    // directly, a resulting relayout signal could reach a card in the middle of its constructor or
    // setMessage. The lambda holds its own copy of the JSON.
    QMetaObject::invokeMethod(this, [raw = locationRaw] { LocationStore::I().apply(raw); }, Qt::QueuedConnection);
}

void LocationCardHub::notePainted(bool live) {
    if (!live) return;
    paintedLive_ = true;
    // (started again when the clock in force changed: a test's clock that has gone)
    if (!tick_.isActive() || tickClock_ != &framework::Clock::I()) {
        tickClock_ = &framework::Clock::I();
        tick_.start(kTick, true);
    }
}

void LocationCardHub::onTick() {
    if (!paintedLive_) {  // no live card was drawn since the last tick: nobody needs it
        tick_.stop();
        return;
    }
    // The flag is cleared before the repaint is requested, and a live card that is then painted
    // sets it again through notePainted. If none is painted by the next tick, the timer stops; the
    // next paint of a live card starts it anew.
    paintedLive_ = false;
    emit repaintRequested();
}

// The arguments are taken by value because the coroutine outlives the call that started it. The
// QPointer turns null if the card is destroyed while the dialog is open, and then nothing is
// stopped.
QCoro::Task<void> LocationCardHub::stop(QPointer<QWidget> context, QString messageKey, LiveShare share) {
    if (busy_.contains(messageKey)) co_return;
    const bool sure = co_await confirmDialog(
        context,
        zelto::tr("Parar de compartilhar? As pessoas desta conversa deixam de ver sua posição; o cartão mostra a última posição.",
           "共有を停止しますか？このトークのメンバーはあなたの位置を見られなくなります。カードには最後の位置が残ります。",
           "Stop sharing? People in this chat will no longer see your position; the card keeps the last position."),
        zelto::tr("Parar", "停止", "Stop"), true);
    // a second dialog confirmed while the first stop runs sends nothing more
    if (!sure || !context || busy_.contains(messageKey)) co_return;
    // Marked by message key in the hub, not in the card, so the mark survives a card being
    // destroyed and made again. While it is set, activate does not open another dialog for this
    // message.
    busy_.insert(messageKey);
    emit relayoutRequested();
    co_await LiveShareService::I().stop(share.id());
    busy_.remove(messageKey);
    emit relayoutRequested();
}

// Clears the state but keeps the hub and its connections, since the single instance is shared by
// all tests in a process.
void LocationCardHub::resetForTesting() {
    fed_.clear();
    busy_.clear();
    tick_.stop();
    paintedLive_ = false;
}

LocationMessageCard::LocationMessageCard(Message message, QWidget *parent) : QWidget(parent), message_(std::move(message)) {
    setObjectName(QStringLiteral("location-card"));
    connect(&LocationCardHub::I(), &LocationCardHub::relayoutRequested, this, &LocationMessageCard::refresh);
    connect(&LocationCardHub::I(), &LocationCardHub::repaintRequested, this, &LocationMessageCard::refresh);
    // The layout must exist before the first sizeHint or paint. It can already use the message's
    // own JSON, so it need not wait for the queued feed below.
    refresh();
    LocationCardHub::I().feed(message_.key(), message_.locationRaw);
}

void LocationMessageCard::setMessage(Message message) {
    message_ = std::move(message);
    LocationCardHub::I().feed(message_.key(), message_.locationRaw);
    refresh();
}

void LocationMessageCard::refresh() {
    // Laid out again for repaint requests too, because texts such as the time since the last
    // update change as time passes, and with them the line count and the height.
    look_ = LocationCard::layout(message_);
    setFixedSize(look_.size.toSize());
    update();
}

QSize LocationMessageCard::sizeHint() const { return look_.size.toSize(); }

void LocationMessageCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    LocationCard::paint(p, look_);
}

void LocationMessageCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    // The hit test uses the layout last computed for drawing, so the click lands on the button the
    // user saw; activate then checks whether the action still applies.
    LocationCard::activate(this, message_, LocationCard::hitAt(look_, event->position()));
}

} // namespace zelto
