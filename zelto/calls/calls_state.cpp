/*
 * Keeps the data behind the calls page and fills it from the server's call history. Each of the
 * four coroutines raises its own counter before it asks and compares it after the await, so an
 * overtaken reply is dropped. An accepted detail, chosen by the user or fetched again by a
 * refresh, also starts a detached load of that party's calls. The page learns of new state through
 * signals and then reads it from the accessors.
 */
#include "zelto/calls/calls_state.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"
#include "zelto/l10n/call_history_strings.h"

#include "framework/task.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace zelto {

namespace {

// Appends the records of `from` whose id `into` does not hold yet.
void appendNewIds(QList<CallRecord> &into, const QList<CallRecord> &from) {
    // The set also takes in the ids added on the way, so a duplicate within `from` is dropped too:
    // 9, 8 followed by 8, 7, 7 gives 9, 8, 7.
    QSet<qint64> ids;
    for (const CallRecord &r : into) ids.insert(r.id());
    for (const CallRecord &r : from) {
        if (ids.contains(r.id())) continue;
        ids.insert(r.id());
        into.append(r);
    }
}

// The result refers into `reply`, or to a shared empty object when there is no usable item, so
// callers can look up keys without a type check. It must not outlive `reply`.
const Json &replyItem(const Json &reply) {
    static const Json empty = Json::object();
    if (!reply.is_object()) return empty;
    const auto it = reply.find("item");
    return it != reply.end() && it->is_object() ? *it : empty;
}

const Json &replyField(const Json &reply, const char *key) {
    static const Json none;
    if (!reply.is_object()) return none;
    const auto it = reply.find(key);
    return it == reply.end() ? none : *it;
}

} // namespace

CallsState::CallsState(QObject *parent) : QObject(parent) {
    searchTimer_.setCallback([this] { framework::detach(load(), QStringLiteral("calls search")); });
}

CallsState::~CallsState() { dispose(); }

// The flag turns away new requests and the raised counters turn away replies to old ones. Running
// it again from the destructor does no harm.
void CallsState::dispose() {
    disposed_ = true;
    ++listLoads_;
    ++partyLoads_;
    ++selections_;
    ++refreshes_;
    searchTimer_.stop();
    afterCallTimers_.clear();
}

// The revision grows before the signal, so a listener that reads it already sees the new number.
void CallsState::bumpDetail() {
    ++detailRevision_;
    emit detailChanged();
}

void CallsState::setSearch(const QString &text) {
    search_ = text;
    searchTimer_.start(kSearchDelay);
}

// A next page is refused while a load runs, since that load may replace cursor_. A first page is
// let through and makes the running load stale.
QCoro::Task<void> CallsState::load(bool more) {
    if (disposed_ || !visible() || (more && loading_)) co_return;
    // The object may be deleted while the coroutine is suspended, so this pointer is tested before
    // members are used after an await.
    QPointer<CallsState> self(this);
    const quint64 generation = ++listLoads_;
    loading_ = true;
    error_.reset();
    emit changed();
    const QString query = search_.trimmed();
    Json params{{"limit", kPageSize}, {"q", utf8(query)}};
    if (more) params["before_id"] = cursor_;
    Json reply;
    try {
        auto request = Api::I().callHistory(QStringLiteral("list"), std::move(params));
        reply = co_await std::move(request);
    } catch (const std::exception &) {
        // An overtaken load leaves loading_ alone, because the flag now belongs to the newer one.
        if (self && generation == listLoads_) {
            loading_ = false;
            error_ = ch(QStringLiteral("history_load_error"));
            emit changed();
        }
        co_return;
    }
    if (!self || generation != listLoads_) co_return;
    // The old rows go only now, so a first page that fails leaves the previous list in place.
    if (!more) records_.clear();
    appendNewIds(records_, callRecordsOf(reply));
    cursor_ = asInt(replyField(reply, "next_cursor"));
    hasMore_ = asBool(replyField(reply, "has_more"));
    canStartCall_ = callHistoryCanStartCall(reply);
    loading_ = false;
    emit changed();
    bumpDetail();
    CallHistoryBadge::I().count().set(static_cast<int>(asInt(replyField(reply, "missed_unseen_count"))));

    qint64 highest = 0;
    // Takes the maximum, not the first record, so the mark does not depend on the order of the
    // reply.
    for (const CallRecord &r : records_) highest = std::max(highest, r.id());
    // A search leaves out calls with lower ids, which a mark through its highest id would cover as
    // well. An unfiltered list of 12, 9 and 7 sends through_id 12.
    if (!visible() || !search_.trimmed().isEmpty() || highest <= 0) co_return;
    try {
        const int session = Session::I().generation();
        auto seen = Api::I().callHistory(QStringLiteral("seen"), Json{{"through_id", highest}}, true);
        co_await std::move(seen);
        // A mark answered after a sign-out says nothing of the next session's count.
        if (Session::I().generation() != session) co_return;
        auto badge = CallHistoryBadge::I().refresh();
        co_await std::move(badge);
    } catch (const std::exception &) {
        if (self && generation == listLoads_) {
            // The rows are loaded and stay; just the mark or the badge refresh failed.
            error_ = ch(QStringLiteral("seen_sync_error"));
            emit changed();
        }
    }
}

