// The room panel's frame: the header, the tab bar, the choice and refresh of
// the current tab, and the base content of the selection.

#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"
#include "orvane_sales_design_tv/ai_office_v2/office_card.h"
#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include "framework/dialogs.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace orvane_sales_design_tv {

namespace {

// The panel's own style sheet gives this family to labels only, so the tab buttons have to name it
// again in theirs.
const QString kPanelFont = QStringLiteral("'Inter', 'Noto Sans JP', 'Noto Sans CJK JP', sans-serif");

// Hands back a reference into `doc`, or a shared empty array when the key is missing or holds
// something else, so callers can loop over the result without a check. The reference lives no
// longer than `doc`, so a temporary must not be passed and its result kept.
const Json &pnList(const Json &doc, const char *key) {
    static const Json empty = Json::array();
    if (!doc.is_object())
        return empty;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? *it : empty;
}

// Only a JSON boolean true counts. A missing key, the number 1 and the text "true" all give false.
bool pnTrue(const Json &doc, const char *key) {
    if (!doc.is_object())
        return false;
    const auto it = doc.find(key);
    return it != doc.end() && *it == Json(true);
}

// A value as text: missing or null gives `missing`.
QString pnText(const Json &doc, const char *key, const QString &missing = {}) {
    // A document that is not an object is treated like a missing key, so callers can pass list
    // entries without checking their type first.
    if (!doc.is_object())
        return missing;
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return missing;
    return jsonText(*it);
}

// Anything but a JSON number gives 0, including digits held as text. Callers test for a value
// above zero, so an absent figure and a zero one are handled alike.
double pnNumber(const Json &doc, const char *key) {
    if (!doc.is_object())
        return 0;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<double>() : 0;
}

V3Line pnPlain(QString text) { return {V3Line::Style::Plain, std::move(text), {}}; }
V3Line pnDim(QString text) { return {V3Line::Style::Dim, std::move(text), {}}; }
V3Line pnColoured(QString text, QColor c) { return {V3Line::Style::Coloured, std::move(text), c}; }
V3Line pnSection(QString title) { return {V3Line::Style::Section, std::move(title), {}}; }

// Gives null while the view has no v3 layer, whatever the actor carries. v3BaseContent relies on
// this: a role found here means its `v3` pointer is set, and it calls statusLine on it with no
// further test.
const OV3Actor *pnRole(const AiOfficeV2View &view, const OActor &actor) {
    return view.state().v3Layer ? OV3Layer::v3of(actor) : nullptr;
}

// What marks a visitor is a "presence" object in the actor's data, not the actor's kind. That is
// why callers ask this before they look at the kind.
bool pnVisitor(const OActor &actor) { return actor.data.is_object() && actor.data.contains("presence") && actor.data["presence"].is_object(); }

QColor pnStatusColour(const OActor &actor) { return QColor(QRgb(aiHex(actor.color))); }

} // namespace

// The counterpart of pnList for nested objects: the shared empty object lets a lookup be chained,
// as in pnNumber on the "build" part of a machine that has none, which then reads 0. The same
// lifetime rule holds for the reference.
const Json &v3MapIn(const Json &doc, const char *key) {
    static const Json empty = Json::object();
    if (!doc.is_object())
        return empty;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : empty;
}

// Collects the visible actors whose tile belongs to `room`, in the simulation's order. Without a
// simulation or a world the result is empty.
std::vector<OActorPtr> v3InRoom(const AiOfficeV2View &view, const ORoom &room) {
    std::vector<OActorPtr> out;
    const auto &s = view.state();
    if (!s.sim || !s.world)
        return out;
    for (const OActorPtr &a : s.sim->actors) {
        if (!a || !a->visible)
            continue;
        // The row is taken 4 units above the actor's position, so an actor at y = 5 * kOTile + 3
        // still counts for row 4, not row 5. Rounding with floor puts a position just left of zero
        // in column -1, where a plain cast would put it in column 0.
        const int tx = int(std::floor(a->x / kOTile)), ty = int(std::floor((a->y - 4) / kOTile));
        // The grid test has to come first, because the index is only meaningful for a tile inside
        // the grid. Rooms are compared by address, so `room` must be the world's own object; a
        // copy would match nobody.
        if (s.world->inGrid(tx, ty) && s.world->room[std::size_t(s.world->idx(tx, ty))] == &room)
            out.push_back(a);
    }
    return out;
}

