#pragma once
// The server's rules for deleting messages and for message length, the
// deleted form of a message, and the placeholder text a deleted message
// leaves in a conversation preview.

#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message.h"

#include <QSet>
#include <QString>

namespace zelto {

// Process-wide values set by the bootstrap and by deletion replies.
class MessageDeletePolicy {
public:
    MessageDeletePolicy() = delete;

    // Deletion for everyone is offered at all.
    static bool forEveryone;
    // The window, in minutes, that the deletion dialog names.
    static qint64 forEveryoneMinutes;
    // Server clock minus local clock, in seconds; 0 until learned.
    static qint64 serverOffset;
    // The most ids one deletion request should carry (1 to 100).
    static qint64 maxPerRequest;

    // Reads a "message_delete" value; anything but an object is ignored, and
    // missing or unreadable values keep the previous ones.
    static void apply(const Json &value);
    // Whether `m` may go into a deletion request.
    static bool canDelete(const Message &m);
    // Server time in seconds since the epoch.
    static qint64 serverNow();
    // Whether the deletion dialog offers deletion for everyone for `m`.
    static bool canDeleteForEveryone(const Message &m);
    // The same at the server time `now` (one reading for a whole selection).
    static bool canDeleteForEveryone(const Message &m, qint64 now);

    // Tests: the start values.
    static void resetForTesting();
};

// Process-wide message-size limits set by the bootstrap.
class MessageLimits {
public:
    MessageLimits() = delete;

    static constexpr qint64 kDefaultMaxChars = 4000;
    static constexpr qint64 kDefaultMaxParts = 10;

    // Longest text of one message, in characters (only 500 or more is taken).
    static qint64 maxChars;
    // Most parts an over-long text may be split into (only 1 or more is taken).
    static qint64 maxParts;

    // Reads a "message_limits" value; out-of-range values keep the previous ones.
    static void apply(const Json &value);
    static void resetForTesting();
};

// What a bootstrap hands on: its "message_limits" and "message_delete" values.
void applyMessageRules(const Json &limits, const Json &deletePolicy);

// The deleted form of `m`: its content, reactions, reply and pin cleared.
Message deletedForm(const Message &m, qint64 conversationId);

// The ids of a "message_deleted" event ("message_ids" at the top, else in
// "data"): only a list counts, only ids above 0 remain.
QSet<qint64> deletedEventIds(const Json &event, const Json &data);

// A preview that is one of the deleted-message placeholders of any client
// becomes the placeholder of the current language; any other text is
// returned unchanged.
QString localizeDeletedPreview(const QString &preview);

} // namespace zelto
