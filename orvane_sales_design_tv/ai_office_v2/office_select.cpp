// Tapping into the office: the press recogniser beside the camera's pan and
// pinch, the hit test of actors, the routing of a tap to an actor, a room or
// nothing, selecting an actor (with the conversation it may open), the room
// panel and the tap latencies.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "orvane_sales_design_tv/ai_office_v2/office_card.h"
#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"
#include "orvane_sales_design_tv/ai_office_v2/office_select.h"
#include "orvane_sales_design_tv/office/office_city.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/dialogs.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QLineF>
#include <QLoggingCategory>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane_sales_design_tv {

// Turns presses into taps and taps into a selection. Mouse-like and touch input both feed the same
// recogniser, and a release that counts as a tap is mapped into the world, where actors are tried
// before rooms. A first tap selects and may move the camera, and a tap on what is already selected
// opens the panel. These functions keep at most one of the selected actor and the selected room
// set. The watch time of the tap travels along, so that latencies are counted from the release.
Q_DECLARE_LOGGING_CATEGORY(lcAiTv)


// ---- the press recogniser ----

void v3PressDown(V3State &v, QPointF pos, std::int64_t now) {
    // A second pointer spoils the whole gesture. Down A, down B, up A, up B gives no tap: the
    // first release still leaves a pointer down, and the second finds the drag mark, which only a
    // new lone press clears.
    ++v.pointers;
    if (v.pointers > 1) {
        v.dragged = true;
        return;
    }
    v.downPos = pos;
    v.downAt = now;
    v.dragged = false;
}

// Distance is taken from where the press began, not from the last position, and the mark stays
// once set: moving away and back is still a drag. A move of (9, 7) is about 11.4 px and keeps the
// tap; exactly 12 does too.
void v3PressMove(V3State &v, QPointF pos) {
    if (v.downPos && QLineF(*v.downPos, pos).length() > kV3TapSlop)
        v.dragged = true;
}

bool v3PressUp(V3State &v, std::int64_t now) {
    // Held at 0, so that a release without a matching press can't make the count negative and have
    // a later second finger taken for the first.
    v.pointers = std::max(0, v.pointers - 1);
    if (!v.downPos || v.dragged || v.pointers > 0)
        return false;
    v.downPos.reset();
    // The press is already forgotten here, so one held too long is used up as well. 450000 µs
    // still counts as a tap, 450001 does not.
    return now - v.downAt <= kV3TapMicros;
}

// Forgetting the press position makes sure that a release still to come can't end in a tap.
void v3PressCancel(V3State &v) {
    v.pointers = std::max(0, v.pointers - 1);
    v.downPos.reset();
}

void AiOfficeV2View::_v3Down(QPointF pos) { v3PressDown(s_.v3State, pos, s_.v3State.watchMicros()); }

void AiOfficeV2View::_v3Move(QPointF pos) { v3PressMove(s_.v3State, pos); }

void AiOfficeV2View::_v3Up(QPointF pos) {
    // One reading of the watch serves both as the end of the press and as the start of the latency
    // measurement.
    const std::int64_t now = s_.v3State.watchMicros();
    if (v3PressUp(s_.v3State, now))
        _v3Tap(pos, now);
}

void AiOfficeV2View::_v3Cancel() { v3PressCancel(s_.v3State); }

void AiOfficeV2View::v3Touch(QTouchEvent *event) {
    if (event->type() == QEvent::TouchCancel) {
        // A cancel ends the touch for all its points at once, so each gives back its place in the
        // pointer count.
        for (qsizetype i = 0; i < event->points().size(); ++i)
            _v3Cancel();
        return;
    }
    for (const QEventPoint &pt : event->points()) {
        switch (pt.state()) {
        case QEventPoint::Pressed:
            _v3Down(pt.position());
            break;
        case QEventPoint::Updated:
            _v3Move(pt.position());
            break;
        case QEventPoint::Released:
            _v3Up(pt.position());
            break;
        default:
            break;
        }
    }
}

// ---- taps ----

