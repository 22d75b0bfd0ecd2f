#pragma once
// The memory vault of the signed-in user: the personal and the company vault,
// the assistant's pending suggestions and the auto-suggest switch, with an
// offline copy of both vaults in one cache file per user and a local ranking
// for search. Deleting, dismissing and the switch show at once and are put
// back when the server refuses; saving and approving change the vault after
// the server's reply. Results that arrive for an earlier user are dropped.
//
// Every failure of the store is a MemoryError, whose message is shown to the
// user as it stands.

#include "zelto/core/memory_records.h"
#include "zelto/core/per_user_store.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

struct MemorySaveRequest {
    MemoryVault vault = MemoryVault::personal;
    QString title;
    // Sent as typed.
    QString body;
    qint64 folderId = 0;
    // 0: a new note.
    qint64 id = 0;
    QStringList tags;
    // The `updatedAt` of the version the user started editing from.
    QString baseUpdatedAt;
    qint64 sourceConversationId = 0;
    qint64 sourceMessageId = 0;
};

class MemoryStore : public PerUserStore {
public:
    static MemoryStore &I();

    framework::Observable<MemoryVaultState> personal{MemoryVaultState::empty(MemoryVault::personal)};
    framework::Observable<MemoryVaultState> company{MemoryVaultState::empty(MemoryVault::company)};
    framework::Observable<QList<MemorySuggestion>> suggestions;
    framework::Observable<bool> autoSuggest{false};
    framework::Observable<bool> loading{false};
    // Failure of the last list request; cleared by a successful one.
    framework::Observable<std::optional<MemoryError>> error;

    const framework::Observable<MemoryVaultState> &state(MemoryVault vault) const {
        return vault == MemoryVault::company ? company : personal;
    }

    // Both vaults: the cache once, then the server. Never fails.
    QCoro::Task<void> load(bool force = false);
    // A list reply or the cache map.
    void applyListResponse(const Json &m);
    // The whole note; stores it.
    QCoro::Task<MemoryNote> get(MemoryNote note);
    // The server's hits merged with the local ranking; never fails.
    QCoro::Task<QList<MemoryNote>> search(MemoryVault vault, QString query);
    static QList<MemoryNote> searchLocal(const QList<MemoryNote> &notes, const QString &query);
    QCoro::Task<MemoryNote> save(MemorySaveRequest request);
    QCoro::Task<void> deleteNote(MemoryNote note);
    QCoro::Task<MemoryNote> approve(MemorySuggestion suggestion);
    QCoro::Task<void> dismiss(MemorySuggestion suggestion);
    QCoro::Task<void> setAutoSuggest(bool on);

    void resetForTesting();

private:
    MemoryStore();
    void resetForOwner() override;
    QCoro::Task<void> loadFor(qint64 owner);
    void readCache();
    void writeCacheNow();
    void setState(MemoryVault vault, MemoryVaultState s);
    void upsert(const MemoryNote &note, bool persist = true);
    void remove(const MemoryNote &note);

    bool listApplied_ = false;
};

} // namespace zelto