// An actor takes precedence over a room when both are given, and with neither the head is empty.
// The label comes from the chain of cases below, the title from the actor's name or the room's.
V3PanelHead v3PanelHead(const AiOfficeV2View &view, const OActor *actor, const ORoom *room) {
    const auto &s = view.state();
    if (actor) {
        const OV3Actor *role = pnRole(view, *actor);
        QString label;
        // Visitors are sorted out before the kind is looked at, so one whose kind is "task" or
        // "agent" still gets the visitor label.
        if (pnVisitor(*actor)) {
            label = view.tr(QStringLiteral("ov3_p_title"));
        } else if (actor->kind == QLatin1String("task") && role && role->kind == QLatin1String("task")) {
            label = view.tr(QStringLiteral("ov3_task"));
            const QString tag = pnText(role->data, "model_tag");
            if (!tag.isEmpty())
                label += QStringLiteral(" · ") + tag;
        } else if (actor->kind == QLatin1String("task") && role) {
            // Reached by a "task" actor whose role is of another kind: "emu" and "qemu" share the
            // emulator label, and every other role is labelled as a build.
            label = view.tr(role->kind == QLatin1String("emu") || role->kind == QLatin1String("qemu")
                                ? QStringLiteral("ov3_b_emu")
                                : QStringLiteral("ov3_b_build"));
        } else if (actor->kind == QLatin1String("agent")) {
            label = QStringLiteral("AI");
        } else {
            // A "task" actor without a role ends up here too, for instance while the v3 layer is
            // off.
            label = view.tr(QStringLiteral("room_department"));
        }
        return {label, actor->name};
    }
    if (room)
        return {view.tr(QStringLiteral("room_label")), view.texts().roomName(*room, s.sim.get(), bool(s.v3Layer))};
    return {};
}

