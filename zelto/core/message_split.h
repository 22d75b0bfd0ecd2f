#pragma once
// Where an over-long text is cut into messages, and how many messages a text
// becomes. Lengths are code points: a character outside the basic plane is
// one character and is never split. Each part ends at the best break that
// keeps at least half a message (paragraph, line, sentence, word), and loses
// its trailing blanks (space, tab, line feed, carriage return, NUL, vertical tab).

#include <QString>
#include <QStringList>

namespace zelto {

// The parts of `text`, in order, each within `limit` code points
// (MessageLimits::maxChars when not given); never empty: a text that gives no
// part comes back whole.
QStringList splitMessageBody(const QString &text, qint64 limit = 0);

// 0 for a blank text, 1 when the trimmed text fits one message, otherwise the
// number of parts of the trimmed text.
int messagePartCount(const QString &text, qint64 limit = 0);

// The length of `text` in code points.
qsizetype charCount(const QString &text);

} // namespace zelto
