// Presence patched into every list that shows users, the user's own status
// choice, and the user's typing signals.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// patchUserPresence writes one user's presence into the contacts, the conversations' counterparts
// and the session user. updatePresence stores the user's own choice first, then sends it and
// passes the server's version to applyUserPresence. sendTyping goes through one TypingSignals
// object, whose callbacks send a signal in a detached task and tell whether a conversation may
// have one. A failed typing call is only logged; a failed status change is also reported to the
// user.
Q_LOGGING_CATEGORY(lcPresence, "zelto-presence")

namespace {

QCoro::Task<void> sendTypingQuietly(qint64 conversationId, bool start, bool recording) {
    Json params{{"conversation_id", conversationId}, {"state", start ? "start" : "stop"}};
    // The phase goes with a start only; a stop is sent without it even when recording is set.
    if (start && recording) params["phase"] = "recording";
    try {
        auto call = Api::I().chat(QStringLiteral("typing"), std::move(params));
        co_await std::move(call);
    } catch (...) {
        qCDebug(lcPresence) << "typing failed:" << framework::describeError(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> ChatController::patchUserPresence(qint64 userId, QString manualPresence, QString presence) {
    if (userId <= 0 || (manualPresence.isEmpty() && presence.isEmpty())) co_return;
    // An empty argument means "not given" and leaves that field untouched. With an empty
    // manualPresence and a presence of "away", only the presence changes.
    ChatUser::Changes changes;
    if (!presence.isEmpty()) changes.presence = presence;
    if (!manualPresence.isEmpty()) changes.manualPresence = manualPresence;

    const QList<ChatUser> &people = contacts.value();
    // The list is rebuilt and published only if it holds this user, so an update about anyone else
    // does not disturb its observers.
    if (std::any_of(people.cbegin(), people.cend(), [&](const ChatUser &u) { return u.id == userId; })) {
        QList<ChatUser> next;
        next.reserve(people.size());
        for (const ChatUser &u : people) next.push_back(u.id == userId ? u.copyWith(changes) : u);
        contacts.force(std::move(next));
    }
    const QList<Conversation> &list = conversations.value();
    // Tests that otherUser exists before reading it; the copy below dereferences it only after
    // this test has passed.
    const auto counterpart = [userId](const Conversation &c) { return c.otherUser && c.otherUser->id == userId; };
    if (std::any_of(list.cbegin(), list.cend(), counterpart)) {
        QList<Conversation> next;
        next.reserve(list.size());
        for (const Conversation &c : list) {
            if (!counterpart(c)) {
                next.push_back(c);
                continue;
            }
            Conversation::Changes patched;
            patched.otherUser = c.otherUser->copyWith(changes);
            next.push_back(c.copyWith(patched));
        }
        conversations.force(std::move(next));
    }
    // The session user comes last because storing it is the one step that suspends; by then both
    // lists are already patched.
    if (const auto &user = Session::I().user(); user && user->id == userId) {
        auto store = Session::I().setUser(user->copyWith(changes));
        co_await std::move(store);
    }
}

QCoro::Task<void> ChatController::updatePresence(QString manualPresence) {
    const ChatUser current = me();
    // "auto" keeps the presence now shown until the server answers, "available" shows as "online",
    // and any other choice, such as "away", shows as itself.
    const QString shown = manualPresence == QLatin1String("auto")        ? current.presence
                          : manualPresence == QLatin1String("available") ? QStringLiteral("online")
                                                                         : manualPresence;
    try {
        // Stored before the call, so the choice survives a failed request. Without a user id
        // nothing is stored, but the call is still made.
        if (current.id > 0) {
            ChatUser::Changes changes;
            changes.manualPresence = manualPresence;
            changes.presence = shown;
            auto store = Session::I().setUser(current.copyWith(changes));
            co_await std::move(store);
        }
        auto call = Api::I().chat(QStringLiteral("presence"), Json{{"manual_presence", manualPresence.toStdString()}});
        const Json reply = co_await std::move(call);
        const Json &user = asMap(json_fields::at(reply, "current_user"));
        if (user.empty()) co_return;
        const ChatUser u = ChatUser::fromJson(user);
        // An empty manual choice is passed on as "auto", so the value applied names a choice.
        auto apply = applyUserPresence(u.id, u.manualPresence.isEmpty() ? QStringLiteral("auto") : u.manualPresence, u.presence);
        co_await std::move(apply);
    } catch (...) {
        qCDebug(lcPresence) << "manual presence failed:" << framework::describeError(std::current_exception());
        say(s(QStringLiteral("toast_status_saved_local")));  // the engine is never destroyed
    }
}

void ChatController::sendTyping(qint64 conversationId, bool active, bool recording) {
    // Created on first use and then kept, so successive signals go through the same object.
    if (!typing_) {
        typing_ = std::make_unique<TypingSignals>(
            [](qint64 id, bool start, bool rec) {
                framework::detach(sendTypingQuietly(id, start, rec), QStringLiteral("typing"));
            },
            [this](qint64 id) {
                if (Session::I().token().isEmpty()) return false;
                const auto c = conversation(id);
                // A conversation not in the list is allowed; only one known to be the user's own
                // is turned down.
                return !(c && c->isSelf());
            });
    }
    typing_->signal(conversationId, active, recording);
}

} // namespace zelto
