#pragma once
// What the calls page knows and asks: the paged, searchable history list
// (without duplicate ids), the selected record with its party's own history,
// the start-calls permission, and the refreshes after a call. Every kind of
// request carries its own counter, so the newest search, page, selection or
// refresh wins and a reply that arrives after the page closed changes
// nothing. The page tells it whether it is visible; nothing is fetched while
// it is not.

#include "zelto/calls/call_history.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class CallsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kPartyPageSize = 50;
    static constexpr framework::Duration kSearchDelay{300};
    static constexpr framework::Duration kFirstAfterCall{800};
    static constexpr framework::Duration kSecondAfterCall{2500};

    explicit CallsState(QObject *parent = nullptr);
    ~CallsState() override;

    // Whether the page shows now (set by the page; true when unset).
    std::function<bool()> pageVisible;
    bool visible() const { return !pageVisible || pageVisible(); }

    // ---- the list
    const QList<CallRecord> &records() const { return records_; }
    QList<QList<CallRecord>> groups() const { return groupConsecutiveCalls(records_); }
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    qint64 cursor() const { return cursor_; }
    const std::optional<QString> &error() const { return error_; }
    bool canStartCall() const { return canStartCall_; }
    QString search() const { return search_; }
    // A typed change: the first page loads kSearchDelay after the last one.
    void setSearch(const QString &text);
    // The first page, or with `more` the next one (not while a load runs).
    QCoro::Task<void> load(bool more = false);

    // ---- the selection and the party's history
    const std::optional<CallRecord> &selected() const { return selected_; }
    // Asks "detail" (a stored call) or "contact" (a party only) and makes the
    // reply's item the selection; false when it failed (a toast was asked).
    QCoro::Task<bool> select(CallRecord record);
    QCoro::Task<void> loadContactHistory(CallRecord record, bool more = false);
    const QList<CallRecord> &party() const { return party_; }
    qint64 partyConversation() const { return partyConversation_; }
    bool partyHasMore() const { return partyHasMore_; }
    bool partyLoading() const { return partyLoading_; }
    // Grows whenever what the detail shows may have changed.
    int detailRevision() const { return detailRevision_; }

    // The calls of the party that `record`'s detail lists, and whether they
    // are the party history (which may have more).
    struct DetailCalls {
        QList<CallRecord> entries;
        bool fromParty = false;
    };
    DetailCalls detailCalls(const CallRecord &record) const;

    // ---- refreshes
    // The first page and the selection again, while visible.
    QCoro::Task<void> refreshVisible();
    // A call ended: refreshes now, after kFirstAfterCall and after kSecondAfterCall.
    void afterCallEnded();
    // The page closes: replies in flight are dropped, timers stop.
    void dispose();

signals:
    void changed();         // the list, its flags or the error changed
    void detailChanged();   // the selection or the party history changed
    void toast(const QString &text);

private:
    bool acceptedItem(const Json &reply, qint64 conversationId, const Json &item) const;
    void bumpDetail();

    QList<CallRecord> records_;
    qint64 cursor_ = 0;
    bool hasMore_ = false;
    bool loading_ = false;
    std::optional<QString> error_;
    bool canStartCall_ = false;
    QString search_;

    std::optional<CallRecord> selected_;
    QList<CallRecord> party_;
    qint64 partyConversation_ = 0;
    qint64 partyCursor_ = 0;
    bool partyHasMore_ = false;
    bool partyLoading_ = false;

    quint64 listLoads_ = 0, partyLoads_ = 0, selections_ = 0, refreshes_ = 0;
    int detailRevision_ = 0;
    bool disposed_ = false;

    framework::Timer searchTimer_;
    std::vector<std::unique_ptr<framework::Timer>> afterCallTimers_;
};

} // namespace zelto