// Builds the lines in display order and returns early from each special case: visitor, worker with
// a role, plain actor, server room. Only a room that matches none of them reaches the general part
// at the end. As in v3PanelHead, the actor goes before the room.
std::vector<V3Line> v3BaseContent(const AiOfficeV2View &view, const OActor *actor, const ORoom *room) {
    std::vector<V3Line> out;
    const auto &s = view.state();
    const OV3Layer *v3 = s.v3Layer.get();
    // Decides how much detail is shown. Without it, names of builds and emulators, the current
    // step, machine load and the resolver's actions are left out or replaced by a general word.
    const bool full = v3 && v3->full();
    const auto tr = [&](const char *key, const OfficeParams &params = {}) { return view.tr(QString::fromLatin1(key), params); };
    if (actor) {
        if (pnVisitor(*actor)) {
            out.push_back(pnPlain(tr("ov3_p_online")));
            out.push_back(pnDim(tr("ov3_p_legend")));
            return out;
        }
        if (const OV3Actor *role = pnRole(view, *actor)) {
            // Actors with these roles get no base lines at all, not even the status line that
            // other actors start with.
            static const QStringList kOwnTabs{QStringLiteral("task"), QStringLiteral("ratt"), QStringLiteral("rclient")};
            if (kOwnTabs.contains(role->kind))
                return out;
            // A build or emulator worker.
            out.push_back(pnColoured(v3->statusLine(*actor), pnStatusColour(*actor)));
            if (const QString m = pnText(role->data, "mlabel"); !m.isEmpty())
                out.push_back(pnPlain(m));
            if (full) {
                if (const QString n = pnText(role->data, "name"); !n.isEmpty())
                    out.push_back(pnDim(n));
                if (const QString st = pnText(role->data, "step"); !st.isEmpty())
                    out.push_back(pnPlain(tr("ov3_b_step", {{QStringLiteral("s"), st}})));
            }
            // The start is in whole seconds since the epoch. A missing one reads as 0 and must be
            // skipped, or the time shown would run from 1970. With a start of 1000 and a clock at
            // 1090, _dur is given 90.
            const qint64 started = qint64(pnNumber(role->data, "started"));
            if (started > 0) {
                const qint64 now = framework::Clock::I().wallNow().toSecsSinceEpoch();
                out.push_back(pnPlain(tr("ov3_running_for", {{QStringLiteral("m"), V3ModalBody::_dur(now - started)}})));
            }
            // A section without a title still makes a label with a top margin, so it serves as a
            // gap before the source note.
            out.push_back(pnSection(QString()));
            out.push_back(pnDim(tr("ov3_b_src")));
            return out;
        }
        out.push_back(pnColoured(view._v3StatusOf(*actor), pnStatusColour(*actor)));
        // Both the intent and its requester are optional, and each is tested before it is
        // followed.
        if (actor->intent && actor->intent->requester) {
            if (const QString n = pnText(*actor->intent->requester, "name"); !n.isEmpty())
                out.push_back(pnDim(n));
        }
        if (actor->kind == QLatin1String("agent") && full) {
            // Stops at the first resolver that is busy and has actions, so the heading appears at
            // most once and later resolvers are not listed.
            for (const Json &r : pnList(v3->vps, "resolver")) {
                const Json &actions = pnList(r, "actions");
                if (actions.empty() || !pnTrue(r, "busy"))
                    continue;
                out.push_back(pnSection(tr("ov3_resolver_actions")));
                for (const Json &a : actions)
                    out.push_back(pnPlain(pnText(a, "ts") + QStringLiteral("  ") + pnText(a, "step")));
                break;
            }
        }
        return out;
    }
    if (!room)
        return out;
    // Needs the layer and its builds marked as available. Otherwise the server room falls through
    // and is described like any other room.
    if (room->key == QLatin1String("server") && v3 && pnTrue(v3->builds, "available")) {
        OfficeParams totals;
        // The totals are kept twice: as text to fill the sign's placeholders, and as numbers to
        // pick single values from. Looking up a key that buildTotals did not give yields 0, so the
        // lines below always have a number.
        std::map<QString, int> t;
        for (const auto &[k, v] : v3->buildTotals()) {
            totals.emplace_back(k, QString::number(v));
            t[k] = v;
        }
        out.push_back(pnColoured(tr("ov3_sign_builds", totals), QColor(0xFFFFB347u)));
        out.push_back(pnPlain(tr("ov3_b_slots", {{QStringLiteral("u"), QString::number(t[QStringLiteral("u")])},
                                               {QStringLiteral("t"), QString::number(t[QStringLiteral("t")])}}) +
                            QStringLiteral(" · ") +
                            tr("ov3_b_queue_build", {{QStringLiteral("n"), QString::number(t[QStringLiteral("qb")])}}) +
                            QStringLiteral(" · ") +
                            tr("ov3_b_queue_emu", {{QStringLiteral("n"), QString::number(t[QStringLiteral("qe")])}})));
        // Entries that are not objects are skipped here, since the code below reads members of `m`
        // directly.
        for (const Json &m : pnList(v3->builds, "machines")) {
            if (!m.is_object())
                continue;
            QString heading = pnText(m, "label");
            if (!pnTrue(m, "online"))
                heading += QStringLiteral(" · ") + tr("ov3_b_offline");
            out.push_back({V3Line::Style::Heading, heading.toUpper(), {}});
            const Json &b = v3MapIn(m, "build");
            // A machine with no build slots gets no build line, while the emulator line is written
            // for every machine. With 2 used of 4 the line ends in "2/4".
            if (pnNumber(b, "total") > 0)
                out.push_back(pnPlain(tr("ov3_b_build") + QStringLiteral(": ") + pnText(b, "used") + QLatin1Char('/') +
                                    pnText(b, "total")));
            const Json &e = v3MapIn(m, "emu");
            out.push_back(pnPlain(tr("ov3_b_emu") + QStringLiteral(": ") + pnText(e, "used") + QLatin1Char('/') +
                                pnText(e, "total")));
            // The processor figure decides whether the line appears; missing memory or disk
            // figures become a dash. The key must be known to exist before it is read with [],
            // because that operator cannot add a missing key to a constant document.
            if (full && m.contains("cpu_pct") && !m["cpu_pct"].is_null())
                out.push_back(pnDim(tr("ov3_b_cpu", {{QStringLiteral("c"), pnText(m, "cpu_pct")},
                                                   {QStringLiteral("m"), pnText(m, "mem_used_pct", QStringLiteral("—"))},
                                                   {QStringLiteral("d"), pnText(m, "disk_free_gb", QStringLiteral("—"))}})));
            // Each running job keeps its line when details are withheld, so the number of jobs
            // stays visible while their names do not.
            for (const Json &r : pnList(m, "running"))
                out.push_back(pnPlain(QStringLiteral("🔨 ") + (full ? pnText(r, "name") : tr("ov3_b_builder"))));
            for (const Json &r : pnList(m, "emulators"))
                out.push_back(pnPlain(QStringLiteral("📱 ") + (full ? pnText(r, "name") : tr("ov3_b_emu_actor"))));
            if (pnText(m, "kind") == QLatin1String("vps"))
                out.push_back(pnDim(tr("ov3_b_vps_note")));
        }
        const Json &recent = pnList(v3->builds, "recent");
        if (!recent.empty()) {
            out.push_back(pnSection(tr("ov3_b_recent")));
            // pnTrue is strict, so an entry with no "ok" value is marked as failed.
            for (const Json &r : recent)
                out.push_back(pnPlain((pnTrue(r, "ok") ? QStringLiteral("✔") : QStringLiteral("✖")) + QLatin1Char(' ') +
                                    (full ? pnText(r, "name") : tr("ov3_b_builder"))));
        }
        out.push_back(pnSection(QString()));
        out.push_back(pnDim(tr("ov3_b_src")));
        return out;
    }
    if (v3)
        if (const QString suffix = v3->roomSuffix(*room); !suffix.isEmpty())
            out.push_back(pnColoured(suffix, QColor(0xFF8FD6FFu)));
    const QString noteKey = QStringLiteral("roomnote_") + room->key;
    // A result that still begins with the key's own prefix is taken to mean that no note exists
    // for this room, so the raw key is never displayed.
    if (const QString note = view.tr(noteKey); !note.startsWith(QLatin1String("roomnote_")))
        out.push_back(pnDim(note));
    const std::vector<OActorPtr> people = v3InRoom(view, *room);
    // The heading counts everyone in the room but the list stops after twelve: with 15 people it
    // reads "15" and 12 lines follow.
    if (!people.empty()) {
        out.push_back(pnSection(QString::number(people.size())));
        for (std::size_t i = 0; i < people.size() && i < 12; ++i)
            out.push_back(pnPlain(people[i]->name + QStringLiteral(" · ") + view._v3StatusOf(*people[i])));
    }
    return out;
}

