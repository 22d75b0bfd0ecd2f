/*
 * Lists the conversations attached to records and, above them, the portals still waiting in the
 * shared queue. A side-effect-free pass turns the engine's lists, the four choices and the search
 * text into a listing, and rebuild() draws the filter groups, the banner and the rows from it. A
 * change in the engine asks for one gathered rebuild, while a change of choice or text rebuilds at
 * once and starts the delay before the server is asked again. The coroutines that open a
 * conversation hold the tab through a QPointer and test it after waiting, since the tab may be
 * gone by then.
 */
#include "zelto/screens/home/context_tab.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/models/json_read.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/context_creator.h"
#include "zelto/screens/home/context_row.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/site_status_group.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kContextNewGlyph = 0xE40C;

// The values a stored sector may hold. The same four are offered as options in rebuild(), and a
// value added there alone would fall back to the default when the choices are next read. The three
// lists below follow the same rule.
const QStringList &contextSectors() {
    static const QStringList v{QStringLiteral("all"), QStringLiteral("dx"), QStringLiteral("quotes"), QStringLiteral("production")};
    return v;
}
const QStringList &contextScopes() {
    static const QStringList v{QStringLiteral("mine"), QStringLiteral("all")};
    return v;
}
const QStringList &contextAudiences() {
    static const QStringList v{QStringLiteral("all"), QStringLiteral("internal"), QStringLiteral("external")};
    return v;
}
const QStringList &contextFilters() {
    static const QStringList v{QStringLiteral("active"), QStringLiteral("unread"), QStringLiteral("closed")};
    return v;
}

// Reads straight from the item's raw JSON, which is dereferenced without a test, so the item must
// carry it.
QString queueField(const ExternalQueueItem &item, const char *key) { return asStr(json_fields::at(*item.raw, key)); }
bool queueFlag(const ExternalQueueItem &item, const char *key) { return asBool(json_fields::at(*item.raw, key)); }

// Anything that is not a website visitor counts as a portal, so a kind unknown here is still
// listed.
bool isPortalItem(const ExternalQueueItem &item) { return item.kind() != QLatin1String("site"); }

FilterOpt opt(const QString &value, const QString &label) { return FilterOpt{value, label, std::nullopt, false}; }

// The failure's text for a toast: the server's message, else "HTTP " and the status.
QString failureText(const std::exception_ptr &error, const QString &fallback) {
    // An exception_ptr can be told apart by type only by throwing it again; it must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (...) {
        // Failures that did not come from the API carry no text meant for the user, so the
        // caller's text stands in.
        return fallback;
    }
}

} // namespace

// The keys are "aqui_" plus the id of the filter group in rebuild(): setPref() writes under that
// name, so a group with id "scope" is read back here from "aqui_scope". Renaming either side alone
// loses the stored choice.
ContextChoices ContextChoices::remembered() {
    ContextChoices c;
    c.sector = rememberedFilter(QStringLiteral("aqui_sector"), QStringLiteral("all"), contextSectors());
    c.scope = rememberedFilter(QStringLiteral("aqui_scope"), QStringLiteral("mine"), contextScopes());
    c.audience = rememberedFilter(QStringLiteral("aqui_audience"), QStringLiteral("all"), contextAudiences());
    c.filter = rememberedFilter(QStringLiteral("aqui_filter"), QStringLiteral("active"), contextFilters());
    return c;
}

