#pragma once
// The composer's text rules that need no widget: the open mention query
// before the caret, the candidates a query shows, and the character counter
// under the field.

#include "zelto/core/models/chat_user.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

// An "@" at the start or after white space, then up to 30 characters
// without white space or a further "@", up to the caret.
struct MentionQuery {
    QString query;
    int start = -1;  // index of the "@"
    bool operator==(const MentionQuery &) const = default;
};
// The query that ends at `caret` (negative: the end of the text; clamped to the text).
std::optional<MentionQuery> mentionQueryAt(const QString &text, int caret);

// At most 8 matching people, then at most 8 matching agents: a user matches
// when the query is empty or the lower-case name contains it.
QList<ChatUser> mentionCandidates(const QString &query, const QList<ChatUser> &people, const QList<ChatUser> &agents);
// The reply's people without every user who is also among its agents.
QList<ChatUser> peopleWithoutAgents(const QList<ChatUser> &people, const QList<ChatUser> &agents);

// The decimal digits of `n` grouped by threes: "." for "pt", "," otherwise.
QString groupDigits(qint64 n, const QString &lang);

// What the counter shows for a text (empty text: nothing).
struct ComposerCountText {
    QString text;
    QColor color;
    bool bold = false;
    bool operator==(const ComposerCountText &) const = default;
};
// `limit` is the per-message character limit, `maxParts` the most parts a
// text may be split into, `lang` the interface language.
ComposerCountText composerCount(const QString &text, qint64 limit, qint64 maxParts, const QString &lang);

} // namespace zelto
