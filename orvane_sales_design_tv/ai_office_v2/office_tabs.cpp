// The room panel's tabs: which tabs a selection gets and what each holds,
// the building blocks they are made of, and the lists of sales, people,
// tasks, reception clients and game players. Every build reads the view's
// live state; nothing here calls the data source or keeps state.

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"
#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"
#include "orvane_sales_design_tv/ai_office_v2/office_flow.h"
#include "orvane_sales_design_tv/ai_office_v2/office_hours.h"
#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"
#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/office_v3_read.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include "framework/clock.h"
#include "framework/dialogs.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace orvane_sales_design_tv {

namespace {

namespace rd = ov3read;

// Stands in for a layer document (vps, builds, reception, fronts) when the view has no layer, so
// the reads below find nothing and take their own defaults instead of testing for null each time.
const Json kTbNoMap = Json::object();

// The list under `key`; an empty list when absent or not a list.
const Json &tbList(const Json &m, const char *key) {
    // The result is a reference into `m` or to this static list, so the caller must keep `m` alive
    // and unchanged while it iterates. The static outlives the call, which is what makes returning
    // the empty case by reference possible.
    static const Json empty = Json::array();
    const Json *v = rd::get(m, key);
    return v && v->is_array() ? *v : empty;
}

// A number made whole toward zero; `def` when absent or not a number.
qint64 tbWhole(const Json &m, const char *key, qint64 def = 0) {
    // Truncation drops the fraction on both sides of zero: 2.9 gives 2 and -2.9 gives -2. A number
    // stored as text is not parsed; it gives `def` like an absent one.
    const Json *v = rd::get(m, key);
    return v && v->is_number() ? qint64(std::trunc(v->get<double>())) : def;
}

QString tbTextOr(const Json &m, const char *key, const QString &missing) {
    // `missing` replaces only an absent key. A key that is there is shown through rd::text even
    // when that text is empty, so callers that must avoid a blank have to test for it themselves.
    return rd::get(m, key) ? rd::text(m, key) : missing;
}

QString tbNum(qint64 n) { return QString::number(n); }

// Whole seconds since the epoch, from the framework's clock rather than from Qt directly, so ages
// and waiting times here follow the same clock as the day used in _agentEvHours.
qint64 tbNow() { return framework::Clock::I().wallNow().toSecsSinceEpoch(); }

// One line of text cut with an ellipsis where the width runs out.
class TbElided : public QLabel {
public:
    // Plain text keeps names and task texts that contain markup characters from being read as rich
    // text. The ignored horizontal policy and the minimum width of 1 let a layout make the label
    // narrower than its text; without them a long text would widen the row instead of being cut.
    explicit TbElided(const QString &text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
    }

protected:
    // The cut is worked out at each paint from the current width, while text() keeps the whole
    // string, so a wider panel shows more of it again without anyone setting the text anew. The
    // base class is not called, since it would draw the uncut text as well.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A row that runs `onTap` (after the press has been handled) when released inside.
class TbTapRow : public QFrame {
public:
    // An empty function is allowed and makes a row that cannot be tapped: it keeps the normal
    // cursor and tap() does nothing. _taskList uses this for tasks with no figure in the office.
    explicit TbTapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        if (onTap_)
            setCursor(Qt::PointingHandCursor);
    }
    // The call is queued because the action is usually pick(), which closes the dialog and may
    // destroy this very row; run directly, it would return into a mouse handler of a deleted
    // widget. With `this` as context the call is dropped if the row dies first, and the queued
    // copy of the function outlives the row while it runs.
    void tap() {
        if (onTap_)
            QMetaObject::invokeMethod(this, onTap_, Qt::QueuedConnection);
    }

protected:
    // Dragging off the row before letting go cancels the tap, because the position is tested at
    // release and not at press.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            tap();
    }

private:
    std::function<void()> onTap_;
};

// The label has no parent yet. It gets an owner when a layout that belongs to a widget takes it
// in, so a label that is built but never added to one has to be deleted by whoever built it.
QLabel *tbLabel(const QString &text, const QString &css, bool wrap = true) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setStyleSheet(css);
    return l;
}

// Null entries are skipped, so a caller may leave a gap in the list. The column becomes the parent
// of the others, which means a widget can be in one column only.
QWidget *tbColumn(const std::vector<QWidget *> &views, int spacing = 4) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    for (QWidget *v : views)
        if (v)
            col->addWidget(v);
    return w;
}

// A compact entry of the presence lists: leading view, title and subtitle.
QWidget *tbCompact(QWidget *leading, const QString &title, const QString &subtitle) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("office-compact"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    h->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(tbLabel(title, QStringLiteral("color: #FFFFFF; font-size: 13px;")));
    texts->addWidget(tbLabel(subtitle, QStringLiteral("color: #B9B2CC; font-size: 12px;")));
    h->addLayout(texts, 1);
    return row;
}

} // namespace

// ---- building blocks ----

QString V3ModalBody::tr(const QString &key, const OfficeParams &params) const {
    // With no view the key itself comes back. Callers also use a returned key as a sign that there
    // is no text: the room notes in _tabs are left out when the result still starts with
    // "roomnote_".
    return view_ ? view_->tr(key, params) : key;
}

// An explicit colour wins over the dim grey, but `dim` still decides the size: a colour together
// with `dim` gives that colour at 12px, a colour alone 14px. The "line" property records which of
// the three looks was chosen, with the colour again taking precedence.
QWidget *V3ModalBody::_line(const QString &text, std::optional<QColor> c, bool dim) const {
    const QColor colour = c ? *c : dim ? QColor(0xFFA7A1BDu) : QColor(Qt::white);
    auto *l = tbLabel(text, QStringLiteral("color: %1; font-size: %2px;").arg(colour.name(), dim ? QStringLiteral("12") : QStringLiteral("14")));
    l->setObjectName(QStringLiteral("office-line"));
    l->setProperty("line", c ? QStringLiteral("coloured") : dim ? QStringLiteral("dim") : QStringLiteral("plain"));
    return l;
}

