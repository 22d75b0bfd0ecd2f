#pragma once
// The rows of a chat room's message list, newest first (row 0 is the newest
// end): day labels and messages. ChatListModel holds them keyed, so that a
// rebuilt list reaches the view as inserts, removals, moves and changes of
// single rows, never as a reset, and per-row state kept by key survives.

#include "zelto/core/album_runs.h"  // albums
#include "zelto/core/message_list_change.h"
#include "zelto/core/models/message.h"

#include <QAbstractListModel>

#include <functional>
#include <QHash>
#include <QList>
#include <QString>

namespace zelto {

struct ChatListItem {
    enum class Kind { Day, Message };
    Kind kind = Kind::Message;
    QString key;        // unique within one list
    QString dayLabel;   // Day
    Message message;    // Message
    bool firstOfGroup = false;
    bool notSelfMemo = true;
    // albums: the album's messages, oldest first, and its mode (empty: a single message)
    QList<Message> album;
    std::optional<AlbumMode> albumMode;

    bool operator==(const ChatListItem &) const = default;
};

// The local date of the creation time, the day its shown time falls on
// (localDayKey): rows are grouped and labelled by it.
QString chatDayKey(const Message &m);

// The items of `oldestFirst`, newest first: every message, and above the
// oldest message of each day a day label. Keys are the message keys (a
// repeated key, as of messages without ids, gets "#2", "#3"… in list order)
// and "day:" plus the key of the message the label stands above.
QList<ChatListItem> buildChatItems(const QList<Message> &oldestFirst, bool selfMemo);

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        FirstOfGroupRole,
    };

    explicit ChatListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows with `items`, reporting the differences by key.
    void setItems(QList<ChatListItem> items);
    // Replaces the rows with those of `oldestFirst` (buildChatItems). A list
    // that only grew at its newest end (the messages before are the same) is
    // one insert of the new rows at row 0: the other rows are neither built
    // again nor compared item by item.
    // `fold` (albums) regroups the built rows; a list that grew by messages
    // that never join an album keeps the fast path under the same fold.
    // `change` is the engine's report of how `oldestFirst` came from the list
    // before: with it, messages appended at the newest end are not compared
    // at all, and one message replaced in place is one changed row. A report
    // about other lists, or a change it cannot take so, is compared as usual.
    using Fold = std::function<QList<ChatListItem>(QList<ChatListItem>, const QList<Message> &)>;
    void setMessages(const QList<Message> &oldestFirst, bool selfMemo, Fold fold = {},
                     const MessageListChange *change = nullptr);
    const QList<ChatListItem> &items() const { return items_; }
    const ChatListItem *itemAt(int row) const;
    // The row of `key`, or -1.
    int rowOf(const QString &key) const;

private:
    bool appendNewest(const QList<Message> &oldestFirst, bool selfMemo, bool reported);
    bool replaceOne(const QList<Message> &oldestFirst, qsizetype at, bool folded);

    QList<ChatListItem> items_;
    // What setMessages built the rows from (invalid once setItems replaced them).
    QList<Message> source_;
    QHash<QString, int> sourceKeys_;  // message key -> how many messages carry it
    bool sourceSelfMemo_ = false;
    bool sourceFolded_ = false;
    bool sourceValid_ = false;
};

} // namespace zelto