// The conversations are not matched here against the sector, scope, state or query, because load()
// sent those with the request. The queue is one list shared with other views, so its items are
// filtered here by hand. Only the outside audience goes on to the second half, which narrows both
// lists to one status bucket.
ContextListing contextListing(const QList<Conversation> &contextList, const QList<Conversation> &mainList,
                              const std::optional<ExternalQueue> &queue, const ContextChoices &choices,
                              const QString &query) {
    ContextListing out;
    // Ids the user can already reach in the main list or in this one. A queue item with such an id
    // is left out, so no portal stands both as a conversation and as a waiting card.
    QSet<qint64> known;
    for (const Conversation &c : mainList) known.insert(c.id);
    QSet<qint64> listed;
    for (const Conversation &c : contextList) {
        // A record's conversation nobody has written in yet is not listed. It does not enter
        // `known` here either, as the test comes before the insert.
        if (!asBool(json_fields::at(*c.raw, "has_messages"))) continue;
        if (listed.contains(c.id)) continue;  // a duplicate id shows once
        listed.insert(c.id);
        known.insert(c.id);
        out.conversations << c;
    }
    const QString q = query.trimmed().toLower();
    // A waiting portal is by nature from outside and still open, so the queue has no place under
    // "internal" or "closed".
    const bool queueShown = choices.audience != QLatin1String("internal") && choices.filter != QLatin1String("closed");
    if (queueShown && queue) {
        for (const ExternalQueueItem &item : queue->items) {
            if (!isPortalItem(item) || !queueFlag(item, "has_messages") || item.isParticipant()) continue;
            if (known.contains(item.conversationId())) continue;
            if (choices.filter == QLatin1String("unread") && item.badge() <= 0) continue;
            if (choices.sector != QLatin1String("all") && queueField(item, "context_sector") != choices.sector) continue;
            if (!q.isEmpty()) {
                // The fields are joined by spaces and searched as one text, so a query may run
                // over a border: name "Ana" and company "Acme" give "ana acme", which "ana ac"
                // matches.
                const QString hay = QStringList{queueField(item, "name"), queueField(item, "company"),
                                                queueField(item, "context_code"), queueField(item, "context_title"),
                                                queueField(item, "preview")}
                                        .join(u' ')
                                        .toLower();
                if (!hay.contains(q)) continue;
            }
            out.waiting << item;
        }
    }
    // For the other audiences the bucket stays empty and the counts keep their defaults; readers
    // must look at `bucketsShown` first.
    if (choices.audience != QLatin1String("external")) return out;

    out.bucketsShown = true;
    // Gathered from the whole queue, not from `out.waiting`, so a pending item dropped by the
    // filters above still counts for its conversation's bucket.
    QSet<qint64> pendingIds;
    if (queue)
        for (const ExternalQueueItem &item : queue->items)
            if (isPortalItem(item) && item.pending()) pendingIds.insert(item.conversationId());
    auto bucketOf = [&pendingIds](const Conversation &c) {
        // A conversation without outside data has no flow of its own and counts as "active".
        return c.external().is_object() && !c.external().empty() ? c.flowBucket(&pendingIds) : QStringLiteral("active");
    };
    QStringList buckets;
    // The counts are taken before anything is narrowed. With three rows in one bucket and two in
    // another the group shows 3 and 2 whichever is chosen; counted afterwards, the other bucket
    // would drop to 0.
    for (const Conversation &c : out.conversations) buckets << bucketOf(c);
    for (const ExternalQueueItem &item : out.waiting) buckets << item.flowBucket();
    out.counts = countSiteBuckets(buckets);
    out.bucket = siteFilterEffective(QStringLiteral("portal"), out.counts);
    // The bucket is worked out again for each row with the same rules as for the counts, so the
    // number beside a status equals the rows left under it.
    if (out.bucket != QLatin1String("all")) {
        QList<Conversation> kept;
        for (const Conversation &c : out.conversations)
            if (bucketOf(c) == out.bucket) kept << c;
        out.conversations = std::move(kept);
        QList<ExternalQueueItem> waiting;
        for (const ExternalQueueItem &item : out.waiting)
            if (item.flowBucket() == out.bucket) waiting << item;
        out.waiting = std::move(waiting);
    }
    return out;
}

// The order of the tests is the rule. Listed conversations win over everything, so a failed reload
// keeps them on screen. The spinner comes before the error, so a retry after a failed first load
// spins instead of showing the old failure. Loaded, without an error, nothing waiting and the
// query "ab" gives noResults.
ContextStateLine contextStateLine(bool loading, bool loaded, const std::optional<QString> &error, bool anyConversation,
                                  bool anyWaiting, const QString &query) {
    if (anyConversation) return ContextStateLine::none;
    if (loading && !loaded) return ContextStateLine::spinner;
    if (!error) {
        // Waiting portals already fill the tab, so no empty text stands below them; an error is
        // still told, as this branch is not reached with one.
        if (anyWaiting) return ContextStateLine::none;
        return query.isEmpty() ? ContextStateLine::empty : ContextStateLine::noResults;
    }
    return ContextStateLine::error;
}

// ---- the tab