// Here a room with presence entries is decided first, even when an actor is given as well. After
// that the actor goes before the room, as in the functions above.
V3PanelCase v3PanelCase(const AiOfficeV2View &view, const OActor *actor, const ORoom *room) {
    const OV3Layer *v3 = view.state().v3Layer.get();
    if (room && v3 && v3->presence && v3->presence->roomEntries.count(room->key))
        return V3PanelCase::Presence;
    if (actor) {
        const OV3Actor *role = pnRole(view, *actor);
        // Covers both an actor without a role and a view without the v3 layer, since pnRole gives
        // null for either.
        if (!role)
            return V3PanelCase::PlainActor;
        if (role->kind == QLatin1String("task"))
            return V3PanelCase::VpsTask;
        if (role->kind == QLatin1String("rclient") || role->kind == QLatin1String("ratt"))
            return V3PanelCase::ReceptionActor;
        // Any role not named above counts as a machine worker, so a new kind of role lands here
        // unless it gets its own test.
        return V3PanelCase::MachineActor;
    }
    if (!room)
        return V3PanelCase::Nothing;
    if (room->key == QLatin1String("server"))
        return V3PanelCase::Server;
    if (room->key == QLatin1String("lobby"))
        return V3PanelCase::Lobby;
    if (room->key == QLatin1String("hub"))
        return V3PanelCase::Hub;
    return V3PanelCase::OtherRoom;
}

// ---- the panel ----