// Like tbColumn, this takes over the widgets and skips null ones. The title is always added, so a
// section with an empty list still shows its heading.
QWidget *V3ModalBody::_sec(const QString &title, const std::vector<QWidget *> &views) const {
    auto *sec = new QWidget;
    sec->setObjectName(QStringLiteral("office-sec"));
    auto *col = new QVBoxLayout(sec);
    col->setContentsMargins(0, 10, 0, 0);
    col->setSpacing(4);
    auto *t = tbLabel(title.toUpper(), QStringLiteral("color: #B9B2CC; font-size: 11px; font-weight: 800;"));
    t->setObjectName(QStringLiteral("office-sec-title"));
    col->addWidget(t);
    for (QWidget *v : views)
        if (v)
            col->addWidget(v);
    return sec;
}

// A Tile is optional, and an empty one leaves no gap in the flow. This lets a caller write a
// conditional tile in place, as the VpsTask case does with its queue position.
QWidget *V3ModalBody::_kpis(const std::vector<Tile> &tiles) const {
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("office-kpis"));
    auto *flow = new V3FlowLayout(block, 8);
    for (const Tile &tile : tiles) {
        if (!tile)
            continue;
        auto *t = new QFrame;
        t->setObjectName(QStringLiteral("office-kpi"));
        t->setMinimumWidth(104);
        t->setStyleSheet(QStringLiteral("#office-kpi { background: #231E36; border: 1px solid #3A3150; border-radius: 10px; }"));
        auto *col = new QVBoxLayout(t);
        col->setContentsMargins(10, 8, 10, 8);
        col->setSpacing(2);
        auto *value = tbLabel(tile->first, QStringLiteral("color: #FFFFFF; font-size: 18px; font-weight: 700;"), false);
        value->setObjectName(QStringLiteral("office-kpi-value"));
        auto *label = tbLabel(tile->second, QStringLiteral("color: #A7A1BD; font-size: 12px;"), false);
        label->setObjectName(QStringLiteral("office-kpi-label"));
        col->addWidget(value);
        col->addWidget(label);
        flow->addWidget(t);
    }
    return block;
}

// Negative spans, which occur when a start time lies ahead of the local clock, count as zero.
// Seconds are dropped, not rounded: 3599 gives "59min", and 3900 gives h = 1 and m = 5, shown as
// "1h05" with the minutes padded to two digits.
QString V3ModalBody::_dur(qint64 secs) {
    secs = std::max<qint64>(0, secs);
    const qint64 h = secs / 3600, m = (secs % 3600) / 60;
    return h == 0 ? QStringLiteral("%1min").arg(m) : QStringLiteral("%1h%2").arg(h).arg(m, 2, 10, QLatin1Char('0'));
}

// Zero and negative times mean that no time is known and give an empty string. Otherwise the clock
// is UTC moved by nine hours, whatever zone the machine is set to: 54000 is 15:00 UTC and comes
// out as "00:00". _agentEvHours uses the same shift to find its day.
QString V3ModalBody::_hm(qint64 secs) {
    if (secs < 1)
        return {};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).addSecs(9 * 3600);
    return at.toString(QStringLiteral("HH:mm"));
}

QWidget *V3ModalBody::statusLine(const OActor &actor) const {
    return _line(view_->_v3StatusOf(actor), QColor(QRgb(aiHex(actor.color))));
}

// Builds one row per client being served, then up to 12 waiting ones, then a line with the number
// left over. With 2 served and 15 waiting that is 2 + 12 rows and a remainder of 3. A reception
// that is not marked available shows a dash, which keeps "unknown" apart from "nobody here".
QWidget *V3ModalBody::_recepList() const {
    const OV3Layer *v3 = view_->state().v3Layer.get();
    const Json &reception = v3 ? v3->reception : kTbNoMap;
    if (!rd::isTrue(reception, "available"))
        return _line(QStringLiteral("—"), std::nullopt, true);
    const qint64 now = tbNow();
    const auto row = [&](const QString &tag, const Json &entry) {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("office-recep-row"));
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(6);
        auto *t = tbLabel(tag, QStringLiteral("color: #8FD6FF; font-weight: 700; font-size: 13px;"), false);
        t->setFixedWidth(34);
        h->addWidget(t, 0, Qt::AlignTop);
        // An entry without a start time takes `now`, so its wait reads "0min" instead of the
        // decades since the epoch that a default of 0 would give.
        const qint64 since = tbWhole(entry, "since", now);
        const QString line = (v3 ? v3->clientName(entry) : QString()) + QStringLiteral(" · ") + rd::text(entry, "product") +
                             QStringLiteral(" · ") +
                             tr(rd::text(entry, "kind") == QLatin1String("report") ? QStringLiteral("ov3_recep_report")
                                                                              : QStringLiteral("ov3_recep_chat")) +
                             QStringLiteral(" · ") + tr(QStringLiteral("ov3_recep_wait_for"), {{QStringLiteral("m"), _dur(now - since)}});
        auto *l = tbLabel(line, QStringLiteral("color: #FFFFFF; font-size: 13px;"));
        // The text may wrap, so the height is capped at two line spacings plus a small margin; a
        // long client or product name cannot push the other rows down.
        l->setMaximumHeight(l->fontMetrics().lineSpacing() * 2 + 4);
        h->addWidget(l, 1);
        return w;
    };
    std::vector<QWidget *> rows;
    for (const Json &e : tbList(reception, "serving"))
        rows.push_back(row(QStringLiteral("💬"), e));
    const Json &waiting = tbList(reception, "waiting");
    for (std::size_t i = 0; i < waiting.size() && i < 12; ++i)
        rows.push_back(row(QStringLiteral("#") + rd::text(waiting[i], "pos"), waiting[i]));
    if (rows.empty())
        return _line(tr(QStringLiteral("ov3_recep_none")), std::nullopt, true);
    if (waiting.size() > 12)
        rows.push_back(_line(tr(QStringLiteral("ov3_more"), {{QStringLiteral("n"), tbNum(qint64(waiting.size()) - 12)}}),
                             std::nullopt, true));
    return tbColumn(rows);
}

// ---- lists ----