OActorPtr AiOfficeV2View::_v3HitActor(QPointF p) const {
    if (!s_.sim)
        return nullptr;
    OActorPtr best;
    double bestScore = 0;
    for (const OActorPtr &a : s_.sim->actors) {
        if (!a || !a->visible)
            continue;
        const double dx = std::abs(p.x() - a->x);
        if (dx > 10)
            continue;
        const double dy = p.y() - (a->y - 12);
        if (dy < -16 || dy > 15)
            continue;
        // Vertical distance weighs half: an actor 8 off vertically scores 32 and beats one 6 off
        // sideways, with 36. On equal scores the earlier actor in the list stays.
        const double score = dx * dx + 0.5 * dy * dy;
        if (!best || score < bestScore) {
            best = a;
            bestScore = score;
        }
    }
    return best;
}

ORoom *AiOfficeV2View::roomAt(QPointF world) const {
    if (!s_.world)
        return nullptr;
    // Rounded down rather than cut off, so that a point just left of the map, at tile -0.5,
    // becomes -1 and is rejected instead of landing in column 0.
    const int tx = int(std::floor(world.x() / kOTile)), ty = int(std::floor(world.y() / kOTile));
    if (tx < 0 || tx >= s_.world->W || ty < 0 || ty >= kOWorldH || !s_.world->inGrid(tx, ty))
        return nullptr;
    return s_.world->room[std::size_t(s_.world->idx(tx, ty))];
}

void AiOfficeV2View::_v3Tap(QPointF at, std::int64_t t) {
    if (!s_.world)
        return;
    V3State &v = s_.v3State;
    const QPointF w = toWorld(at);
    if (const OActorPtr actor = _v3HitActor(w)) {
        if (actor == v.selActor)
            _v3Modal(t);
        else
            _v3Select(actor, t);
        return;
    }
    ORoom *room = roomAt(w);
    // Corridors, yards and places without a room clear the selection. The camera goes back to the
    // floor only if something was selected and the camera preference isn't "free", so a tap on
    // empty ground doesn't move it needlessly.
    if (!room || room->corridor || room->yard) {
        const bool had = v.selActor || v.selRoom;
        v.selActor.reset();
        v.selRoom = nullptr;
        v.follow = false;
        s_.target.reset();
        if (had && v.camPref != QLatin1String("free"))
            _v3Floor(v.floor, kSelectGlide);
        _uiTick();
        return;
    }
    // Needs the room itself to be the selection. While an actor is selected, a tap on a room
    // selects that room first.
    if (room == v.selRoom && !v.selActor) {
        _v3Modal(t);
        return;
    }
    v.selActor.reset();
    s_.target.reset();
    v.selRoom = room;
    v.selAt = t;
    // With the camera preference set to "room", the tapped room also becomes the remembered one.
    if (v.camPref == QLatin1String("room")) {
        v.roomKey = room->key;
        _v3SavePref(QStringLiteral("room"), room->key);
    }
    _v3Room(*room, kSelectGlide);
    _uiTick();
}

void AiOfficeV2View::_v3Select(const OActorPtr &actor, std::int64_t t) {
    if (!actor)
        return;
    V3State &v = s_.v3State;
    v.selActor = actor;
    v.selRoom = nullptr;
    v.selAt = t;
    v.follow = true;
    s_.target = Target{QStringLiteral("actor"), nullptr, actor};
    // Drops a glide already under way, so that it doesn't pull against following the actor.
    s_.tweenStart = -1;
    // Glides in only from well outside the room zoom: with a room zoom of 2, anything below 1.6.
    // Closer views keep their zoom.
    if (s_.zoom < 0.8 * _roomZ()) {
        s_.fromX = s_.camX;
        s_.fromY = s_.camY;
        s_.fromZoom = s_.zoom;
        s_.toX = actor->x;
        s_.toY = actor->y - 20;
        s_.toZoom = _roomZ();
        s_.tweenDur = kSelectGlide;
        s_.tweenStart = s_.clock->t;
    }
    _uiTick();
    v3Converse(*actor);
}

