#pragma once
// The signed-in state: the chat server's bearer token, the current user, the
// back-office session cookie and a generation counter that lets long-running
// work notice that the session it started under has ended. Kept in the secure
// store and the preferences so that a restart resumes the session.

#include "zelto/core/models/chat_user.h"

#include "framework/broadcast.h"
#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace zelto {

class Session : public QObject {
    Q_OBJECT
public:
    static Session &I();

    // How long load() waits for the secure store before it goes on signed out.
    static constexpr framework::Duration kSecureStoreReadLimit{3000};

    // Restores token, cookie and user; runs the one-time legacy import.
    // Waits at most kSecureStoreReadLimit for the secure store: a store that
    // fails or answers later leaves the session signed out for now and sets
    // secureStoreUnavailable (nothing stored is deleted). A late answer that
    // holds a token restores the session then (changed, then restored),
    // unless the user signed in or out meanwhile.
    QCoro::Task<void> load();
    // Stores a new session. A secure-store write failure reaches the caller
    // after the in-memory session has switched.
    QCoro::Task<void> login(QString token, ChatUser user);
    // Ends the session: push sign-out, mail sign-out, then clears the
    // session and its stored credentials.
    QCoro::Task<void> logout();
    QCoro::Task<void> setUser(ChatUser user);
    // Empty counts as none; storage errors are ignored.
    QCoro::Task<void> setRevaveCookie(std::optional<QString> cookie);

    bool isLoggedIn() const { return !token_.isEmpty(); }
    // The bearer token; a null text when there is none.
    const QString &token() const { return token_; }
    const std::optional<ChatUser> &user() const { return user_; }
    qint64 userId() const { return user_ ? user_->id : 0; }
    const std::optional<QString> &revaveCookie() const { return revaveCookie_; }
    int generation() const { return generation_; }
    // True when the last load could not read the stored token (failure or
    // time limit); the root view shows it as a notice.
    framework::Observable<bool> &secureStoreUnavailable() { return secureStoreUnavailable_; }

    QSet<qint64> mutedConversationIds() const;
    void setMutedConversationIds(const QSet<qint64> &ids);
    QSet<qint64> pinnedConversationIds() const;
    void setPinnedConversationIds(const QSet<qint64> &ids);
    // Milliseconds since the epoch of the last successful sync; 0 for never.
    qint64 lastSuccessfulSyncAt() const;
    void setLastSuccessfulSyncAt(qint64 ms);

    // Signs the embedded mail client out of its own session; set by the
    // host of the mail kit. Logout ignores its errors.
    static std::function<QCoro::Task<void>()> mailSignOut;

    // Tests: forget everything in memory (the stores stay).
    void resetForTesting();

signals:
    // End of login, logout, setUser and of a late restore.
    void changed();
    // The secure store answered after load() had gone on signed out, and the
    // stored session is now restored: the engine may start.
    void restored();

private:
    Session() = default;
    QCoro::Task<void> migrateLegacy();
    void readStoredUser();
    // The late answer of load()'s token read.
    QCoro::Task<void> restoreLate(int loadGeneration, QString token);
    // Forgets the cookie and deletes its stored copy, also when none was read.
    QCoro::Task<void> dropRevaveCookie();

    QString token_;
    std::optional<ChatUser> user_;
    std::optional<QString> revaveCookie_;
    int generation_ = 0;
    bool loaded_ = false;
    framework::Observable<bool> secureStoreUnavailable_{false};
};

// Announces, once per session, that the servers rejected the current token.
class SessionExpiryBus {
public:
    using Event = std::monostate;
    static constexpr framework::Duration kRearm{3000};

    SessionExpiryBus() = delete;
    static framework::Broadcast<Event> &stream();
    // Given the token a rejected request carried. Ignored for another
    // session's token, and while this session was already reported in the
    // last 3 s.
    static void reportUnauthorized(const QString &token);
    static std::optional<int> firedGeneration();
    static void resetForTesting();
};

} // namespace zelto