// The conversation is compared too, so an item of another party does not become the selection. The
// id is read only after contains has found it, as a const item cannot add the key.
bool CallsState::acceptedItem(const Json &reply, qint64 conversationId, const Json &item) const {
    return asBool(replyField(reply, "ok")) && item.contains("can_call") &&
           asInt(item.contains("conversation_id") ? item["conversation_id"] : Json()) == conversationId;
}

QCoro::Task<bool> CallsState::select(CallRecord record) {
    if (disposed_) co_return false;
    QPointer<CallsState> self(this);
    const quint64 generation = ++selections_;
    const bool stored = record.id() > 0;
    Json reply;
    try {
        auto request = stored ? Api::I().callHistory(QStringLiteral("detail"), Json{{"id", record.id()}})
                              : Api::I().callHistory(QStringLiteral("contact"),
                                                     Json{{"conversation_id", record.conversationId()}});
        reply = co_await std::move(request);
    } catch (const std::exception &) {
        if (self && generation == selections_) emit toast(ch(QStringLiteral("action_error")));
        co_return false;
    }
    if (!self || generation != selections_) co_return false;
    // A refusal answered with a success status is a failure too, for a detail as for a contact.
    const Json &item = replyItem(reply);
    if (!acceptedItem(reply, record.conversationId(), item)) {
        emit toast(ch(QStringLiteral("action_error")));
        co_return false;
    }
    // Set only once the reply is accepted, so a failed choice keeps the previous detail.
    selected_ = CallRecord(item);
    bumpDetail();
    framework::detach(loadContactHistory(*selected_), QStringLiteral("party calls"));
    co_return true;
}

QCoro::Task<void> CallsState::loadContactHistory(CallRecord record, bool more) {
    const qint64 conversationId = record.conversationId();
    if (disposed_ || conversationId <= 0 || !visible()) co_return;
    // partyCursor_ belongs to the party already loaded, so it cannot page through another one.
    if (more && (partyLoading_ || conversationId != partyConversation_)) co_return;
    QPointer<CallsState> self(this);
    const quint64 generation = ++partyLoads_;
    // Another party's calls are cleared at once, before they could show under the new name. For
    // the same party they stay until the reply comes.
    if (conversationId != partyConversation_) {
        party_.clear();
        partyHasMore_ = false;
        partyCursor_ = 0;
    }
    partyConversation_ = conversationId;
    partyLoading_ = true;
    bumpDetail();
    Json params{{"limit", kPartyPageSize}, {"conversation_id", conversationId}};
    if (more) params["before_id"] = partyCursor_;
    try {
        auto request = Api::I().callHistory(QStringLiteral("list"), std::move(params));
        const Json reply = co_await std::move(request);
        if (!self || generation != partyLoads_) co_return;
        QList<CallRecord> mine;
        for (const CallRecord &r : callRecordsOf(reply))
            if (r.conversationId() == conversationId) mine.append(r);
        if (!more) party_.clear();
        appendNewIds(party_, mine);
        partyCursor_ = asInt(replyField(reply, "next_cursor"));
        partyHasMore_ = asBool(replyField(reply, "has_more"));
        partyLoading_ = false;
    } catch (const std::exception &) {
        if (!self || generation != partyLoads_) co_return;
        // The failure shows no message. With the flag down, detailCalls accepts even an empty
        // party list.
        partyLoading_ = false;
    }
    bumpDetail();
}

