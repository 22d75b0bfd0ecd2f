#pragma once
// What one replacement of a conversation's message list changed, as the code
// that made the new list knows it. A reader tells by the lists' storage that
// the report is about the two lists it has: the report holds the new list (so
// no other list can take its place in memory) and the address of the one
// before, which the reader still holds. A list published without a report
// leaves an older report that matches nothing.

#include "zelto/core/models/message.h"

#include <QList>

namespace zelto {

struct MessageListChange {
    enum class Kind {
        Other,      // anything else: compare the lists
        Appended,   // after = before + newer messages at the newest end
        Replaced,   // same length; only after[index] differs
        Prepended,  // after = older messages + before
    };
    Kind kind = Kind::Other;
    qsizetype index = -1;  // Replaced
    const Message *before = nullptr;  // the storage of the list before
    qsizetype beforeSize = 0;
    QList<Message> after;

    // Whether this is the report of the step from `from` to `to`.
    bool describes(const QList<Message> &from, const QList<Message> &to) const {
        return kind != Kind::Other && !from.isEmpty() && !to.isEmpty() && from.size() == beforeSize &&
               to.size() == after.size() && from.constData() == before && to.constData() == after.constData();
    }
};

} // namespace zelto
