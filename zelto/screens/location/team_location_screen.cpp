/*
 * Lists the team's last known positions, with a map when there are pins and a form for the
 * company's recording rules, and opens a page for one person. _load() fetches the people at the
 * start and whenever refresh_ fires; the first answer goes to rebuild(), later ones to
 * refreshPeople(), which swaps only people and pins while the layout's Shape is the same. The map
 * and the rules card are made once and moved from body to body. Whether someone counts as current
 * is worked out again at each drawing from the reply and the local clock.
 */
#include "zelto/screens/location/team_location_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/location.h"
#include "zelto/core/location_time_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/location_history.h"
#include "zelto/widgets/location_log.h"
#include "zelto/widgets/zelto_map.h"

#include "framework/task.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

using json_fields::at;
using json_fields::has;

QString teamMapTitle() { return zelto::tr("Localização da equipe", "チームの位置情報", "Team location"); }

// Whole seconds rounded down, also when negative: 1999 ms gives 1, while -1 ms gives -1 and -1500
// ms gives -2. Plain division would round the negative ones towards zero. A negative result means
// that `from` lies after `to`, and it passes the age limits below as fresh.
qint64 teamElapsedS(const QDateTime &from, const QDateTime &to) {
    const qint64 ms = from.msecsTo(to);
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::optional<QDateTime> teamTime(const Json &v) { return parseLocationDateTime(asStr(v)); }

// Reads the coordinate through its text, which must use a decimal point whatever the user's
// locale. Text that is no number gives 0, so callers first use teamHasLat() to skip entries
// without a position.
double teamCoord(const Json &v) {
    bool ok = false;
    const double d = asStr(v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

bool teamHasLat(const Json &m) { return has(m, "lat") && !at(m, "lat").is_null(); }

QLabel *teamLabel(const QString &text, int px, const QColor &color, QFont::Weight w = QFont::Normal) {
    auto *l = new QLabel(text);
    l->setFont(kitFont(px, w));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// A row that acts on the release of the left button, and only inside its bounds, so dragging off
// the row before letting go cancels the tap.
class TeamTapRow : public QWidget {
public:
    explicit TeamTapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QScrollArea *teamScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

TeamLocationScreen::TeamLocationScreen(bool embedded, const QString &label, QWidget *parent)
    : QWidget(parent), embedded_(embedded), label_(label) {
    setObjectName(QStringLiteral("team-location"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(0);
    if (!embedded_) {
        auto *bar = new QAppBar(label_.isEmpty() ? zelto::tr("Visto pela última vez", "最終確認位置", "Last seen") : label_);
        bar->setObjectName(QStringLiteral("app-bar"));
        frame_->addWidget(bar);
    }
    interval_ = new QLineEdit;
    interval_->setObjectName(QStringLiteral("team-interval"));
    retention_ = new QLineEdit;
    retention_->setObjectName(QStringLiteral("team-retention"));
    for (QLineEdit *f : {interval_, retention_}) f->setInputMethodHints(Qt::ImhDigitsOnly);
    rulesCard_ = rules();
    // The card and the map belong to the screen and stay hidden until rebuild() places them;
    // without a parent they would be top-level windows.
    rulesCard_->setParent(this);
    rulesCard_->hide();
    map_ = new ZeltoMap(ZeltoMap::Inputs{}, this);
    map_->setCornerRadius(14);
    map_->setObjectName(QStringLiteral("team-map"));
    map_->hide();
    refresh_.setCallback([this] { framework::detach(_load(), QStringLiteral("team location")); });
    refresh_.start(kRefresh, true);
    rebuild();
    framework::detach(_load(), QStringLiteral("team location"));
}

// The timer's callback holds a plain pointer to this screen, so it must not fire once destruction
// has begun.
TeamLocationScreen::~TeamLocationScreen() { refresh_.stop(); }

// Tells whether a person's position is too old to show as current. Entries without a "pin" field
// are never stale here; _pins() judges them by their last record. The server's flag decides first,
// then the age: with the default limit of 600 seconds, 600 is still current and 601 is stale. An
// unreadable "seen_at" counts as not stale.
bool TeamLocationScreen::_isStale(const Json &person, const QDateTime &now) {
    if (!has(person, "pin")) return false;
    if (asBool(at(person, "stale"))) return true;
    const auto seen = teamTime(at(person, "seen_at"));
    if (!seen) return false;
    return teamElapsedS(*seen, now) > asInt(at(person, "active_s"), 600);
}

// Keeps the devices that have a latitude, are not flagged stale and were seen within the person's
// limit. Unlike in _isStale(), an unreadable time excludes the device. The reply's order is kept,
// which matters because statusLine() describes the first one.
Json TeamLocationScreen::_liveDevices(const Json &person, const QDateTime &now) {
    const qint64 activeS = asInt(at(person, "active_s"), 600);
    Json out = Json::array();
    for (const Json &d : asList(at(person, "devices"))) {
        if (!d.is_object() || !teamHasLat(d) || asBool(at(d, "stale"))) continue;
        const Json &when = has(d, "seen_at") && !at(d, "seen_at").is_null() ? at(d, "seen_at") : at(d, "created_at");
        const auto t = teamTime(when);
        if (!t || teamElapsedS(*t, now) > activeS) continue;
        out.push_back(d);
    }
    return out;
}

// Joins the parts of the small line under a name. A stale person gets the old time at most;
// otherwise the line describes the first live device, or the last record when none is live. Two
// live devices, the first on the office network, give "at the office (company network)", then the
// "seen" part, then "2 devices".
QString TeamLocationScreen::statusLine(const Json &person, const QDateTime &now) {
    const LocationLogItem last(asMap(at(person, "last")));
    const bool stale = _isStale(person, now);
    const Json live = stale ? Json::array() : _liveDevices(person, now);
    if (stale) {
        QString line = zelto::tr("Sem posição atual", "現在の位置なし", "No current position");
        if (!last.isIpOnly()) {
            const QString when = whenText(last.createdAt());
            const QString ago = agoText(last.createdAt());
            line += " · " + zelto::tr("última posição às " + when + " (" + ago + ")", "最終位置 " + when + "（" + ago + "）",
                               "last position at " + when + " (" + ago + ")");
        }
        return line;
    }
    const Json shownMap = live.empty() ? last.raw() : live.front();
    const LocationLogItem shown(shownMap);
    auto seen = teamTime(at(person, "seen_at"));
    if (!seen) seen = last.createdAt();
    QStringList parts;
    parts << (asStr(at(shownMap, "net")) == u"office"
                  ? zelto::tr("no escritório (rede da empresa)", "社内（会社のネットワーク）", "at the office (company network)")
                  : shown.nearText());
    const QString ago = agoText(seen);
    parts << zelto::tr("visto " + ago, ago + "に確認", "seen " + ago);
    if (live.size() >= 2) {
        const QString n = QString::number(live.size());
        parts << zelto::tr(n + " aparelhos", n + "台", n + " devices");
    }
    // "off" is left out when the last record was made under the company policy, where the personal
    // switch is not what decides.
    if (!asBool(at(person, "enabled")) && !last.isCompany()) parts << zelto::tr("desligado", "オフ", "off");
    return parts.join(" · ");
}

// Turns people into map pins. An entry with a "pin" field gives one pin for each live device; an
// entry without it gives at most one, taken from its last record.
QList<MapPin> TeamLocationScreen::_pins(const Json &people, const QDateTime &now) {
    QList<MapPin> pins;
    for (const Json &p : asList(people)) {
        const QString name = asStr(at(p, "name"));
        const QString avatar = asStr(at(p, "avatar_url"));
        const qint64 uid = asInt(at(p, "user_id"));
        if (has(p, "pin")) {
            if (_isStale(p, now)) continue;
            for (const Json &d : _liveDevices(p, now)) {
                MapPin pin;
                // The device key makes the id distinct for each device: user 7 with keys a and b
                // gives "7~a" and "7~b".
                pin.id = QString::number(uid) + "~" + asStr(at(d, "key"));
                pin.point = map::LatLng{teamCoord(at(d, "lat")), teamCoord(at(d, "lng"))};
                if (has(d, "accuracy_m") && !at(d, "accuracy_m").is_null()) pin.accuracyM = asInt(at(d, "accuracy_m"));
                pin.name = name;
                pin.avatarUrl = avatar;
                pin.icon = locPlatformIcon(asStr(at(d, "platform")));
                pin.userId = uid;
                pin.active = true;
                pins << pin;
            }
            // No fallback to the last record: with a "pin" field and no live device, a person is
            // listed but gets no pin.
            continue;
        }
        const Json &last = asMap(at(p, "last"));
        if (asStr(at(last, "source")) == u"ip" || !teamHasLat(last)) continue;
        MapPin pin;
        pin.id = QString::number(uid);
        pin.point = map::LatLng{teamCoord(at(last, "lat")), teamCoord(at(last, "lng"))};
        if (has(last, "accuracy_m") && !at(last, "accuracy_m").is_null()) pin.accuracyM = asInt(at(last, "accuracy_m"));
        pin.name = name;
        pin.avatarUrl = avatar;
        pin.active = asBool(at(p, "enabled")) || asStr(at(last, "policy")) == u"company";
        pins << pin;
    }
    return pins;
}

QCoro::Task<void> TeamLocationScreen::_load() {
    // Requests can overlap, so each takes a number and an answer older than the one already
    // applied is dropped. If loads 1 and 2 are both waiting and 2 answers first, appliedTag_
    // becomes 2 and the answer to 1 is ignored.
    const int tag = ++loadTag_;
    QPointer<TeamLocationScreen> self(this);
    try {
        const Json reply = co_await LocationApi::team();
        if (!self || tag < self->appliedTag_) co_return;
        self->appliedTag_ = tag;
        const bool first = !self->people_.has_value();
        Json people = Json::array();
        for (const Json &p : asList(at(reply, "items")))
            if (p.is_object()) people.push_back(p);
        self->people_ = people;
        // The form is filled only from the first answer, so later refreshes do not overwrite what
        // the user is typing.
        if (first) {
            self->interval_->setText(QString::number(asInt(at(reply, "interval_min"), 15)));
            self->retention_->setText(QString::number(asInt(at(reply, "retention_days"), 30)));
            self->rebuild();
        } else {
            self->refreshPeople();
        }
    } catch (const ApiException &e) {
        if (!self || tag < self->appliedTag_ || self->people_) co_return;
        self->appliedTag_ = tag;
        // An empty list, not an empty optional: it ends the spinner and lets peopleWidget() show
        // message_ in place of the people.
        self->people_ = Json::array();
        const QString m = asStr(at(e.body, "message"));
        self->message_ = m.isEmpty() ? zelto::tr("Sem permissão.", "権限がありません。", "Not allowed.") : m;
        self->rebuild();
    }
}

// Sends both rules together. Text that is not a whole number is replaced by a default: an empty
// interval and "45" days are sent as 15 and 45.
QCoro::Task<void> TeamLocationScreen::_save() {
    bool ok = false;
    int interval = interval_->text().trimmed().toInt(&ok);
    if (!ok) interval = 15;
    int retention = retention_->text().trimmed().toInt(&ok);
    if (!ok) retention = 30;
    QPointer<TeamLocationScreen> self(this);
    try {
        const Json reply = co_await LocationApi::saveAdmin(interval, retention);
        if (!self) co_return;
        // A 2xx reply holding "ok": false is a refusal: the form keeps what was typed.
        if (at(reply, "ok").is_boolean() && !at(reply, "ok").get<bool>()) throw std::runtime_error("refused");
        self->interval_->setText(QString::number(asInt(at(reply, "interval_min"))));
        self->retention_->setText(QString::number(asInt(at(reply, "retention_days"))));
        self->message_ = zelto::tr("Salvo.", "保存しました。", "Saved.");
        self->rebuild();
        framework::detach(ConnectionLocation::I().refresh(), QStringLiteral("connection-location refresh"));
    } catch (const std::exception &) {
        if (!self) co_return;
        self->message_ = zelto::tr("Não foi possível salvar.", "保存できませんでした。", "Could not save.");
        self->rebuild();
    }
}

// A narrow page is rebuilt only when it crosses kWideFrom. A wide one is rebuilt on any change of
// width, because the number of grid columns and the width of the side panel are computed from it.
void TeamLocationScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wasWide = lastWidth_ >= kWideFrom;
    if (lastWidth_ < 0 || wasWide != (width() >= kWideFrom) || (wasWide && width() != lastWidth_)) rebuild();
}

// Called once, from the constructor. The layouts take over interval_ and retention_, so the edits
// travel with the card whenever rebuild() moves it.
QWidget *TeamLocationScreen::rules() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto field = [](const QString &caption, QLineEdit *edit) {
        auto *w = new QWidget;
        auto *c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(4);
        c->addWidget(teamLabel(caption, 11, palette::kSlateLight));
        c->addWidget(edit);
        return w;
    };
    row->addWidget(field(zelto::tr("Intervalo (min)", "間隔（分）", "Interval (min)"), interval_), 1, Qt::AlignBottom);
    row->addWidget(field(zelto::tr("Guardar (dias)", "保存（日）", "Keep (days)"), retention_), 1, Qt::AlignBottom);
    auto *save = new QPushButton(zelto::tr("Salvar", "保存", "Save"));
    save->setObjectName(QStringLiteral("team-save"));
    save->setStyleSheet(QStringLiteral("QPushButton{background:#0D6EFD;color:white;border:none;border-radius:8px;"
                                       "padding:8px 16px;}"));
    connect(save, &QPushButton::clicked, this, [this] { framework::detach(_save(), QStringLiteral("team rules")); });
    row->addWidget(save, 0, Qt::AlignBottom);
    auto *card = new QCard(box);
    card->setObjectName(QStringLiteral("team-rules"));
    return card;
}

// Builds one row, or the same row inside a card for the grid. A single `now` serves the fading,
// the icons and the status line, so they agree on whether the person is stale.
QWidget *TeamLocationScreen::person(const Json &p, bool card) {
    const QDateTime now = framework::Clock::I().wallNow();
    const qint64 uid = asInt(at(p, "user_id"));
    const QString name = asStr(at(p, "name"));
    const bool stale = _isStale(p, now);
    // The handler copies the id and the name, because p refers into people_, which a later load
    // replaces.
    auto *row = new TeamTapRow([this, uid, name] { openUser(uid, name); });
    row->setObjectName("team-person-" + QString::number(uid));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(card ? 12 : 0, 8, card ? 12 : 0, 8);
    h->setSpacing(10);
    Avatar::Fields f;
    f.url = asStr(at(p, "avatar_url"));
    f.name = name;
    f.userId = uid;
    f.size = AvatarSize::sm;
    auto *avatar = new Avatar(f);
    if (stale) {
        auto *fade = new QGraphicsOpacityEffect(avatar);
        fade->setOpacity(0.55);
        avatar->setGraphicsEffect(fade);
    }
    h->addWidget(inRingRoom(avatar), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *top = new QHBoxLayout;
    auto *n = new ElidedLabel(name);
    n->setFont(kitFont(13, QFont::DemiBold));
    if (stale) n->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    top->addWidget(n, 1);
    QList<char32_t> icons;
    if (!stale)
        for (const Json &d : _liveDevices(p, now)) {
            const char32_t icon = locPlatformIcon(asStr(at(d, "platform")));
            // One icon per platform glyph: with two devices sharing a glyph and a third with
            // another, two icons appear while the status line still says "3 devices".
            if (icons.contains(icon)) continue;
            icons << icon;
            auto *l = new QLabel(lucideGlyph(icon));
            l->setObjectName(QStringLiteral("team-device-icon"));
            l->setFont(lucideFont(13));
            top->addWidget(l);
        }
    texts->addLayout(top);
    auto *status = teamLabel(statusLine(p, now), 11, palette::kSlateLight);
    status->setObjectName("team-status-" + QString::number(uid));
    status->setWordWrap(true);
    status->setMaximumHeight(QFontMetrics(status->font()).lineSpacing() * 2 + 2);
    texts->addWidget(status);
    h->addLayout(texts, 1);
    if (!card) return row;
    auto *c = new QCard(row, QMargins(0, 0, 0, 0));
    return c;
}

// Collects the facts that choose the layout. refreshPeople() compares the result with shownShape_
// to tell whether the page can be updated in place.
TeamLocationScreen::Shape TeamLocationScreen::shape(const QList<MapPin> &pins) const {
    return Shape{people_.has_value(), width() >= kWideFrom, people_ && !people_->empty(), !pins.isEmpty()};
}

QString TeamLocationScreen::caption() const {
    const QString n = QString::number(people_->size());
    return zelto::tr(n + " pessoa(s)", n + "人", n + " people").toUpper();
}

// Returns one of three forms: a grid of cards when the page is wide and has no pins, a plain list
// for people otherwise, or a text when nobody is listed. people_ must be set.
QWidget *TeamLocationScreen::peopleWidget(const Shape &shape) {
    if (shape.wide && shape.anyone && !shape.pins) {  // a grid of cards
        auto *gridBox = new QWidget;
        auto *grid = new QGridLayout(gridBox);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        // 28 is the body's left and right margins, 14 each. Adding one gap of 10 allows for n
        // cards needing only n - 1 gaps: at 1200 pixels, 1182 / 390 gives 3 columns, which take
        // 1160 of 1172.
        const int columns = std::max(1, (width() - 28 + 10) / (380 + 10));
        int i = 0;
        for (const Json &p : *people_) {
            QWidget *cell = person(p, true);
            cell->setMaximumSize(380, 76);
            grid->addWidget(cell, i / columns, i % columns);
            ++i;
        }
        return gridBox;
    }
    if (shape.anyone) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Json &p : *people_) rows->addWidget(person(p, false));
        return new QCard(list);
    }
    auto *empty = teamLabel(message_.isEmpty() ? zelto::tr("Ninguém da equipe ligou a localização de conexão ainda.",
                                                    "まだ接続位置の記録をオンにしたメンバーはいません。",
                                                    "Nobody on the team has turned on connection location yet.")
                                               : message_,
                            12, palette::kSlateLight);
    empty->setObjectName(QStringLiteral("team-empty"));
    empty->setWordWrap(true);
    return new QCard(empty);
}

// A refresh that keeps the layout swaps the people and the pins in place: the rules card keeps its
// focus and what is typed in it, and the list keeps its scroll position.
void TeamLocationScreen::refreshPeople() {
    const QList<MapPin> pins = _pins(*people_, framework::Clock::I().wallNow());
    const Shape now = shape(pins);
    // peopleBox_ is null until the first build with people_ set. A changed shape, such as the
    // first pin arriving, needs a different arrangement, so the whole page is built again.
    if (!peopleBox_ || now != shownShape_) {
        rebuild();
        return;
    }
    if (now.pins)  // beside the list when wide, else 220 high above it
        map_->setInputs(ZeltoMap::Inputs{pins, true, now.wide ? std::nullopt : std::optional<int>(220), teamMapTitle(),
                                         std::nullopt});
    if (caption_) caption_->setText(caption());
    QWidget *fresh = peopleWidget(now);
    QLayout *holder = peopleBox_->parentWidget()->layout();
    // replaceWidget() returns the layout item of the old list, which the caller has to delete; the
    // old widget is released on its own below.
    delete holder->replaceWidget(peopleBox_, fresh);
    peopleBox_->hide();
    peopleBox_->deleteLater();
    peopleBox_ = fresh;
}

void TeamLocationScreen::rebuild() {
    lastWidth_ = width();
    peopleBox_ = nullptr;
    caption_ = nullptr;
    // Deleting a widget deletes its children, so the rules card and the map go back to the screen
    // before body_ is released. Both are hidden by this and need show() once placed again.
    rulesCard_->hide();
    rulesCard_->setParent(this);
    map_->hide();
    map_->setParent(this);
    if (body_) {
        frame_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    if (!people_) {
        auto *holder = new QWidget;
        auto *c = new QVBoxLayout(holder);
        auto *spin = new Spinner(24);
        spin->setObjectName(QStringLiteral("team-spinner"));
        c->addWidget(spin, 0, Qt::AlignCenter);
        body_ = holder;
        frame_->addWidget(body_, 1);
        return;
    }
    const QList<MapPin> pins = _pins(*people_, framework::Clock::I().wallNow());
    shownShape_ = shape(pins);
    const bool wide = shownShape_.wide;
    const bool anyone = shownShape_.anyone;
    auto messageLabel = [this] {
        auto *m = teamLabel(message_, 11, palette::kSlateLight);
        m->setObjectName(QStringLiteral("team-message"));
        m->setWordWrap(true);
        return m;
    };
    auto rulesCaption = [] { return new SectionLabel(zelto::tr("Regras da empresa", "会社のルール", "Company rules")); };
    peopleBox_ = peopleWidget(shownShape_);

    if (wide && anyone && !pins.isEmpty()) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(14, 14, 14, 14);
        h->setSpacing(14);
        map_->setInputs(ZeltoMap::Inputs{pins, true, std::nullopt, teamMapTitle(), std::nullopt});
        h->addWidget(map_, 1);
        map_->show();
        auto *side = new QWidget;
        auto *col = new QVBoxLayout(side);
        col->setContentsMargins(0, 0, 0, 0);
        caption_ = teamLabel(caption(), 11, palette::kSlateLight, QFont::DemiBold);
        caption_->setObjectName(QStringLiteral("team-caption"));
        col->addWidget(caption_);
        col->addWidget(peopleBox_);
        col->addWidget(rulesCaption());
        col->addWidget(rulesCard_);
        rulesCard_->show();
        if (!message_.isEmpty()) col->addWidget(messageLabel());
        col->addStretch(1);
        auto *scroll = teamScroll(side);
        // About a third of the width, held between 340 and 460: 1200 gives 408, 900 would give 306
        // and becomes 340, 1400 would give 476 and becomes 460.
        scroll->setFixedWidth(std::clamp(int(0.34 * width()), 340, 460));
        h->addWidget(scroll);
        body_ = row;
    } else if (wide && anyone) {
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(14, 14, 14, 14);
        col->addWidget(peopleBox_, 0, Qt::AlignLeft);
        col->addWidget(rulesCaption());
        rulesCard_->setMaximumWidth(560);
        col->addWidget(rulesCard_, 0, Qt::AlignLeft);
        rulesCard_->show();
        col->addStretch(1);
        body_ = teamScroll(content);
    } else {
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(0);
        if (!pins.isEmpty()) {
            map_->setInputs(ZeltoMap::Inputs{pins, true, 220, teamMapTitle(), std::nullopt});
            map_->setFixedHeight(220);
            col->addWidget(map_);
            map_->show();
        }
        col->addSpacing(10);
        col->addWidget(peopleBox_);
        col->addWidget(rulesCaption());
        // Lifts the limit of 560 that the wide layout without a map sets on this same card.
        rulesCard_->setMaximumWidth(QWIDGETSIZE_MAX);
        col->addWidget(rulesCard_);
        rulesCard_->show();
        // With nobody listed, peopleWidget() has already shown message_, so it is not repeated.
        if (!message_.isEmpty() && anyone) col->addWidget(messageLabel());
        col->addStretch(1);
        body_ = teamScroll(content);
    }
    frame_->addWidget(body_, 1);
}

void TeamLocationScreen::openUser(qint64 userId, const QString &name) {
    framework::detach(Nav::push(this, new UserLocationScreen(userId, name), QStringLiteral("user_location")),
                      QStringLiteral("user location"));
}

// Shared with the settings page. The palette colour alone would not be painted on a plain child
// widget; the fill flag is what makes it show.
void locationWhiteBar(QWidget *bar) {
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, Qt::white);
    bar->setPalette(p);
}

// ---- the person's page

TeamLocationScreen::UserLocationScreen::UserLocationScreen(qint64 userId, const QString &name, QWidget *parent)
    : QWidget(parent), userId_(userId), name_(name) {
    setObjectName(QStringLiteral("user-location"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto *bar = new QAppBar(name_);
    bar->setObjectName(QStringLiteral("app-bar"));
    locationWhiteBar(bar);
    column_->addWidget(bar);
    // The header starts empty and goes to the history view at once; loadLast() later finds it by
    // this name and adds the map.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("user-location-header"));
    new QVBoxLayout(header);
    header->layout()->setContentsMargins(0, 12, 0, 0);
    history_ = new LocationHistoryView(userId_, {}, header);
    column_->addWidget(history_, 1);
    framework::detach(loadLast(), QStringLiteral("user location"));
}

// Puts a small map into the header when the person's last record has a position. A failed request,
// no record, and a record with only an IP all leave the header empty, without a message.
QCoro::Task<void> TeamLocationScreen::UserLocationScreen::loadLast() {
    QPointer<UserLocationScreen> self(this);
    try {
        const Json reply = co_await LocationApi::userLast(userId_);
        if (!self) co_return;
        const Json &last = asMap(at(reply, "last"));
        if (last.empty() || LocationLogItem(last).isIpOnly()) co_return;
        self->last_ = last;
        const LocationLogItem item(last);
        MapPin pin;
        pin.id = QString::number(item.id());
        pin.point = map::LatLng{item.lat(), item.lng()};
        pin.accuracyM = item.accuracyM();
        pin.name = self->name_;
        pin.active = true;
        auto *map = new ZeltoMap(ZeltoMap::Inputs{{pin}, true, 200, QString(), std::nullopt});
        map->setCornerRadius(14);
        map->setObjectName(QStringLiteral("user-location-map"));
        map->setFixedHeight(200);
        if (auto *header = self->findChild<QWidget *>(QStringLiteral("user-location-header"))) header->layout()->addWidget(map);
    } catch (const std::exception &) {
    }
}

} // namespace zelto
