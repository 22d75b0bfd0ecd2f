#pragma once
// The context tab: conversations attached to back-office records (work
// orders, quotes, production jobs) with the portal conversations of the
// shared waiting queue nobody has taken yet. Four remembered filters (sector,
// scope, audience, state) and the search reload the engine's list 250 ms
// after the last change; the outside audience adds the status group. A tap
// opens the conversation, asking the server for it first when the user takes
// no part yet; the "new" button opens the creator sheet.
//
// Children for widget tests: the bar under the prefix "aqui-filters"
// ("aqui-filters-search" is its text field), "aqui-new" (the creator button),
// "context-saved-banner" (SavedDataWarning), "context-rows" (the column of
// rows), "context-row-<id>" (ContextRow), "context-spinner",
// "context-empty" (EmptyState), "context-error" (the red box),
// "context-queue" (the waiting portals).

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/widgets/coalesced_call.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelto {

class CompactFilterBar;
class RetainedRefresh;
class SavedDataWarning;

// The four remembered choices.
struct ContextChoices {
    QString sector = QStringLiteral("all");
    QString scope = QStringLiteral("mine");
    QString audience = QStringLiteral("all");
    QString filter = QStringLiteral("active");
    // The signed-in user's stored choices; a value outside a choice's list gives its default.
    static ContextChoices remembered();
    bool operator==(const ContextChoices &) const = default;
};

// What the tab lists for the engine's state.
struct ContextListing {
    QList<Conversation> conversations;   // the server's order
    QList<ExternalQueueItem> waiting;    // waiting portals
    bool bucketsShown = false;           // the outside audience's status group
    SiteBucketCounts counts;
    QString bucket;                      // the effective bucket (with `bucketsShown`)
};
// `query` as typed.
ContextListing contextListing(const QList<Conversation> &contextList, const QList<Conversation> &mainList,
                              const std::optional<ExternalQueue> &queue, const ContextChoices &choices,
                              const QString &query);

// What stands where no conversation is listed.
enum class ContextStateLine { none, spinner, empty, noResults, error };
ContextStateLine contextStateLine(bool loading, bool loaded, const std::optional<QString> &error,
                                  bool anyConversation, bool anyWaiting, const QString &query);

class ContextTab : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(qint64)> onOpen;
        std::function<void(qint64)> onMenu;
        std::function<void(const ExternalQueueItem &)> onOpenQueue;
    };
    static constexpr framework::Duration kReloadDelay{250};

    explicit ContextTab(Actions actions, QWidget *parent = nullptr);
    ~ContextTab() override;

    const ContextChoices &choices() const { return choices_; }
    const QString &query() const { return query_; }
    std::optional<qint64> resolvingId() const { return resolvingId_; }
    // The listing shown now.
    const ContextListing &listing() const { return listing_; }

    // Reloads the engine's context list with the current choices.
    QCoro::Task<void> load();
    // Opens a listed conversation (resolving its context when the user takes no part yet).
    static QCoro::Task<void> pick(QPointer<ContextTab> self, Conversation c);
    // Shows the creator sheet; a created conversation opens.
    static QCoro::Task<void> openCreator(QPointer<ContextTab> self);

private:
    void set(const std::function<void()> &change);
    void setPref(const QString &group, const QString &value, const std::function<void()> &change);
    void rebuild();
    void scheduleRebuild();

    Actions actions_;
    ContextChoices choices_;
    QString query_;
    framework::Timer reloadTimer_;
    std::optional<qint64> resolvingId_;
    ContextListing listing_;
    CoalescedCall rebuildSoon_{this, [this] { rebuild(); }};

    CompactFilterBar *bar_ = nullptr;
    SavedDataWarning *banner_ = nullptr;
    QWidget *column_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    RetainedRefresh *refresh_ = nullptr;
};

} // namespace zelto
