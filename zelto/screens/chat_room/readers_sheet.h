#pragma once
// Who read a message: a sheet (a dialog at most 460 wide on wide windows)
// with "Read by" and the count the message's read strip shows, then one row
// per reader (avatar, name and, when the server sent it, the read time), in
// the strip's order, each user once and the excluded ids left out.
//
// Children for widget tests: "readers-sheet", "readers-title", "readers-close",
// rows "readers-row-" + user id (name "readers-name", time "readers-time"),
// "readers-empty".

#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

namespace zelto {

class ChatListView;

class ReadersSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReadersSheet(const Message &message, QWidget *parent = nullptr);
    // The user ids of the rows, top to bottom.
    QList<qint64> readerIds() const { return ids_; }

private:
    QList<qint64> ids_;
};

// Shows who read `message` over `context`; `group` is whether its
// conversation is a group (none without a conversation). Completes when the
// sheet closes.
QCoro::Task<void> showMessageInfo(QWidget *context, Message message, std::optional<bool> group);

// Assistive technology sees every read strip shown in `list` as a button
// named "Read by" and the count in the current language; pressing it asks for
// the readers as a click on the strip does. The strips are painted, so their
// nodes are children of the list's viewport, placed where the strips are.
// Call before anything asked for the viewport's node.
void exposeReadStrips(ChatListView *list);

} // namespace zelto
