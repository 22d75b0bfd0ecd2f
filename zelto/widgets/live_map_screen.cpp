/*
 * Turns one conversation's shares from the location store into map pins and a list of rows. The
 * constructor builds the fixed widgets, then subscribes to the store and starts the timer; both
 * lead to redraw(), which reads the store afresh, so the page keeps no copy of the shares. The
 * first show starts load(), which puts the server's reply into that same store and redraws.
 * liveMapPeople() picks who appears and in what order, and the pins, rows and Directions rely on
 * its check that a share has a position.
 */
#include "zelto/widgets/live_map_screen.h"

#include "framework/task.h"
#include "zelto/core/location_time_text.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/location_card.h"
#include "zelto/widgets/location_log.h"
#include "zelto/widgets/zelto_map.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr char32_t kGlyphDirections = 0xe123;

// Shares without a user_id all get the value asInt gives for a null Json, so liveMapPeople()
// treats them as one person.
qint64 shareUser(const LiveShare &s) { return asInt(s.raw().contains("user_id") ? s.raw()["user_id"] : Json()); }

QString shareText(const LiveShare &s, const char *key) { return asStr(s.raw().contains(key) ? s.raw()[key] : Json()); }

std::optional<QDateTime> shareTimeOf(const LiveShare &s, const char *key) { return parseLocationDateTime(shareText(s, key)); }

} // namespace

QList<LiveShare> liveMapPeople(const QList<LiveShare> &shares, qint64 shareId) {
    QList<LiveShare> placed;
    for (const LiveShare &s : shares)
        if (s.hasPosition()) placed << s;
    // "Newest" means the highest id, not the latest position_at. With the ids descending, the
    // first active share met for a user is the one to keep.
    std::stable_sort(placed.begin(), placed.end(), [](const LiveShare &a, const LiveShare &b) { return a.id() > b.id(); });
    QList<LiveShare> chosen;
    QSet<qint64> users;
    // For active 9 (user A), ended 7 (user B) and active 5 (user A) this keeps only 9. The second
    // pass then adds 7 if shareId is 7, but adds nothing if shareId is 5, because A is already
    // shown.
    for (const LiveShare &s : placed) {
        if (!s.active() || users.contains(shareUser(s))) continue;
        users.insert(shareUser(s));
        chosen << s;
    }
    // users holds only people with an active share, so an ended share gets in only through
    // shareId. It goes last, even when its id is the highest.
    for (const LiveShare &s : placed) {
        if (s.id() != shareId) continue;
        if (!users.contains(shareUser(s))) chosen << s;
        break;
    }
    return chosen;
}

// The share must have a position, because lat and lng are dereferenced without a check; redraw()
// passes only what liveMapPeople() let through.
MapPin liveMapPin(const LiveShare &s) {
    MapPin pin;
    pin.id = QString::number(s.id());
    pin.point = map::LatLng{*s.lat(), *s.lng()};
    if (s.raw().contains("accuracy_m")) pin.accuracyM = asInt(s.raw()["accuracy_m"]);
    pin.name = shareText(s, "user_name");
    pin.avatarUrl = shareText(s, "user_avatar_url");
    // A location sent once cannot end, so it counts as active; only a live share can turn
    // inactive.
    pin.active = s.isLive() ? s.active() : true;
    pin.isMine = s.isMine();
    return pin;
}

QString liveMapSubtitle(const LiveShare &s) {
    if (s.isLive() && s.active()) {
        // Details that are absent are left out together with their separator: with accuracy_m 12
        // and no expiry time the line ends in "· ±12 m".
        QStringList parts;
        parts << zelto::tr(QStringLiteral("atualizado %1"), QStringLiteral("%1に更新"), QStringLiteral("updated %1"))
                     .arg(agoText(shareTimeOf(s, "position_at")));
        if (s.raw().contains("accuracy_m")) parts << QStringLiteral("±%1 m").arg(asInt(s.raw()["accuracy_m"]));
        if (const auto until = shareTimeOf(s, "expires_at"))
            parts << zelto::tr(QStringLiteral("até %1"), QStringLiteral("%1まで"), QStringLiteral("until %1")).arg(hmText(until));
        return parts.join(QStringLiteral(" · "));
    }
    // The time shown is that of the last known position, not the moment the sharing ended.
    if (s.isLive())
        return zelto::tr("Compartilhamento encerrado · ", "共有は終了しました · ", "Sharing ended · ") + hmText(shareTimeOf(s, "position_at"));
    return zelto::tr("Localização enviada", "送信した位置", "Location sent");
}