// Opens what belongs to the actor's kind, provided the city map holds a literal true under
// "enabled". An agent needs a positive id, and 7 gives the thread "agent:7"; a person goes to the
// host's chat callback, if one is set; a task needs its role from the layer.
void AiOfficeV2View::v3Converse(const OActor &actor) {
    const Json &city = v3MapIn(s_.v3State.worldDoc, "city");
    const auto enabled = city.find("enabled");
    if (enabled == city.end() || *enabled != Json(true))
        return;
    const Json copy = cityMap(city.contains("copy") ? city["copy"] : Json());
    if (actor.kind == QLatin1String("agent")) {
        if (actor.id <= 0)
            return;
        const Json item{{"thread", "agent:" + std::to_string(actor.id)}, {"title", actor.name.toStdString()}};
        framework::detach(showOfficeAgentConversation(this, copy, lang(), source_, item),
                          QStringLiteral("office conversation"));
    } else if (actor.kind == QLatin1String("person")) {
        if (host_.openChat)
            host_.openChat(actor.id);
    } else if (actor.kind == QLatin1String("task")) {
        const OV3Actor *role = s_.v3Layer ? OV3Layer::v3of(actor) : nullptr;
        if (!role || role->kind != QLatin1String("task"))
            return;
        // Without a copy map in the document, a task's conversation uses the office's own texts.
        const bool copyIsMap = city.contains("copy") && city["copy"].is_object();
        framework::detach(showOfficeAgentConversation(this, copyIsMap ? copy : texts_.texts(), lang(), source_,
                                                      cityMap(role->data)),
                          QStringLiteral("office conversation"));
    }
}

void AiOfficeV2View::_v3Modal(std::int64_t t) {
    V3State &v = s_.v3State;
    if (!v.selActor && !v.selRoom)
        return;
    QPointer<AiOfficeV2View> self(this);
    // The panel may report its opening after the view is gone, hence the guarded pointer in the
    // callback.
    auto *body = new V3ModalBody(*this, v.selActor, v.selRoom, [self, t] {
        if (self)
            self->_v3Measure(&V3State::modalLat, t, QStringLiteral("tap->modal"));
    });
    framework::DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    if (!options.navigator)
        options.navigator = framework::Navigator::root();
    options.barrier = QColor(0, 0, 0, 0x99);
    options.ownCard = true;  // the panel is its own dark card
    if (width() >= kDialogWidth) {
        body->setMaximumSize(560, 640);
        body->setMinimumSize(std::min(500, width() - 40), std::min(520, height() - 80));  // room for the tiles and the chart
        body->setProperty("dialog", true);
        framework::detach(framework::showAppDialog(body, options), QStringLiteral("office room panel"));
    } else {
        body->setMaximumHeight(int(0.78 * height()));
        body->setProperty("dialog", false);
        body->setStyleSheet(body->styleSheet() +
                            QStringLiteral(" #office-panel { border-top-left-radius: 14px; border-top-right-radius: 14px; }"));
        framework::detach(framework::showAppSheet(body, options), QStringLiteral("office room panel"));
    }
}

// Only queues the measurement and asks for a repaint; the time is taken when the queue is flushed.
void AiOfficeV2View::_v3Measure(std::vector<double> V3State::*list, std::int64_t t0, const QString &label) {
    pendingMeasures_.push_back(PendingMeasure{list, t0, label});
    update();
}

void AiOfficeV2View::flushMeasures() {
    if (pendingMeasures_.empty())
        return;
    std::vector<PendingMeasure> due;
    // The queue is emptied before it is worked through, and all entries share one end time. A
    // difference of 85000 µs is stored as 85.0 ms, and the oldest value drops out once a list
    // exceeds its limit.
    due.swap(pendingMeasures_);
    const std::int64_t now = s_.v3State.watchMicros();
    for (const PendingMeasure &m : due) {
        std::vector<double> &values = s_.v3State.*(m.list);
        const double ms = double(now - m.t0) / 1000;
        values.push_back(ms);
        if (values.size() > std::size_t(kMaxLatencies))
            values.erase(values.begin());
        qCDebug(lcAiTv).noquote() << QStringLiteral("[ov3-perf] %1 %2 ms").arg(m.label, QString::number(ms, 'f', 1));
    }
}

std::optional<QString> AiOfficeV2View::_v3LogoOf(const ORoom &room) const {
    const std::optional<QString> file = v3LogoFile(room.key);
    if (!file)
        return std::nullopt;
    return _v3Abs(*file);
}

} // namespace orvane_sales_design_tv
