/*
 * Collects names for a bubble's mentions from one source after another, going on only while some
 * mentioned id still lacks a name. bubbleMentionNames never waits: if ids stay unnamed and no
 * member list is stored, it starts a detached request and returns what it has. The reply fills the
 * shared member map and then raises the revision, so a repeated call can take the names from
 * there.
 */
#include "zelto/core/mention_names.h"

#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/mentions.h"
#include "zelto/core/models/chat_user.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcMentionNames, "zelto-mentions")

QString candidatesAction() { return QStringLiteral("mention_candidates"); }
Json candidatesParams(qint64 conversationId) { return Json{{"conversation_id", conversationId}}; }

// A cheap test ahead of the lookups: a body with neither "@" nor its full-width form U+FF20 needs
// no names at all.
bool mayMention(const QString &body) { return body.contains(u'@') || body.contains(QChar(0xFF20)); }

// Both lists go into one map, so an id found in both keeps its name from "agents", which is read
// second. An answer of another shape gives an empty map, which fetch still stores as the
// conversation's answer.
QHash<qint64, QString> readMembers(const Json &answer) {
    QHash<qint64, QString> out;
    if (!answer.is_object()) return out;
    for (const char *key : {"people", "agents"}) {
        const auto it = answer.find(key);
        if (it == answer.end() || !it->is_array()) continue;
        for (const Json &element : *it) {
            if (!element.is_object()) continue;
            const ChatUser u = ChatUser::fromJson(element, false);
            const QString name = u.name.trimmed();
            if (u.id > 0 && !name.isEmpty()) out.insert(u.id, name);
        }
    }
    return out;
}

} // namespace

MentionMembers &MentionMembers::I() {
    static MentionMembers instance;
    return instance;
}

// Null means no answer is stored, while an empty map means an answer without usable names. The
// pointer leads into members_, so don't hold it across an insert or a reset.
const QHash<qint64, QString> *MentionMembers::membersOf(qint64 conversationId) const {
    const auto it = members_.constFind(conversationId);
    return it == members_.cend() ? nullptr : &*it;
}

void MentionMembers::ask(qint64 conversationId) {
    if (conversationId <= 0 || asked_.contains(conversationId)) return;
    // Marked before the request starts: the other bubbles of the conversation share it.
    asked_.insert(conversationId);
    framework::detach(fetch(conversationId, generation_), QStringLiteral("mention members"));
}

QCoro::Task<void> MentionMembers::fetch(qint64 id, int generation) {
    Json answer;
    try {
        answer = co_await Api::I().chat(candidatesAction(), candidatesParams(id));
    } catch (const std::exception &e) {
        qCWarning(lcMentionNames) << "members of conversation" << id << "unavailable:" << e.what();
        co_return;
    }
    MentionMembers &self = MentionMembers::I();
    // A reset during the wait has raised the generation, so a late answer can't refill the cleared
    // map.
    if (generation != self.generation_) co_return;
    // Stored before the revision changes, so whoever reacts to the new number already finds the
    // members.
    self.members_.insert(id, readMembers(answer));
    self.revision.set(self.revision.value() + 1);
}

void MentionMembers::resetForTesting() {
    members_.clear();
    asked_.clear();
    ++generation_;
    revision.set(0);
}

QHash<qint64, QString> bubbleMentionNames(const Message &m) {
    if (!mayMention(m.body)) return {};
    auto &engine = ChatController::I();
    const QHash<qint64, QString> names = engine.mentionNames(m);
    QList<qint64> missing;
    for (qint64 id : mentionIds(m.mentions))
        if (!names.contains(id)) missing << id;
    if (missing.isEmpty()) return names;

    QHash<qint64, QString> extended = names;
    bool gained = false;
    const QSet<qint64> missingSet(missing.cbegin(), missing.cend());
    for (const Message &other : engine.messagesFor(m.conversationId)->value()) {
        // The first non-blank sender name wins: with 7 missing and messages from 7 as "Ana", then
        // "Ana B", the result is "Ana".
        if (!missingSet.contains(other.senderId) || extended.contains(other.senderId)) continue;
        const QString name = other.senderName.trimmed();
        if (name.isEmpty()) continue;
        extended.insert(other.senderId, name);
        gained = true;
    }
    MentionMembers &members = MentionMembers::I();
    if (const QHash<qint64, QString> *known = members.membersOf(m.conversationId)) {
        for (qint64 id : missing) {
            if (extended.contains(id)) continue;
            const auto it = known->constFind(id);
            if (it == known->cend()) continue;
            extended.insert(id, *it);
            gained = true;
        }
    } else {
        // Asks only when the loaded senders left a gap.
        bool stillMissing = false;
        for (qint64 id : missing) stillMissing = stillMissing || !extended.contains(id);
        if (stillMissing) members.ask(m.conversationId);
    }
    return gained ? extended : names;
}

bool bubbleWaitsMentionMembers(const Message &m) {
    if (!mayMention(m.body)) return false;
    const QSet<qint64> ids = mentionIds(m.mentions);
    // A stored list ends the waiting even if it lacks the id.
    if (ids.isEmpty() || MentionMembers::I().membersOf(m.conversationId)) return false;
    const QHash<qint64, QString> names = ChatController::I().mentionNames(m);
    for (qint64 id : ids)
        if (!names.contains(id)) return true;
    return false;
}

} // namespace zelto