LiveMapScreen::LiveMapScreen(qint64 conversationId, qint64 shareId, std::optional<MapPin> pin, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), shareId_(shareId), pin_(std::move(pin)), timer_([this] { redraw(); }) {
    setObjectName(QStringLiteral("live-map"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QAppBar(zelto::tr("Localização ao vivo", "リアルタイム位置情報", "Live location"));
    bar->setStyleSheet(QStringLiteral("background:white;"));
    col->addWidget(bar);
    mapArea_ = new QWidget;
    mapLayout_ = new QVBoxLayout(mapArea_);
    mapLayout_->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(20, QColor(0xFF0D6EFD));
    spinner_->setObjectName(QStringLiteral("live-map-spinner"));
    mapLayout_->addWidget(spinner_, 0, Qt::AlignCenter);
    col->addWidget(mapArea_, 1);
    empty_ = new QLabel(zelto::tr("Ninguém está compartilhando a localização nesta conversa agora.",
                           "今このトークで位置情報を共有している人はいません。",
                           "Nobody is sharing their location in this chat right now."));
    empty_->setObjectName(QStringLiteral("live-map-empty"));
    empty_->setWordWrap(true);
    empty_->setContentsMargins(16, 16, 16, 16);
    empty_->setStyleSheet(QStringLiteral("color:#64748B;font-size:13px;"));
    col->addWidget(empty_);
    list_ = new QScrollArea;
    list_->setObjectName(QStringLiteral("live-map-list"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    // The cap leaves the rest of the page to the map, which has the stretch; longer lists scroll.
    list_->setMaximumHeight(220);
    col->addWidget(list_);
    // This comes after the widgets are built because redraw() uses spinner_, empty_ and list_
    // without a check. The timer is needed besides the store, since the "updated" text ages even
    // when no share changes.
    LocationStore::I().shares().listen(this, [this](const auto &) { redraw(); });
    timer_.start(kRedraw, true);
    redraw();
}

LiveMapScreen::~LiveMapScreen() = default;

void LiveMapScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag limits the request to the
    // first one, and a failed load is not repeated.
    if (started_) return;
    started_ = true;
    framework::detach(load(), QStringLiteral("live map load"));
}

QCoro::Task<void> LiveMapScreen::load() {
    // The page can be closed while the request runs. Until the check after the try block the code
    // uses only locals and the store, so the reply is still stored when the page is gone.
    QPointer<LiveMapScreen> self(this);
    const qint64 conversation = conversationId_;
    try {
        const Json reply = co_await LocationApi::conversation(conversation);
        // A reply of another shape gives a null Json here, which the array test below skips.
        const Json &shares = reply.is_object() && reply.contains("shares") ? reply["shares"] : Json();
        if (shares.is_array())
            for (const Json &s : shares)
                if (s.is_object()) LocationStore::I().apply(s);
    } catch (...) {
        // the page keeps what the store has
    }
    if (!self) co_return;
    // Set after a failure too, otherwise the empty message could not appear when the request
    // fails.
    loaded_ = true;
    redraw();
}

void LiveMapScreen::redraw() {
    const QList<LiveShare> people = liveMapPeople(LocationStore::I().forConversation(conversationId_), shareId_);
    QList<MapPin> pins;
    for (const LiveShare &s : people) pins << liveMapPin(s);
    // The pin given by the caller stands in only while the store has nobody to show. It appears on
    // the map alone and gets no row.
    if (people.isEmpty() && pin_) pins << *pin_;
    if (!pins.isEmpty()) {
        ZeltoMap::Inputs in{pins, true, std::nullopt, {}, std::nullopt};
        // The map is created with the first pins and then kept; later redraws only hand it new
        // inputs.
        if (!map_) {
            map_ = new ZeltoMap(std::move(in));
            mapLayout_->addWidget(map_, 1);
        } else {
            map_->setInputs(std::move(in));
        }
        map_->show();
        spinner_->hide();
    } else {
        if (map_) map_->hide();
        spinner_->show();
    }
    empty_->setVisible(loaded_ && people.isEmpty() && !pin_);
    list_->setVisible(!people.isEmpty());
    if (people.isEmpty()) return;

    auto *rows = new QWidget;
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(0, 4, 0, 4);
    rowsCol->setSpacing(0);
    for (const LiveShare &s : people) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("live-map-row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 12, 6);
        line->setSpacing(12);
        Avatar::Fields af;
        af.url = shareText(s, "user_avatar_url");
        af.name = shareText(s, "user_name");
        af.seed = Json(shareUser(s));
        af.size = AvatarSize::sm;
        line->addWidget(new Avatar(af));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *title = new QLabel(s.isMine() ? zelto::tr("Você", "あなた", "You") : shareText(s, "user_name"));
        title->setObjectName(QStringLiteral("live-map-row-title"));
        title->setStyleSheet(QStringLiteral("color:#0F172A;font-size:14px;font-weight:600;"));
        // Keeps QLabel from reading a name that looks like markup as rich text.
        title->setTextFormat(Qt::PlainText);
        title->setText(title->fontMetrics().elidedText(title->text(), Qt::ElideRight, 220));  // long names end in an ellipsis
        titleRow->addWidget(title);
        if (s.active()) titleRow->addWidget(new Pill(QStringLiteral("LIVE"), QColor(0xFF047857), QColor(0xFFECFDF5)));
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        auto *sub = new QLabel(liveMapSubtitle(s));
        sub->setObjectName(QStringLiteral("live-map-row-subtitle"));
        sub->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
        sub->setTextFormat(Qt::PlainText);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        if (!s.isMine()) {
            auto *go = new QPushButton(lucideIcon(kGlyphDirections, Qt::white, 14), zelto::tr("Como chegar", "経路", "Directions"));
            go->setObjectName(QStringLiteral("live-map-directions"));
            go->setCursor(Qt::PointingHandCursor);
            go->setStyleSheet(QStringLiteral(
                "QPushButton{background:#0D6EFD;color:white;border:none;border-radius:8px;padding:5px 10px;font-size:12px;font-weight:600;}"));
            // Copied by value because the button outlives this loop and its list of shares.
            const double lat = *s.lat(), lng = *s.lng();
            connect(go, &QPushButton::clicked, this, [lat, lng] { framework::detach(openDirections(lat, lng), QStringLiteral("directions")); });
            line->addWidget(go);
        }
        rowsCol->addWidget(row);
    }
    rowsCol->addStretch(1);
    // takeWidget() hands the old rows back to the caller, so they must be deleted here. On the
    // first redraw it returns null, which delete ignores.
    delete list_->takeWidget();
    list_->setWidget(rows);
}

} // namespace zelto