ContextTab::ContextTab(Actions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)), choices_(ContextChoices::remembered()) {
    setObjectName(QStringLiteral("context-tab"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    QPointer<ContextTab> self(this);
    auto *create = new IconBtn(kContextNewGlyph, [self] {
        if (self) framework::detach(openCreator(self), QStringLiteral("context creator"));
    }, w(QStringLiteral("context_new")), 36, 18, false, palette::kPrimary);
    create->setObjectName(QStringLiteral("aqui-new"));
    CompactFilterBar::Fields fields;
    fields.hint = w(QStringLiteral("context_search"));
    fields.keyPrefix = QStringLiteral("aqui-filters");
    fields.inset = QMargins(10, 10, 10, 2);
    fields.footer = w(QStringLiteral("context_queue_scope_hint"));
    fields.trailing = {create};
    // A report of the text already held is dropped, or it would rebuild the rows and put off the
    // reload for nothing.
    fields.onChanged = [this](const QString &t) {
        if (t == query_) return;
        set([this, t] { query_ = t; });
    };
    bar_ = new CompactFilterBar(std::move(fields), this);
    bar_->searchField()->lineEdit()->setObjectName(QStringLiteral("aqui-filters-search"));
    box->addWidget(bar_);

    banner_ = new SavedDataWarning([self] {
        if (self) framework::detach(self->load(), QStringLiteral("context list"));
    }, this);
    banner_->setObjectName(QStringLiteral("context-saved-banner"));
    banner_->hide();
    box->addWidget(banner_);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column_ = new QWidget(scroll);
    column_->setObjectName(QStringLiteral("context-rows"));
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(10, 6, 10, 24);
    rows_->setSpacing(2);
    scroll->setWidget(column_);
    box->addWidget(scroll, 1);

    reloadTimer_.setCallback([self] {
        if (self) framework::detach(self->load(), QStringLiteral("context list"));
    });
    refresh_ = new RetainedRefresh(this, [self]() -> QCoro::Task<void> {
        if (self) co_await self->load();
    });

    ChatController &engine = ChatController::I();
    // The listened values have different types, so the callback takes any argument and ignores it;
    // rebuild() reads the current values itself. One answer from the server may change several of
    // them, which is why the rebuild is requested and not run here.
    auto later = [this](const auto &) { scheduleRebuild(); };
    engine.contextConversations.listen(this, later);
    engine.contextLoading.listen(this, later);
    engine.contextLoaded.listen(this, later);
    engine.contextError.listen(this, later);
    engine.externalQueue.listen(this, later);
    engine.conversations.listen(this, later);

    // What the engine already holds is drawn first, so earlier rows are on screen while the
    // request runs.
    rebuild();
    framework::detach(load(), QStringLiteral("context list"));
}

// The timer must not fire into a tab that is being torn down.
ContextTab::~ContextTab() { reloadTimer_.stop(); }

// Nothing of the tab is touched after the wait, so it may be destroyed while the request runs. The
// outcome does not come back here: it reaches the tab through the engine values the constructor
// listens to.
QCoro::Task<void> ContextTab::load() {
    // Everything the request needs is copied before the first suspension.
    const ContextChoices c = choices_;
    const QString q = query_;
    co_await ChatController::I().refreshContext(q, c.filter, c.sector, c.scope, c.audience);
}

// The change is applied first because rebuild() reads it. The queue cards and the groups thus
// follow at once, while the server's list follows after the delay; three letters typed within 250
// ms of each other end in one request.
void ContextTab::set(const std::function<void()> &change) {
    change();
    rebuild();
    reloadTimer_.start(kReloadDelay);
}

// Used by the four remembered groups. The search text goes through set() directly and so is not
// stored.
void ContextTab::setPref(const QString &group, const QString &value, const std::function<void()> &change) {
    rememberFilter(QStringLiteral("aqui_") + group, value);
    set(change);
}

void ContextTab::scheduleRebuild() { rebuildSoon_.request(); }

// Draws everything anew from the engine's present values. The listing comes first, since the
// groups, the banner and the rows below all read it.
void ContextTab::rebuild() {
    const ChatController &engine = ChatController::I();
    listing_ = contextListing(engine.contextConversations.value(), engine.conversations.value(), engine.externalQueue.value(),
                              choices_, query_);

    // The filter groups.
    QList<FilterGroupSpec> groups;
    // Builds one group for any of the four choices; the pointer to member tells which field of
    // `choices_` a new value goes to.
    auto group = [this](const QString &id, const QString &title, QList<FilterOpt> options, const QString &value,
                        const QString &def, QString ContextChoices::*field) {
        FilterGroupSpec g;
        g.id = id;
        g.title = title;
        g.options = std::move(options);
        g.value = value;
        g.defaultValue = def;
        QPointer<ContextTab> self(this);
        // The value takes two steps: setPref() stores it under the group's id, then runs the inner
        // function, which writes the field just before the rebuild.
        g.onChange = [self, id, field](const QString &v) {
            if (self) self->setPref(id, v, [self, field, v] {
                if (self) self->choices_.*field = v;
            });
        };
        return g;
    };
    groups << group(QStringLiteral("sector"), fbCategory(),
                    {opt(QStringLiteral("all"), w(QStringLiteral("context_sector_all"))),
                     opt(QStringLiteral("dx"), w(QStringLiteral("context_sector_dx"))),
                     opt(QStringLiteral("quotes"), w(QStringLiteral("context_sector_quotes"))),
                     opt(QStringLiteral("production"), w(QStringLiteral("context_sector_production")))},
                    choices_.sector, QStringLiteral("all"), &ContextChoices::sector);
    groups << group(QStringLiteral("scope"), fbScope(),
                    {opt(QStringLiteral("mine"), w(QStringLiteral("context_scope_mine"))),
                     opt(QStringLiteral("all"), w(QStringLiteral("context_scope_all")))},
                    choices_.scope, QStringLiteral("mine"), &ContextChoices::scope);
    groups << group(QStringLiteral("audience"), fbOrigin(),
                    {opt(QStringLiteral("all"), w(QStringLiteral("context_audience_all"))),
                     opt(QStringLiteral("internal"), w(QStringLiteral("context_audience_internal"))),
                     opt(QStringLiteral("external"), w(QStringLiteral("context_audience_external")))},
                    choices_.audience, QStringLiteral("all"), &ContextChoices::audience);
    groups << group(QStringLiteral("filter"), fbState(),
                    {opt(QStringLiteral("active"), w(QStringLiteral("context_filter_active"))),
                     opt(QStringLiteral("unread"), w(QStringLiteral("context_filter_unread"))),
                     opt(QStringLiteral("closed"), fbClosed())},
                    choices_.filter, QStringLiteral("active"), &ContextChoices::filter);
    if (listing_.bucketsShown) {
        QPointer<ContextTab> self(this);
        // A status is chosen among rows that are already here, so it is saved and the tab rebuilt,
        // with no new request.
        FilterGroupSpec status = siteStatusGroupSpec(listing_.counts, listing_.bucket, [self](const QString &v) {
            siteFilterSave(QStringLiteral("portal"), v);
            if (self) self->rebuild();
        });
        status.id = QStringLiteral("status");
        groups << status;
    }
    bar_->setGroups(std::move(groups));

    const bool anyConversation = !listing_.conversations.isEmpty();
    const std::optional<QString> &error = engine.contextError.value();
    // With rows on screen a failure shows as this banner above them; without rows the error box
    // below takes its place.
    banner_->setVisible(error.has_value() && anyConversation);

    // The rows.
    while (QLayoutItem *it = rows_->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden now or it would still
            // show among the new rows. It cannot be deleted on the spot: a tap on a row reaches
            // rebuild() through pick() while that row's own handler is still running.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    if (!listing_.waiting.isEmpty()) {
        auto *queue = new ExternalQueueSection(listing_.waiting, zelto::tr("PORTAIS AGUARDANDO", "ポータル対応待ち", "PORTALS WAITING"),
                                               actions_.onOpenQueue, column_);
        queue->setObjectName(QStringLiteral("context-queue"));
        rows_->addWidget(queue);
        rows_->addSpacing(6);
    }
    QPointer<ContextTab> self(this);
    for (const Conversation &c : listing_.conversations) {
        const qint64 id = c.id;
        // An empty `resolvingId_` equals no id, so a row is busy only while its own record is
        // being resolved. The tap holds a copy of the conversation, which stays valid when the
        // listing is replaced.
        auto *row = new ContextRow(
            c, resolvingId_ == id,
            [self, c] {
                if (self) framework::detach(pick(self, c), QStringLiteral("context pick"));
            },
            [self, id] {
                if (self && self->actions_.onMenu) self->actions_.onMenu(id);
            },
            column_);
        rows_->addWidget(row);
    }
    if (!anyConversation) {
        switch (contextStateLine(engine.contextLoading.value(), engine.contextLoaded.value(), error, false,
                                 !listing_.waiting.isEmpty(), query_)) {
        case ContextStateLine::none: break;
        case ContextStateLine::spinner: {
            auto *spin = new Spinner(20, palette::kPrimaryBright, column_);
            spin->setObjectName(QStringLiteral("context-spinner"));
            rows_->addSpacing(40);
            rows_->addWidget(spin, 0, Qt::AlignHCenter);
            rows_->addSpacing(40);
            break;
        }
        case ContextStateLine::empty:
        case ContextStateLine::noResults: {
            const bool typed = !query_.isEmpty();
            auto *empty = new EmptyState(w(typed ? QStringLiteral("no_results") : QStringLiteral("context_empty")), std::nullopt,
                                         nullptr, column_);
            empty->setObjectName(QStringLiteral("context-empty"));
            rows_->addWidget(empty);
            break;
        }
        case ContextStateLine::error: {
            auto *box = new QLabel(w(QStringLiteral("context_error")), column_);
            box->setObjectName(QStringLiteral("context-error"));
            box->setAlignment(Qt::AlignCenter);
            box->setWordWrap(true);
            box->setFont(kitFont(14));
            box->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; background: #FEF2F2; border-radius: 8px; padding: 28px 12px; }"));
            rows_->addSpacing(8);
            rows_->addWidget(box);
            break;
        }
        }
    }
    // Takes the height left over, so a few rows stay at the top. It is a layout item like the rest
    // and goes with them at the next rebuild.
    rows_->addStretch(1);
}

// The conversation is taken by value because the coroutine reads it after the wait, when the row
// and the listing it came from may be gone. A participant's conversation opens directly; otherwise
// the server must first turn the record into a conversation, which needs the record's type and id.
QCoro::Task<void> ContextTab::pick(QPointer<ContextTab> self, Conversation c) {
    if (!self) co_return;
    if (c.isParticipant) {
        if (self->actions_.onOpen) self->actions_.onOpen(c.id);
        co_return;
    }
    if (!c.context) co_return;
    // Marks the row busy before the request, so its spinner shows and further taps on it are
    // ignored.
    self->resolvingId_ = c.id;
    self->rebuild();
    try {
        Json fields{{"context_type", c.context->type().toStdString()}, {"context_id", c.context->id()}};
        auto call = Api::I().chat(QStringLiteral("context_resolve"), std::move(fields));
        const Json answer = co_await std::move(call);
        // A refusal arrives as an ordinary answer. Throwing it here puts it on the same path as a
        // failed request, so both end in the toast and in the clean-up below.
        if (answerRefused(answer)) {
            // A refusal without a message of its own gets the tab's error text.
            const QString message = asStr(json_fields::at(answer, "message")).trimmed();
            throw ApiException(200, message.isEmpty() ? w(QStringLiteral("context_error")) : message, answer);
        }
        const Json &conversation = asMap(json_fields::at(answer, "conversation"));
        const qint64 id = asInt(json_fields::at(conversation, "id"));
        if (!conversation.empty() && id > 0 && self && self->actions_.onOpen) self->actions_.onOpen(id);
    } catch (...) {
        // The toast does not need the tab, so the user learns of the failure even after leaving
        // it.
        toast(failureText(std::current_exception(), w(QStringLiteral("context_error"))));
    }
    // Only the pick that owns the mark clears it. If 12 is tapped and then 15, the mark says 15;
    // the answer for 12 leaves it alone and the spinner stays on 15.
    if (self && self->resolvingId_ == c.id) {
        self->resolvingId_.reset();
        self->rebuild();
    }
}

QCoro::Task<void> ContextTab::openCreator(QPointer<ContextTab> self) {
    if (!self) co_return;
    // Copied before the sheet opens, so the creator starts on the sector chosen now, whatever
    // happens to the tab meanwhile.
    const QString sector = self->choices_.sector;
    auto sheet = showAdaptiveSheet(self, [sector] { return new ContextCreator(sector); }, 560);
    const QVariant created = co_await std::move(sheet);
    // A sheet closed without creating anything gives an invalid value, and nothing opens.
    if (!self || !created.isValid()) co_return;
    const qint64 id = created.toLongLong();
    if (id > 0 && self->actions_.onOpen) self->actions_.onOpen(id);
}

} // namespace zelto