V3ModalBody::V3ModalBody(AiOfficeV2View &view, OActorPtr actor, ORoom *room, std::function<void()> opened,
                         QWidget *parent)
    : QWidget(parent), view_(&view), actor_(std::move(actor)), roomKey_(room ? room->key : QString()) {
    // The style sheet below selects the panel by this name; renaming it here alone would lose the
    // background.
    setObjectName(QStringLiteral("office-panel"));
    // A subclass of QWidget does not paint a style sheet background by itself, so this attribute
    // is needed for the dark ground to appear.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#office-panel { background: #1B1730; } QLabel { color: #FFFFFF; font-family: %1; }")
                      .arg(kPanelFont));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the widget inside it would otherwise paint their own ground over the
    // panel's.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    // Made without a parent because setWidget makes the scroll area its owner.
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(16, 14, 16, 16);
    column_->setSpacing(0);
    scroll->setWidget(inner);
    // Only these two tabs are rebuilt by the timer, and only while the panel is visible. A rebuild
    // replaces every widget, so on any other tab it would throw away whatever state those widgets
    // hold.
    refresh_.setCallback([this] {
        if (isVisible() && (current_ == QLatin1String("summary") || current_ == QLatin1String("now")))
            build();
    });
    refresh_.start(kRefresh, true);
    build();
    // Called after the first build, so the callback finds the header, tabs and content in place.
    if (opened)
        opened();
}

// The callback holds a bare `this`, so the timer is stopped before the members go.
V3ModalBody::~V3ModalBody() { refresh_.stop(); }

// The key is not checked here: build() falls back to the first tab if this one is not on offer.
// The rebuild happens at once and discards the tab buttons, which is why their click handler calls
// this through the event queue.
void V3ModalBody::setCurrentTab(const QString &key) {
    current_ = key;
    build();
}

// Gives a label without a parent; whoever places it in a layout passes on its ownership.
QWidget *V3ModalBody::lineView(const V3Line &line) {
    auto *l = new QLabel(line.text);
    // Names and steps come from data, so any markup in them has to appear as typed rather than be
    // interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    switch (line.style) {
    case V3Line::Style::Plain:
        l->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 14px;"));
        break;
    case V3Line::Style::Dim:
        l->setStyleSheet(QStringLiteral("color: #A7A1BD; font-size: 12px;"));
        break;
    case V3Line::Style::Coloured:
        // The name is in the form "#rrggbb", so 0xFFFFB347 becomes "#ffb347" and an alpha value
        // would not carry over.
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(line.colour.name()));
        break;
    case V3Line::Style::Section:
    case V3Line::Style::Heading:
        l->setText(line.text.toUpper());
        l->setStyleSheet(QStringLiteral("color: #B9B2CC; font-size: 11px; font-weight: 800; margin-top: 12px;"));
        break;
    }
    l->setProperty("style", int(line.style));
    return l;
}

