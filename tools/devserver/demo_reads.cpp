/*
 * Makes up a read-receipt reply from its arguments and the clock, storing nothing. Who has read a
 * message and how long ago follow from the message id, so repeated requests name the same people.
 * The reply is filled in two ways: one peer for a direct conversation, or a walk over the contacts
 * for a group.
 */
#include "tools/devserver/demo_reads.h"

#include "framework/clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace devserver {
namespace {

// Japan time without a zone, as the chat server writes its times.
std::string demoReadStamp(qint64 minutesAgo) {
    // Going through UTC keeps the machine's own zone out of it: at 00:30 UTC, 5 minutes ago gives
    // 09:25.
    return framework::Clock::I()
        .wallNow()
        .toUTC()
        .addSecs(9 * 3600 - minutesAgo * 60)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// A negative minutesAgo means unread and leaves "read_at" out.
ReadsJson reader(const ReadsJson &user, qint64 minutesAgo) {
    ReadsJson r{{"user_id", user.value("id", 0LL)}, {"name", user.value("name", std::string())}, {"avatar_url", ""}};
    if (minutesAgo >= 0) r["read_at"] = demoReadStamp(minutesAgo);
    return r;
}

// The result points into `contacts` and lasts only as long as it does; null when nobody matches.
const ReadsJson *contactOf(const ReadsJson &contacts, qint64 id) {
    if (!contacts.is_array()) return nullptr;
    for (const ReadsJson &u : contacts)
        if (u.is_object() && u.value("id", 0LL) == id) return &u;
    return nullptr;
}

} // namespace

ReadsJson demoMessageReads(qint64 messageId, const ReadsJson &message, const ReadsJson &conversation, const ReadsJson &contacts,
                           qint64 me, bool newest) {
    // Without a known conversation, an even id is treated as a group.
    const bool group = conversation.is_object() ? conversation.value("type", std::string()) == "group" : messageId % 2 == 0;
    // An unknown message counts as the demo user's own.
    const qint64 senderId = message.is_object() ? message.value("sender_id", me) : me;
    ReadsJson sender{{"user_id", senderId}};
    if (const ReadsJson *c = contactOf(contacts, senderId)) sender["name"] = c->value("name", std::string());
    ReadsJson reply{{"ok", true},
                    {"message_id", messageId},
                    {"conversation_type", group ? "group" : "direct"},
                    {"sender", sender},
                    {"viewer_is_sender", senderId == me}};
    if (message.is_object() && message.contains("created_at")) reply["sent_at"] = message["created_at"];
    ReadsJson readBy = ReadsJson::array();
    ReadsJson unread = ReadsJson::array();
    if (!group) {
        const qint64 other = conversation.is_object() ? conversation.value("other_user_id", 2LL) : 2;
        const ReadsJson *peer = contactOf(contacts, other);
        const ReadsJson person = peer ? *peer : ReadsJson{{"id", other}, {"name", "Colleague"}};
        reply["peer"] = reader(person, -1);
        if (newest) unread.push_back(reader(person, -1));
        else readBy.push_back(reader(person, 3 + messageId % 50));
    } else if (contacts.is_array()) {
        // Every member but the sender; the first few have read it, by the id.
        int i = 0;
        // Gives 0, 1 or 2 readers for a newest message; an older one was read by all. Id 302 gives
        // two, 7 and 24 minutes ago.
        const int readers = int(messageId % 3);
        for (const ReadsJson &u : contacts) {
            // Skipped contacts do not advance i, so the sender uses up no reader's place.
            if (!u.is_object() || u.value("id", 0LL) == senderId) continue;
            if (i < readers || !newest) readBy.push_back(reader(u, 2 + i * 17 + messageId % 11));
            else unread.push_back(reader(u, -1));
            ++i;
        }
        if (senderId != me) {
            ReadsJson self{{"id", me}, {"name", "Demo User"}};
            readBy.push_back(reader(self, 1));
        }
    }
    reply["read_by"] = readBy;
    reply["unread"] = unread;
    return reply;
}

} // namespace devserver