CallsState::DetailCalls CallsState::detailCalls(const CallRecord &record) const {
    // Puts the given record in place of its listed copy, so the list agrees with the detail.
    const auto withRecord = [&](QList<CallRecord> list) {
        for (CallRecord &r : list)
            if (record.id() > 0 && r.id() == record.id()) r = record;
        return list;
    };
    DetailCalls out;
    // While the party's first page is still on its way, the group from the main list below stands
    // in for it.
    if (partyConversation_ > 0 && record.conversationId() == partyConversation_ &&
        (!party_.isEmpty() || !partyLoading_)) {
        out.fromParty = true;
        out.entries = withRecord(party_);
        const bool listed = std::any_of(out.entries.cbegin(), out.entries.cend(),
                                        [&](const CallRecord &r) { return r.id() == record.id(); });
        if (record.id() > 0 && !listed) {
            out.entries.prepend(record);
            // A chosen call that the loaded pages lack is sorted into its place, highest id first:
            // 40 joined to 90 and 70 gives 90, 70, 40.
            std::stable_sort(out.entries.begin(), out.entries.end(),
                             [](const CallRecord &a, const CallRecord &b) { return a.id() > b.id(); });
        }
        return out;
    }
    // A party without a stored call matches no group and gets no entries.
    if (record.id() > 0) out.entries = {record};
    for (const QList<CallRecord> &group : groups())
        for (const CallRecord &r : group)
            if (record.id() > 0 && r.id() == record.id()) return DetailCalls{withRecord(group), false};
    return out;
}

QCoro::Task<void> CallsState::refreshVisible() {
    if (disposed_ || !visible()) co_return;
    QPointer<CallsState> self(this);
    const quint64 refresh = ++refreshes_;
    const quint64 selection = selections_;
    // self is tested first because the other terms read members. A selection made meanwhile also
    // ends the refresh, whose older detail would otherwise replace the user's choice.
    const auto current = [&] {
        return self && !disposed_ && visible() && refresh == refreshes_ && selection == selections_;
    };
    auto first = load();
    co_await std::move(first);
    if (!current() || !selected_) co_return;
    CallRecord source = *selected_;
    // A selected party without a stored call may have one by now. The first listed record of its
    // conversation then takes over, and its detail is asked by id.
    if (source.id() <= 0)
        for (const CallRecord &r : records_)
            if (r.conversationId() == source.conversationId()) {
                source = r;
                break;
            }
    try {
        auto request = source.id() >= 1
                           ? Api::I().callHistory(QStringLiteral("detail"), Json{{"id", source.id()}})
                           : Api::I().callHistory(QStringLiteral("contact"),
                                                  Json{{"conversation_id", source.conversationId()}});
        const Json reply = co_await std::move(request);
        if (!current()) co_return;
        const Json &item = replyItem(reply);
        if (!acceptedItem(reply, source.conversationId(), item)) co_return;
        selected_ = CallRecord(item);
        bumpDetail();
        framework::detach(loadContactHistory(*selected_), QStringLiteral("party calls"));
    } catch (const std::exception &) {
        if (!current()) co_return;
        error_ = ch(QStringLiteral("action_error"));
        emit changed();
    }
}

void CallsState::afterCallEnded() {
    if (disposed_) return;
    // Another call ending before the last timer has fired restarts the series instead of adding to
    // it.
    afterCallTimers_.clear();
    framework::detach(refreshVisible(), QStringLiteral("calls refresh"));
    for (const framework::Duration delay : {kFirstAfterCall, kSecondAfterCall}) {
        auto timer = std::make_unique<framework::Timer>();
        QPointer<CallsState> self(this);
        timer->setCallback([self] {
            if (self) framework::detach(self->refreshVisible(), QStringLiteral("calls refresh"));
        });
        timer->start(delay);
        // The vector keeps the timer alive; otherwise it would be destroyed at the end of this
        // pass, before its delay is over.
        afterCallTimers_.push_back(std::move(timer));
    }
}

} // namespace zelto