// Makes the header, the tab bar and the content from the view's present state, and keeps only the
// selected tab between calls. Without a view it returns early and the old widgets stay.
void V3ModalBody::build() {
    if (!view_)
        return;
    ++builds_;
    // Everything below the column is made anew.
    while (QLayoutItem *item = column_->takeAt(0)) {
        // takeAt gives up only the layout item; the widget remains a child of the column's widget.
        // It is hidden at once so old and new content do not overlap, and deleted later because
        // the rebuild may have been started from one of its signals. Spacers have no widget and
        // need only the delete below.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    AiOfficeV2View &view = *view_;
    // The panel stores the room's key and looks the room up on each build, so it holds no room
    // pointer that could outlive the world it came from. An unknown key leaves the panel without a
    // room.
    const ORoom *room = view.state().world && !roomKey_.isEmpty() ? view.state().world->roomByKey(roomKey_) : nullptr;
    const V3PanelHead head = v3PanelHead(view, actor_.get(), room);

    // The header.
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QWidget *avatar = nullptr;
    // A logo is considered only when the panel is about a room; with an actor the avatar is used,
    // even if a room was given too.
    const std::optional<QString> logo = !actor_ && room ? view._v3LogoOf(*room) : std::nullopt;
    if (logo)
        avatar = new V3Logo(*logo, 46, 10, officeAvatarLook(officeAvatarScene(view), nullptr), header);
    else
        avatar = view._v3Avatar(actor_.get(), 46, header);
    // Used without a null test, so _v3Avatar has to return a widget even when there is no actor.
    avatar->setObjectName(QStringLiteral("office-panel-avatar"));
    row->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *kind = new QLabel(head.label);
    kind->setObjectName(QStringLiteral("office-panel-kind"));
    kind->setTextFormat(Qt::PlainText);
    kind->setStyleSheet(QStringLiteral("color: #B9B2CC; font-size: 12px;"));
    names->addWidget(kind);
    auto *title = new QLabel(head.title);
    title->setObjectName(QStringLiteral("office-panel-title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: #FFE9B8; font-size: 19px; font-weight: 800;"));
    names->addWidget(title);
    row->addLayout(names, 1);
    auto *badge = new QLabel(view.tr(QStringLiteral("real_data")));
    badge->setObjectName(QStringLiteral("office-panel-badge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(QStringLiteral("color: #2A1A06; background: #FFB347; border-radius: 6px; padding: 2px 6px;"
                                        " font-size: 11px; font-weight: 700;"));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("office-panel-close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: #D8D2EA; background: #2C2541; border: none;"
                                        " border-radius: 14px; min-width: 28px; max-width: 28px; min-height: 28px;"
                                        " max-height: 28px; font-size: 14px; }"));
    // When closeDialog reports that it closed nothing, the panel removes itself. The deletion is
    // deferred because the button being clicked is one of its children.
    connect(close, &QPushButton::clicked, this, [this] {
        if (!framework::closeDialog(this))
            deleteLater();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    column_->addWidget(header);

    // The base content, then the tabs over it.
    std::vector<Tab> tabs = _tabs(v3BaseContent(view, actor_.get(), room));
    // If the selected tab is no longer offered, the first one takes over. This must come before
    // _tabBar and the loop below, as both compare against `current_`. With no tabs at all the old
    // key is kept and the content stays empty.
    if (std::none_of(tabs.begin(), tabs.end(), [&](const Tab &t) { return t.key == current_; }) && !tabs.empty())
        current_ = tabs.front().key;

    column_->addSpacing(8);
    column_->addWidget(_tabBar(tabs));
    column_->addSpacing(6);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("office-panel-content"));
    auto *list = new QVBoxLayout(content_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    // _tabs has already made the widgets of every tab. Those of the current tab pass to `content_`
    // through its layout; the rest are placed nowhere and must be deleted here, or each rebuild
    // would leak them.
    for (Tab &tab : tabs) {
        if (tab.key == current_) {
            for (QWidget *w : tab.views)
                list->addWidget(w);
        } else {
            for (QWidget *w : tab.views)
                delete w;
        }
    }
    column_->addWidget(content_);
    // Takes up the spare height, so short content stays at the top.
    column_->addStretch(1);
}

// Makes a row of buttons inside a scroll area, so many tabs cannot force the panel wider. It reads
// `current_` once; a change of tab shows because build() makes a new bar.
QWidget *V3ModalBody::_tabBar(const std::vector<Tab> &tabs) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("office-panel-tabs"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    for (const Tab &tab : tabs) {
        const bool current = tab.key == current_;
        auto *b = new QPushButton(view_->tr(QStringLiteral("ov3_tab_") + tab.key));
        b->setObjectName(QStringLiteral("office-panel-tab-") + tab.key);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setCheckable(true);
        b->setChecked(current);
        b->setProperty("current", current);
        b->setAccessibleDescription(current ? QStringLiteral("selected") : QString());
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                        " border-bottom: 3px solid %2; font-size: 14px; font-weight: 800;"
                                        " padding: 4px 0; font-family: %3; }")
                             .arg(current ? QStringLiteral("#FFE9B8") : QStringLiteral("#B9B2CC"),
                                  current ? QStringLiteral("#FF9F43") : QStringLiteral("transparent"), kPanelFont));
        // The handler needs its own copy, since `tabs` is a local of build() and is gone by the
        // time of a click.
        const QString key = tab.key;
        connect(b, &QPushButton::clicked, this, [this, key] {
            // Later: the press being handled is this button's.
            QMetaObject::invokeMethod(this, [this, key] { setCurrentTab(key); }, Qt::QueuedConnection);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    scroll->setWidget(bar);
    // A scroll area does not shrink to its content's height by itself, so it is fixed from the
    // finished row, 2 pixels over the hint: 30 gives 32. The buttons must be in the row before
    // this.
    scroll->setFixedHeight(bar->sizeHint().height() + 2);
    return scroll;
}

} // namespace orvane_sales_design_tv