QWidget *V3ModalBody::_sales(const std::vector<Json> &sales) const {
    // The total adds the whole part of each amount, and an amount that is missing or not a number
    // adds 0. Both tiles cover the full list, while the rows below stop after 12, so the tiles and
    // the visible rows need not add up to each other.
    qint64 sum = 0;
    for (const Json &s : sales)
        sum += tbWhole(s, "amount");
    std::vector<QWidget *> views{_kpis({Tile{{tbNum(qint64(sales.size())), tr(QStringLiteral("ov3_k_sales_today"))}},
                                        Tile{{officeYen(double(sum)), tr(QStringLiteral("ov3_k_amount"))}}})};
    if (sales.empty())
        views.push_back(_line(tr(QStringLiteral("ov3_sales_none")), std::nullopt, true));
    for (std::size_t i = 0; i < sales.size() && i < 12; ++i) {
        const Json &s = sales[i];
        const Json *amount = rd::get(s, "amount");
        QString line = _hm(tbWhole(s, "at")) + QStringLiteral("  ") +
                       officeYen(amount && amount->is_number() ? amount->get<double>() : 0) + QStringLiteral("  ") +
                       rd::text(s, "product");
        // The client is added only when there is one, so that a sale without a client does not end
        // in a bare separator.
        if (const QString client = rd::text(s, "client"); !client.isEmpty())
            line += QStringLiteral(" · ") + client;
        views.push_back(_line(line));
    }
    views.push_back(_line(tr(QStringLiteral("ov3_sales_src")), std::nullopt, true));
    return tbColumn(views);
}

std::vector<OActorPtr> V3ModalBody::_inRoom(const ORoom &room) const { return v3InRoom(*view_, room); }

// The order matters here. Closing the dialog may delete this object, and with it the row function
// that holds the actor `actor` refers to, so the view and the actor are first copied to locals.
// After closeDialog only those locals are used, and the QPointer tells whether the view itself is
// still there.
void V3ModalBody::pick(const OActorPtr &actor) {
    QPointer<AiOfficeV2View> view = view_;
    const OActorPtr a = actor;
    framework::closeDialog(this);  // may end this panel
    if (view)
        view->_v3Select(a, view->state().v3State.watchMicros());
}

