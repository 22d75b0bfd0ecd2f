// The user's own reactions, shown at once and corrected by the server, and
// forwarding a message to another conversation.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Toggling a reaction publishes a local guess, sends the request, then replaces the guess with the
// list from the reply, or with the earlier list when the request fails. These steps share one path
// through editListedMessage, and after the network wait runGeneration_ decides whether the result
// still belongs to the current run. Forwarding changes no message list here; it reports its
// outcome through say().
Q_LOGGING_CATEGORY(lcReactions, "zelto-reactions")

namespace {

// The reactions with the user's own `emoji` toggled, in their order.
QList<Reaction> toggledReactions(const QList<Reaction> &old, const QString &emoji) {
    QList<Reaction> next;
    next.reserve(old.size() + 1);
    bool found = false;
    for (const Reaction &r : old) {
        if (r.emoji != emoji) {
            next.push_back(r);
            continue;
        }
        found = true;
        Reaction changed = r;
        // A count of 2 without the user's own becomes 3 and mine; toggling again gives 2. An own
        // reaction with count 1 falls to 0 and is dropped from the list.
        changed.count = r.mine ? r.count - 1 : r.count + 1;
        changed.mine = !r.mine;
        if (changed.count > 0) next.push_back(changed);
    }
    if (!found) next.push_back(Reaction{emoji, 1, true, {}});
    return next;
}

} // namespace

QCoro::Task<void> ChatController::react(Message message, QString emoji) {
    // Pending messages carry id 0 until the server answers, so there is nothing yet that the
    // request could name.
    if (message.id <= 0 || emoji.isEmpty()) co_return;
    const int run = runGeneration_;
    // Each step changes only the reactions, of the message as it stands then;
    // a message deleted meanwhile keeps none.
    const auto setReactions = [this, &message](const std::function<QList<Reaction>(const Message &)> &of) {
        editListedMessage(message, [&of](Message &m) {
            if (m.deleted) return false;
            MessageChanges change;
            change.reactions = of(m);
            m = m.copyWith(change);
            return true;
        });
    };
    const QList<Reaction> before = message.reactions;
    setReactions([&emoji](const Message &m) { return toggledReactions(m.reactions, emoji); });
    try {
        auto call = Api::I().chat(QStringLiteral("react"), Json{{"message_id", message.id}, {"emoji", utf8(emoji)}});
        const Json reply = co_await std::move(call);
        if (run != runGeneration_) co_return;
        // A refusal can arrive in a successful HTTP answer; throwing sends it through the same
        // rollback as a network failure.
        if (answerRefused(reply)) throw ApiException(200, asStr(json_fields::at(reply, "error")), reply);
        const Json &list = json_fields::at(reply, "reactions");
        if (!list.is_array()) co_return;  // the local guess stays
        // Message::fromJson is the parser for reactions, so the answered list is put into a
        // complete message and read back from there.
        Json m = message.toJson();
        m["reactions"] = list;
        const QList<Reaction> answered = Message::fromJson(m, message.conversationId).reactions;
        setReactions([&answered](const Message &) { return answered; });
    } catch (...) {
        qCDebug(lcReactions) << "reaction failed:" << framework::describeError(std::current_exception());
        // After a change of run the lists are no longer this call's to correct, so the rollback is
        // skipped.
        if (run == runGeneration_) setReactions([&before](const Message &) { return before; });
    }
}

QCoro::Task<void> ChatController::forward(qint64 targetConversationId, Message message) {
    const auto failed = [] { return tr("Não foi possível encaminhar.", "転送できませんでした。", "Could not forward the message."); };
    if (message.id <= 0 || targetConversationId <= 0) co_return;
    try {
        auto call = Api::I().chat(QStringLiteral("forward_message"), Json{{"message_id", message.id},
                                                                         {"conversation_id", targetConversationId},
                                                                         {"ui_lang", utf8(AppLang::current())}});
        const Json reply = co_await std::move(call);
        if (answerRefused(reply)) {
            say(failed());
            co_return;
        }
        const auto target = conversation(targetConversationId);
        // The target may be absent from the loaded conversations; the text then gets an empty
        // name.
        say(s(QStringLiteral("chat_forward_done"), {target ? target->displayName() : QString()}));
    } catch (...) {
        qCDebug(lcReactions) << "forwarding failed:" << framework::describeError(std::current_exception());
        say(failed());
    }
}

} // namespace zelto
