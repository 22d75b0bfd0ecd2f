#pragma once
// Mentions in message bodies: where the known names stand in a text (for
// highlighting), and the notification body of a mention. A mention is the
// sign "@" (or the full-width "＠") and a display name as typed; the message
// carries the mentioned users separately (see mention_refs.h).

#include "zelto/core/mention_refs.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>

namespace zelto {

// User ids with their display names, in the order they were entered: that
// order decides between names of equal length. Never change a map after it
// was handed to findMentionSpans: build a new one when names change.
class NameMap {
public:
    NameMap() = default;
    NameMap(std::initializer_list<QPair<qint64, QString>> entries);
    // Adds a user, or renames one already present (keeping its place).
    void insert(qint64 userId, const QString &name);
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<QPair<qint64, QString>> &entries() const { return entries_; }

private:
    QList<QPair<qint64, QString>> entries_;
};

struct MentionSpan {
    int start = 0;   // index of the sign, in UTF-16 code units
    int end = 0;     // just past the last character of the name
    qint64 userId = 0;
    bool operator==(const MentionSpan &) const = default;
};

// The users a raw "mentions" value names.
QSet<qint64> mentionIds(const Json &raw);

// The known names found after a mention sign, in text order and never
// overlapping; the longest name wins where several fit. The prepared names
// of a map are kept for as long as the map object lives.
QList<MentionSpan> findMentionSpans(const QString &text, const std::shared_ptr<const NameMap> &names);

// "Mentioned you" (in the current language), with the body after a colon;
// a body that already says so comes back as it is.
QString mentionPushBody(const QString &body);

// How many name lists have been prepared so far (for measurements).
std::uint64_t mentionPatternListsBuilt();

} // namespace zelto