// Expects no null entries, since each actor shown is dereferenced for its name and status. Rows
// stop at 12, and a last line gives the rest: 20 actors make 12 rows and a remainder of 8.
QWidget *V3ModalBody::_people(const std::vector<OActorPtr> &actors) {
    if (actors.empty())
        return _line(tr(QStringLiteral("ov3_now_none")), std::nullopt, true);
    std::vector<QWidget *> rows;
    for (std::size_t i = 0; i < actors.size() && i < 12; ++i) {
        const OActorPtr a = actors[i];
        // The function holds its own OActorPtr, not a reference into `actors`, because it runs
        // long after this method has returned and the caller's list may be gone.
        auto *row = new TbTapRow([this, a] { pick(a); });
        row->setObjectName(QStringLiteral("office-person-row"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        h->addWidget(view_->_v3Avatar(a.get(), 26));
        auto *l = new TbElided(a->name + QStringLiteral(" · ") + view_->_v3StatusOf(*a));
        l->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 13px;"));
        h->addWidget(l, 1);
        rows.push_back(row);
    }
    if (actors.size() > 12)
        rows.push_back(_line(tr(QStringLiteral("ov3_more"), {{QStringLiteral("n"), tbNum(qint64(actors.size()) - 12)}}),
                             std::nullopt, true));
    return tbColumn(rows);
}

// Builds one row per entry with no upper limit, from the current tasks or, with `recent`, from the
// finished ones. What a row reveals depends on full(): without it the title comes from displayName
// and the account, model and requester lines are left out.
QWidget *V3ModalBody::_taskList(bool recent) {
    const auto &s = view_->state();
    const OV3Layer *v3 = s.v3Layer.get();
    if (!v3)
        return _line(tr(QStringLiteral("ov3_now_none")), std::nullopt, true);
    const bool full = v3->full();
    // "today" is preferred as soon as the key is there, even if its list is empty; a day without
    // finished tasks therefore shows the "none" line and does not fall back to "recent".
    const Json &entries = !recent ? tbList(v3->vps, "tasks") : rd::get(v3->vps, "today") ? tbList(v3->vps, "today")
                                                                                      : tbList(v3->vps, "recent");
    if (entries.empty())
        return _line(tr(QStringLiteral("ov3_now_none")), std::nullopt, true);
    const qint64 now = tbNow();
    std::vector<QWidget *> rows;
    for (const Json &e : entries) {
        const Json &work = rd::mapOf(e, "work");
        const QString key = rd::text(e, "key");
        // Finds the office figure that stands for this task by comparing keys. It stays null when
        // there is no simulation or no figure, and the row is then drawn without a tap action and
        // its avatar is asked for with a null actor.
        OActorPtr actor;
        if (s.sim)
            for (const OActorPtr &a : s.sim->actors)
                if (a && a->v3Data && a->v3Data->key == key) {
                    actor = a;
                    break;
                }
        QString title;
        if (full) {
            // The first of the three keys that exists decides the title, even when its text is
            // empty, because the loop tests for presence and not for content.
            for (const char *k : {"title", "short", "name"})
                if (rd::get(e, k)) {
                    title = rd::text(e, k);
                    break;
                }
        } else {
            title = v3->displayName(e);
        }
        // The second line is chosen in a fixed order: for finished tasks the outcome, then for
        // queued ones the position and the cause of the wait, then what the work reports under
        // "now", and last the name of its phase. The queue test comes before "now", so a queued
        // task that still carries such a text shows its position.
        QString sub;
        const QString state = rd::text(e, "state");
        if (recent) {
            const OfficeParams p{{QStringLiteral("name"), QString()},
                                 {QStringLiteral("r"), tr(QStringLiteral("ov3_reason_") + tbTextOr(e, "reason", QStringLiteral("error")))}};
            sub = tr(rd::text(e, "outcome") == QLatin1String("done") ? QStringLiteral("ov3_done") : QStringLiteral("ov3_feed_fail"), p);
        } else if (state == QLatin1String("queue")) {
            // The folder a task waits for is named only with full access; for other causes, or
            // without it, the general account text appears. A missing position becomes "?".
            sub = tr(QStringLiteral("ov3_queue_pos"), {{QStringLiteral("n"), tbTextOr(e, "queue_pos", QStringLiteral("?"))}}) +
                  QStringLiteral(" · ") +
                  (rd::text(e, "reason") == QLatin1String("folder") && full
                       ? tr(QStringLiteral("ov3_wait_for"), {{QStringLiteral("name"), rd::text(e, "reason_arg")}})
                       : tr(QStringLiteral("ov3_account_wait")));
        } else if (const QString n = rd::text(work, "now"); !n.isEmpty()) {
            sub = rd::text(work, "phase") == QLatin1String("editing") ? tr(QStringLiteral("ov3_editing"), {{QStringLiteral("f"), n}}) : n;
        } else {
            sub = tr(QStringLiteral("ov3_phase_") + tbTextOr(work, "phase", QStringLiteral("working")));
        }
        auto *row = new TbTapRow(actor ? std::function<void()>([this, actor] { pick(actor); }) : std::function<void()>());
        row->setObjectName(QStringLiteral("office-task-row"));
        row->setProperty("tappable", bool(actor));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(10);
        h->addWidget(view_->_v3TaskAvatar(actor.get(), key, 42), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(tbLabel(title, QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 700;")));
        auto *subLabel = new TbElided(sub);
        subLabel->setStyleSheet(QStringLiteral("color: #8FD6FF; font-size: 12px;"));
        texts->addWidget(subLabel);
        if (full) {
            QString account = rd::text(work, "account");
            if (account.isEmpty())
                account = tr(state == QLatin1String("queue") ? QStringLiteral("ov3_account_wait") : QStringLiteral("ov3_account_unknown"));
            // The model noted in the work record wins whenever the key exists, and the entry's own
            // model is read only when it does not. An empty result from either ends up as the
            // "unknown" text.
            QString model = rd::get(work, "model") ? rd::text(work, "model") : rd::text(e, "model");
            if (model.isEmpty())
                model = tr(QStringLiteral("ov3_model_unknown"));
            texts->addWidget(tbLabel(account + QStringLiteral(" · ") + model, QStringLiteral("color: #A7A1BD; font-size: 12px;")));
            const QString who = rd::text(e, "who");
            QString req = who.isEmpty() ? tr(QStringLiteral("ov3_requester_unknown"))
                                        : tr(QStringLiteral("ov3_requested_by"), {{QStringLiteral("name"), who}});
            // A start below 1 means that no start is known, and the age is then left out.
            // Otherwise a start 3900 seconds ago adds an age of "1h05".
            if (const qint64 started = tbWhole(e, "started"); started >= 1)
                req += QStringLiteral(" · ") + tr(QStringLiteral("ov3_age"), {{QStringLiteral("m"), _dur(now - started)}});
            texts->addWidget(tbLabel(req, QStringLiteral("color: #A7A1BD; font-size: 12px;")));
        }
        h->addLayout(texts, 1);
        rows.push_back(row);
    }
    return tbColumn(rows, 6);
}

// Shows the number of players and, with full access, up to eight of them by name. No game, or a
// "players" value that is not a number, gives the "no source" line, which is kept apart from a
// known count of zero.
QWidget *V3ModalBody::_gameNow(const Json *game, bool full) const {
    const Json *players = game ? rd::get(*game, "players") : nullptr;
    if (!players || !players->is_number())
        return _line(tr(QStringLiteral("ov3_g_nosrc")), std::nullopt, true);
    const qint64 n = qint64(std::trunc(players->get<double>()));
    // The two branches differ in kind, a reference and a new value, so the result is a temporary
    // copy, and binding it to a const reference keeps it alive to the end of the method. `game`
    // cannot be null here, since `players` was found in it.
    const Json &roster = full ? tbList(*game, "roster") : Json::array();
    std::vector<QWidget *> lines;
    if (n <= 0) {
        lines.push_back(_line(tr(QStringLiteral("ov3_g_none")), std::nullopt, true));
    } else {
        // `looked` counts roster entries visited, including those skipped for not being objects,
        // and the remainder is taken from it. With 10 players and a roster of 12, eight are
        // visited and 2 remain; with 5 players and a roster of 3 the remainder is also 2. An empty
        // roster gives no remainder line, only the count in the heading.
        const std::size_t looked = std::min<std::size_t>(roster.size(), 8);
        for (std::size_t i = 0; i < looked; ++i) {
            const Json &p = roster[i];
            if (!p.is_object())
                continue;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("office-player-row"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 1, 0, 1);
            h->setSpacing(8);
            auto *dot = new QLabel;
            dot->setFixedSize(8, 8);
            dot->setStyleSheet(QStringLiteral("background: #5AF27A; border-radius: 4px;"));
            h->addWidget(dot);
            const QString first = rd::text(p, "first");
            auto *name = new TbElided(first.isEmpty() ? QStringLiteral("—") : first);
            name->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 13px;"));
            h->addWidget(name, 1);
            QStringList right;
            if (rd::get(p, "level"))
                right << tr(QStringLiteral("ov3_g_lv"), {{QStringLiteral("n"), rd::text(p, "level")}});
            if (const QString pf = rd::text(p, "platform"); !pf.isEmpty())
                right << pf.toUpper();
            h->addWidget(tbLabel(right.join(QStringLiteral(" · ")), QStringLiteral("color: #B9B2CC; font-size: 12px;"), false));
            lines.push_back(row);
        }
        if (!roster.empty() && n > qint64(looked))
            lines.push_back(_line(tr(QStringLiteral("ov3_more"), {{QStringLiteral("n"), tbNum(n - qint64(looked))}}), std::nullopt, true));
    }
    return _sec(QStringLiteral("🎮 ") + tr(QStringLiteral("ov3_g_playing"), {{QStringLiteral("n"), tbNum(n)}}), lines);
}

// The position in the list is the hour, so only an array of exactly 24 is accepted; anything else
// gives an empty vector instead of a chart with shifted hours. An element that is not a number
// becomes 0 and is not skipped, which keeps the later hours in place.
std::vector<int> V3ModalBody::_h(const Json &raw) {
    if (!raw.is_array() || raw.size() != 24)
        return {};
    std::vector<int> out;
    out.reserve(24);
    for (const Json &v : raw)
        out.push_back(v.is_number() ? jsonAsInt(v, "hour") : 0);
    return out;
}

// A series whose raw data _h rejects is still passed on, with its label and an empty vector, so
// the number and order of series do not depend on the data.
QWidget *V3ModalBody::_hours(const std::vector<RawSeries> &series, const QString &caption) const {
    V3HourSeriesList list;
    for (const auto &[label, raw] : series)
        list.emplace_back(label, _h(raw));
    return new V3Hours(std::move(list), caption, tr(QStringLiteral("ov3_today_none")), tr(QStringLiteral("ov3_table")));
}

// Counts the world document's events whose "focus" is this room, by hour. The hour is taken from
// the first clock-like part of the time text: "9:05" counts under 9 and a longer text with "14:30"
// in it under 14. The remainder by 24 keeps the index inside the vector, so "24:10" falls under 0.
std::vector<int> V3ModalBody::_roomEvHours(const QString &roomKey) const {
    std::vector<int> counts(24, 0);
    static const QRegularExpression kClock(QStringLiteral("(\\d{1,2}):\\d{2}"));
    for (const Json &ev : tbList(view_->state().v3State.worldDoc, "events")) {
        if (rd::text(ev, "focus") != roomKey)
            continue;
        const QRegularExpressionMatch m = kClock.match(rd::text(ev, "time"));
        if (!m.hasMatch())
            continue;
        ++counts[std::size_t(m.captured(1).toInt() % 24)];
    }
    return counts;
}

// Counts one agent's events of the current day by hour; without a simulation all 24 hours are 0.
// The day is the date at UTC plus nine hours, and it is compared with the first ten characters of
// the event's time as they stand.
std::vector<int> V3ModalBody::_agentEvHours(qint64 id) const {
    std::vector<int> counts(24, 0);
    const auto &s = view_->state();
    if (!s.sim)
        return counts;
    const QString today =
        framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600).toString(QStringLiteral("yyyy-MM-dd"));
    for (const Json &ev : tbList(s.sim->live, "events")) {
        // The default is a value far outside ordinary ids, so an event without an "agent_uid" is
        // not credited to an agent whose id is 0.
        if (tbWhole(ev, "agent_uid", std::numeric_limits<qint64>::min()) != id)
            continue;
        const QString at = rd::text(ev, "created_at");
        // At least 13 characters are needed for the date, one separator and a two-digit hour.
        // "2025-03-04T15:20" gives the date "2025-03-04" and, from position 11, the hour 15. An
        // hour that cannot be read counts under 0.
        if (at.size() < 13 || at.left(10) != today)
            continue;
        bool ok = false;
        const int hour = at.mid(11, 2).toInt(&ok, 10);
        ++counts[std::size_t((ok && hour >= 0 ? hour : 0) % 24)];
    }
    return counts;
}

// ---- the tab builder ----

std::vector<V3ModalBody::Tab> V3ModalBody::_tabs(const std::vector<V3Line> &base) {
    // The view must exist here, as it is dereferenced with no test. The layer, the world and the
    // simulation may each be missing; the locals below turn that into empty documents or null
    // pointers, which the cases then handle.
    AiOfficeV2View &view = *view_;
    const auto &s = view.state();
    const OV3Layer *v3 = s.v3Layer.get();
    const bool full = v3 && v3->full();
    const ORoom *room = s.world && !roomKey_.isEmpty() ? s.world->roomByKey(roomKey_) : nullptr;
    const OActor *actor = actor_.get();
    const Json &vps = v3 ? v3->vps : kTbNoMap;
    const Json &builds = v3 ? v3->builds : kTbNoMap;
    const Json &reception = v3 ? v3->reception : kTbNoMap;
    const Json &fronts = v3 ? v3->fronts : kTbNoMap;
    const qint64 now = tbNow();
    const auto T = [&](const char *key, const OfficeParams &p = {}) { return tr(QString::fromLatin1(key), p); };
    const auto dim = [&](const QString &t) { return _line(t, std::nullopt, true); };
    // Builds new widgets from `base` at each call. A widget can have only one parent, so content
    // that appears in two tabs must be built twice and not shared.
    const auto baseViews = [&] {
        std::vector<QWidget *> out;
        for (const V3Line &line : base)
            out.push_back(lineView(line));
        return out;
    };
    const auto sum = [](int a, int b) { return a + b; };
    // Sums one series over the day. A missing key, or data that is not 24 long, comes out of _h as
    // an empty vector and so gives 0.
    const auto hourTotal = [&](const Json &hours, const char *key) {
        const std::vector<int> v = _h(hours.is_object() && hours.contains(key) ? hours[key] : Json());
        return std::accumulate(v.begin(), v.end(), 0, sum);
    };
    // Each pair is the text key of the legend and then the key of the data in `hours`. A series
    // that is absent is passed as a null value, so it keeps its place and legend without any
    // figures.
    const auto chart = [&](const Json &hours, std::initializer_list<std::pair<const char *, const char *>> series,
                           const char *caption) {
        std::vector<RawSeries> list;
        for (const auto &[label, key] : series)
            list.emplace_back(T(label), hours.is_object() && hours.contains(key) ? hours[key] : Json());
        return _hours(list, T(caption));
    };
    const auto vpsChart = [&] {
        return chart(rd::mapOf(vps, "hours"), {{"ov3_lg_started", "started"}, {"ov3_lg_done", "done"}, {"ov3_lg_failed", "failed"}},
                     "ov3_today_tasks");
    };
    const auto bldChart = [&] {
        return chart(rd::mapOf(builds, "hours"), {{"ov3_lg_ok", "ok"}, {"ov3_lg_fail", "fail"}}, "ov3_today_builds");
    };
    const auto rcpChart = [&] {
        return chart(rd::mapOf(reception, "hours"), {{"ov3_lg_new", "new"}, {"ov3_lg_msgs", "msgs"}}, "ov3_today_recep");
    };
    // Deliberately not const: the tiles read it with operator[], which adds a 0 for a total that
    // is not there, so without a layer they show zeros. With u = 3 and t = 5 the builds tile reads
    // "3/5".
    std::map<QString, int> totals;
    if (v3)
        for (const auto &[k, n] : v3->buildTotals())
            totals[k] = n;
    const auto buildsTile = [&] {
        return Tile{{tbNum(totals[QStringLiteral("u")]) + QLatin1Char('/') + tbNum(totals[QStringLiteral("t")]), QStringLiteral("BUILD+EMU")}};
    };
    const Json &recTotals = rd::mapOf(reception, "totals");
    const auto recTiles = [&] {
        return _kpis({Tile{{tbTextOr(recTotals, "waiting", QStringLiteral("0")), T("ov3_k_waiting")}},
                      Tile{{tbTextOr(recTotals, "serving", QStringLiteral("0")), T("ov3_k_serving")}}});
    };
    // Fixes the names and the order of the usual four tabs. The OtherRoom case relies on "details"
    // being at index 3 when it puts its sales tab in front of it.
    const auto four = [](std::vector<QWidget *> a, std::vector<QWidget *> b, std::vector<QWidget *> c,
                         std::vector<QWidget *> d) {
        return std::vector<Tab>{{QStringLiteral("summary"), std::move(a)},
                                {QStringLiteral("now"), std::move(b)},
                                {QStringLiteral("today"), std::move(c)},
                                {QStringLiteral("details"), std::move(d)}};
    };

    // The cases dereference `room`, `actor` or the actor's role with no test of their own, so
    // v3PanelCase must return a case only when what that case uses is there. A change to its
    // conditions has to be checked against each case below.
    switch (v3PanelCase(view, actor, room)) {
    case V3PanelCase::Nothing:
        return {{QStringLiteral("summary"), baseViews()}};

    case V3PanelCase::Server:
        return four({_line(v3 ? v3->roomSuffix(*room) : QString(), QColor(0xFFFFB347u)),
                     _kpis({buildsTile(), Tile{{tbNum(totals[QStringLiteral("qb")]), T("ov3_k_queue")}},
                            Tile{{tbNum(totals[QStringLiteral("m")]), T("ov3_k_machines")}}})},
                    baseViews(), {bldChart()}, {dim(T("ov3_b_src"))});

    case V3PanelCase::MachineActor:
        return four({statusLine(*actor), _kpis({buildsTile(), Tile{{tbNum(totals[QStringLiteral("m")]), T("ov3_k_machines")}}})},
                    baseViews(), {bldChart()}, {dim(T("ov3_b_src"))});

    case V3PanelCase::Lobby:
        return four({_line(v3 ? v3->receptionSign() : QString(), QColor(0xFF8FD6FFu)), recTiles()}, {_recepList()},
                    {rcpChart()}, {dim(T("roomnote_lobby")), dim(T("ov3_recep_src"))});

    case V3PanelCase::ReceptionActor: {
        const OV3Actor &role = *OV3Layer::v3of(*actor);
        std::vector<QWidget *> details;
        // Only an actor of kind "rclient" gets a line about the conversation and its product;
        // other reception actors have just the source note under details.
        if (role.kind == QLatin1String("rclient")) {
            QString line = T(rd::text(role.data, "kind") == QLatin1String("report") ? "ov3_recep_report" : "ov3_recep_chat") +
                           QStringLiteral(" · ") + rd::text(role.data, "product");
            if (rd::isTrue(role.data, "handoff"))
                line += QStringLiteral(" · ") + T("ov3_recep_handoff");
            details.push_back(_line(line));
        }
        details.push_back(dim(T("ov3_recep_src")));
        return four({statusLine(*actor), recTiles()}, {_recepList()}, {rcpChart()}, details);
    }

    case V3PanelCase::Hub: {
        const Json &tasks = tbList(vps, "tasks");
        // Everything that is not "running" counts as queued, which includes tasks held by quota or
        // paused, and the running figure is what remains. Of five tasks with two running, one
        // queued, one on quota and one paused, the tiles show 3 and 2.
        qint64 queued = 0;
        for (const Json &t : tasks)
            if (rd::text(t, "state") != QLatin1String("running"))
                ++queued;
        const Json &hours = rd::mapOf(vps, "hours");
        // The task list also appears in the "now" tab, and each place calls _taskList() for
        // itself, because one widget cannot sit in both tabs.
        std::vector<QWidget *> details{_taskList()};
        if (const QString note = T("roomnote_hub"); !note.startsWith(QLatin1String("roomnote_")))
            details.push_back(dim(note));
        details.push_back(dim(T("ov3_note_actions")));
        return four({_line(v3 ? v3->roomSuffix(*room) : QString(), QColor(0xFF8FD6FFu)),
                     _kpis({Tile{{tbNum(queued), T("ov3_k_queue")}}, Tile{{tbNum(qint64(tasks.size()) - queued), T("ov3_k_running")}},
                            Tile{{tbNum(hourTotal(hours, "done")), T("ov3_k_done_today")}},
                            Tile{{tbNum(hourTotal(hours, "failed")), T("ov3_k_failed_today")}}})},
                    {_taskList()}, {vpsChart(), _taskList(true)}, details);
    }

    case V3PanelCase::VpsTask: {
        const OV3Actor &role = *OV3Layer::v3of(*actor);
        const Json &task = role.data;
        const Json &work = rd::mapOf(task, "work");
        const qint64 start = tbWhole(task, "started");
        const QString state = rd::text(task, "state");
        // The queue tile is filled only for state "queue" and is otherwise an empty Tile that
        // _kpis drops. A start below 1 shows a dash, since subtracting it from `now` would give a
        // running time of decades.
        std::vector<QWidget *> summary{_kpis(
            {Tile{{start < 1 ? QStringLiteral("—") : _dur(now - start), T("ov3_k_running_for")}},
             Tile{{tbTextOr(work, "files", QStringLiteral("0")), T("ov3_k_files")}},
             state == QLatin1String("queue") ? Tile{{QStringLiteral("#") + tbTextOr(task, "queue_pos", QStringLiteral("?")), T("ov3_k_queue")}}
                                             : Tile{}})};
        summary.push_back(statusLine(*actor));
        if (full)
            if (const QString title = rd::text(task, "title"); !title.isEmpty())
                summary.push_back(dim(title));
        QString phase = tr(QStringLiteral("ov3_phase_") + tbTextOr(work, "phase", QStringLiteral("working")));
        if (const QString n = rd::text(work, "now"); !n.isEmpty())
            phase += QStringLiteral(" · ") + n;
        std::vector<QWidget *> nowTab{_line(phase)};
        // As in _gameNow, this is a copy kept alive by the reference. Without full access it is
        // empty, so the tab shows the "no actions" text even if the work record has some.
        const Json &actions = full ? tbList(work, "actions") : Json::array();
        if (actions.empty())
            nowTab.push_back(dim(T("ov3_no_actions")));
        for (const Json &a : actions)
            nowTab.push_back(_line(rd::text(a, "ts") + QStringLiteral("  ✎ ") + rd::text(a, "text")));
        nowTab.push_back(dim(T("ov3_note_actions")));
        std::vector<QWidget *> details;
        if (role.outcome) {
            const Json &r = *role.outcome;
            details.push_back(_sec(T("ov3_sec_result"),
                                   {_line(QStringLiteral("⚠ ") + tr(QStringLiteral("ov3_reason_") + tbTextOr(r, "reason", QStringLiteral("error"))),
                                          QColor(0xFFFFB4A8u)),
                                    dim(T(rd::isTrue(r, "retry") ? "ov3_retry_yes" : "ov3_retry_no"))}));
        }
        // Explains why the task is not running. The reason "slot" comes first and is shown with
        // the total number of slots, or "?" if unknown; otherwise the states "quota" and "paused"
        // have their own texts, and any other state reads as waiting.
        if (state != QLatin1String("running")) {
            const QString line =
                rd::text(task, "reason") == QLatin1String("slot")
                    ? T("ov3_reason_slot", {{QStringLiteral("n"), tbTextOr(rd::mapOf(vps, "slots"), "total", QStringLiteral("?"))}})
                    : tr(QStringLiteral("ov3_phase_") + (state == QLatin1String("quota")    ? QStringLiteral("quota")
                                                         : state == QLatin1String("paused") ? QStringLiteral("paused")
                                                                                            : QStringLiteral("waiting")));
            details.push_back(_sec(T("ov3_sec_queue"), {_line(line)}));
        }
        if (full) {
            std::vector<QWidget *> engine;
            if (const QString a = rd::text(work, "account"); !a.isEmpty())
                engine.push_back(_line(T("ov3_account") + QStringLiteral(": ") + a));
            if (const QString m = rd::text(work, "model"); !m.isEmpty())
                engine.push_back(_line(T("ov3_model") + QStringLiteral(": ") + m));
            engine.push_back(dim(T("ov3_note_cost")));
            details.push_back(_sec(T("ov3_sec_engine"), engine));
            if (const QString who = rd::text(task, "who"); !who.isEmpty())
                details.push_back(_sec(T("ov3_sec_who"), {_line(who)}));
        }
        // Seconds become whole minutes by rounding, not truncation as in _dur: a median of 90
        // gives 1.5 and is shown as 2. Zero, negative and missing medians add no line.
        if (const Json *median = rd::get(work, "median_secs"); median && median->is_number() && median->get<double>() > 0)
            details.push_back(dim(T("ov3_median", {{QStringLiteral("m"), tbNum(qint64(std::round(median->get<double>() / 60)))}})));
        details.push_back(view._v3CtlSection(task));
        return four(summary, nowTab, {vpsChart()}, details);
    }

    case V3PanelCase::PlainActor: {
        std::vector<QWidget *> summary{statusLine(*actor)};
        if (s.world) {
            // Rounding down and not toward zero matters left of and above the map, where a small
            // negative position must give tile -1 and fail inGrid, not fall on tile 0. Taking 4
            // off y first makes an actor standing exactly on the line between two tiles count for
            // the upper one.
            const int tx = int(std::floor(actor->x / kOTile)), ty = int(std::floor((actor->y - 4) / kOTile));
            const ORoom *in = s.world->inGrid(tx, ty) ? s.world->room[std::size_t(s.world->idx(tx, ty))] : nullptr;
            if (in && !in->corridor)
                summary.push_back(_kpis({Tile{{view.texts().roomName(*in, s.sim.get(), bool(v3)), T("room_label")}}}));
        }
        // Only agents have events of their own to count; for other actors the chart is built with
        // no series at all.
        QWidget *today = actor->kind == QLatin1String("agent")
                             ? _hours({{T("ov3_lg_events"), Json(_agentEvHours(actor->id))}}, QString())
                             : _hours({}, QString());
        return four(summary, baseViews(), {today}, {dim(T("real_data"))});
    }

    case V3PanelCase::OtherRoom: {
        const QString key = room->key;
        // The part after "saas:" is the product's key: "saas:a_b" gives "a_b". Other rooms get an
        // empty key and match no product. `product` points into the layer's document, so it is
        // valid only for the length of this build.
        const QString productKey = key.startsWith(QLatin1String("saas:")) ? key.mid(5) : QString();
        const Json *product = nullptr;
        for (const Json &p : tbList(fronts, "products"))
            if (!productKey.isEmpty() && p.is_object() && rd::text(p, "key") == productKey)
                product = &p;
        // "saaslobby" has to be named separately, because it lacks the colon and so does not match
        // the "saas:" prefix.
        const bool salesRoom = !productKey.isEmpty() || key == QLatin1String("saaslobby") || key.startsWith(QLatin1String("dx:"));
        // The lobby collects the sales of all rooms, while any other room takes only those whose
        // "room" is its own key.
        std::vector<Json> roomSales;
        for (const Json &e : tbList(fronts, "sales"))
            if (e.is_object() && (key == QLatin1String("saaslobby") || rd::text(e, "room") == key))
                roomSales.push_back(e);
        const Json &counts = product ? rd::mapOf(*product, "count") : kTbNoMap;
        const Json *game = nullptr;
        if (key.startsWith(QLatin1String("game:")) && s.sim)
            if (const auto it = s.sim->games.find(key); it != s.sim->games.end())
                game = &it->second;
        const std::vector<OActorPtr> people = _inRoom(*room);

        std::vector<Tile> tiles{Tile{{tbNum(qint64(people.size())), T("ov3_k_people")}}};
        if (product) {
            tiles.push_back(Tile{{tbTextOr(*product, "total", QStringLiteral("0")), T("ov3_k_clients")}});
            tiles.push_back(Tile{{tbTextOr(*product, "active_now", QStringLiteral("0")), T("ov3_k_active")}});
        }
        if (salesRoom && full)
            tiles.push_back(Tile{{tbNum(qint64(roomSales.size())), T("ov3_k_sales_today")}});
        std::vector<QWidget *> summary{_kpis(tiles)};
        // Tiers appear in the order of this list, whatever order the document has, and a tier that
        // is missing, not a number or zero gets no tile.
        if (!counts.empty()) {
            std::vector<Tile> tiers;
            for (const char *name : {"paid", "trial", "free", "pending", "overdue"})
                if (const Json *c = rd::get(counts, name); c && c->is_number() && c->get<double>() > 0)
                    tiers.push_back(Tile{{jsonText(*c), tr(QStringLiteral("ov3_tier_") + QLatin1String(name))}});
            summary.push_back(_sec(T("ov3_tiers"), {_kpis(tiers)}));
        }
        std::vector<QWidget *> nowTab;
        if (key.startsWith(QLatin1String("game:")))
            nowTab.push_back(_gameNow(game, full));
        nowTab.push_back(_people(people));
        QWidget *today = nullptr;
        // The chart depends on what is known about the room: activity for a room with a product,
        // sales for the lobby with full access, and otherwise the room's own events. The lobby
        // without full access therefore shows events, and the sales series of a product is
        // likewise added only with full access.
        if (product) {
            const Json &series = rd::mapOf(*product, "series");
            std::vector<RawSeries> list{{T("ov3_lg_active"), series.contains("active") ? series["active"] : Json()}};
            if (full)
                if (const Json *flow = rd::get(*product, "flow"); flow && flow->is_object())
                    list.emplace_back(T("ov3_lg_sales"), flow->contains("n") ? (*flow)["n"] : Json());
            today = _hours(list, T("ov3_today_sampling"));
        } else if (key == QLatin1String("saaslobby") && full) {
            const Json &st = rd::mapOf(fronts, "sales_total");
            today = _hours({{T("ov3_lg_sales"), st.contains("flow") ? st["flow"] : Json()}}, T("ov3_today_sales"));
        } else {
            today = _hours({{T("ov3_lg_events"), Json(_roomEvHours(key))}}, T("ov3_today_events"));
        }
        std::vector<QWidget *> details;
        if (game && rd::get(*game, "players"))
            details.push_back(dim(T("ov3_g_src")));
        if (const QString note = tr(QStringLiteral("roomnote_") + key); !note.startsWith(QLatin1String("roomnote_")))
            details.push_back(dim(note));
        details.push_back(dim(T("real_data")));
        std::vector<Tab> tabs = four(summary, nowTab, {today}, details);
        // Index 3 is the place of "details", so the order becomes summary, now, today, sales,
        // details.
        if (salesRoom && full)
            tabs.insert(tabs.begin() + 3, Tab{QStringLiteral("sales"), {_sales(roomSales)}});
        return tabs;
    }

    case V3PanelCase::Presence: {
        // This case needs the layer, its presence data and an entry for this room; none of the
        // three is tested here, and at() has no fallback for a missing key.
        const OPresenceLayer &presence = *v3->presence;
        const QString key = room->key;
        const Json &entry = presence.roomEntries.at(key);
        // Turns the room key into the start of its tasks' names by dropping the first five
        // characters and replacing underscores: "saas:a_b" gives "a-b-". The closing hyphen keeps
        // a task named "a-bc-1" from being taken for this room.
        const QString prefix = key.mid(5).replace(QLatin1Char('_'), QLatin1Char('-')) + QLatin1Char('-');
        const auto head = [&] {
            std::vector<QWidget *> out{_line(presence.suffix(*room)), dim(T("ov3_p_legend"))};
            if (!tbList(entry, "missing").empty())
                out.push_back(dim(T("ov3_p_partial")));
            for (const Json &t : tbList(vps, "tasks")) {
                if (!t.is_object() || !rd::text(t, "name").startsWith(prefix))
                    continue;
                const QString tkey = rd::text(t, "key");
                // May be null when no figure stands for the task; the avatar is then requested
                // with a null actor and the task's key alone.
                const OActorPtr *ta = v3->actors.find(tkey);
                QString title = full ? (rd::text(t, "title").isEmpty() ? rd::text(t, "name") : rd::text(t, "title")) : T("ov3_task");
                const QString sub = rd::text(t, "state") == QLatin1String("queue")
                                        ? T("ov3_queue_pos", {{QStringLiteral("n"), tbTextOr(t, "queue_pos", QStringLiteral("?"))}})
                                        : T("ov3_phase_working");
                out.push_back(tbCompact(view._v3TaskAvatar(ta ? ta->get() : nullptr, tkey, 28), title, sub));
            }
            return out;
        };
        // Called once for the summary and once for the details, so that each tab owns its own set
        // of widgets.
        const auto withBase = [&] {
            std::vector<QWidget *> out = head();
            for (QWidget *w : baseViews())
                out.push_back(w);
            return out;
        };
        std::vector<QWidget *> nowTab = head();
        // Counts only people who have an entry for this room, so those skipped below do not use up
        // the limit of 40.
        int shown = 0;
        for (const Json &person : presence.personDocs) {
            if (shown >= 40)
                break;
            const Json *roomEntry = nullptr;
            for (const Json &r : tbList(person, "rooms"))
                if (r.is_object() && rd::text(r, "key") == key) {
                    roomEntry = &r;
                    break;
                }
            if (!roomEntry)
                continue;
            ++shown;
            const bool anonymous = rd::isTrue(person, "anonymous");
            const QString photo = rd::text(person, "photo");
            QWidget *leading = nullptr;
            // An anonymous person gets the plain icon even if a photo is on record, and the
            // general "user" text in place of the name further down. Both tests must stay in step,
            // or one of them would give the identity away.
            if (anonymous || photo.isEmpty()) {
                auto *icon = tbLabel(QStringLiteral("👤"), QStringLiteral("color: #B9B2CC; font-size: 18px;"), false);
                icon->setObjectName(QStringLiteral("office-person-icon"));
                icon->setFixedSize(28, 28);
                icon->setAlignment(Qt::AlignCenter);
                leading = icon;
            } else {
                OfficeAvatarLook look;
                look.background = QColor(0xFF2C2541u);
                look.letter = rd::text(person, "name").left(1).toUpper();
                look.photo = view._v3Abs(photo);
                leading = new OfficeAvatar(look, 28);
            }
            QString sub = rd::text(*roomEntry, "version");
            // The number of instances is shown for this one room only, and an entry that does not
            // state it counts as 1.
            if (key == QLatin1String("saas:plandra"))
                sub += QStringLiteral(" · ") + tbTextOr(*roomEntry, "instances", QStringLiteral("1")) + QLatin1Char(' ') + T("ov3_p_instances");
            nowTab.push_back(tbCompact(leading, anonymous ? T("ov3_p_user") : rd::text(person, "name"), sub));
        }
        return four(withBase(), nowTab,
                    {_line(T("ov3_p_today") + QStringLiteral(": ") + tbTextOr(entry, "today", QStringLiteral("—"))), dim(T("ov3_p_legend"))},
                    withBase());
    }
    }
    // Each case above returns, so this line is reached only for a value that has no case; the
    // panel then gets no tabs.
    return {};
}

} // namespace orvane_sales_design_tv
