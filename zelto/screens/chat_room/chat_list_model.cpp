#include "zelto/screens/chat_room/chat_list_model.h"

#include "framework/workers.h"
#include "zelto/core/album_runs.h"

#include "zelto/core/format.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <utility>

namespace zelto {

QString chatDayKey(const Message &m) { return localDayKey(m.createdAt); }

QList<ChatListItem> buildChatItems(const QList<Message> &oldestFirst, bool selfMemo) {
    const qsizetype n = oldestFirst.size();
    // Unique keys in list order, oldest first.
    QList<QString> keys;
    keys.reserve(n);
    QHash<QString, int> seen;
    for (const Message &m : oldestFirst) {
        const QString k = m.key();
        const int count = ++seen[k];
        keys.append(count == 1 ? k : k + u'#' + QString::number(count));
    }

    QList<ChatListItem> out;
    out.reserve(n + n / 8 + 1);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const Message &f = oldestFirst[i];
        const Message *prev = i > 0 ? &oldestFirst[i - 1] : nullptr;
        const QString day = chatDayKey(f);
        const bool sameDay = prev && chatDayKey(*prev) == day;

        ChatListItem item;
        item.kind = ChatListItem::Kind::Message;
        item.key = keys[i];
        item.message = f;
        item.firstOfGroup = !(prev && prev->senderId == f.senderId && prev->isMine == f.isMine && sameDay);
        item.notSelfMemo = !selfMemo;
        out.append(std::move(item));

        if (!sameDay) {
            ChatListItem label;
            label.kind = ChatListItem::Kind::Day;
            label.key = QStringLiteral("day:") + keys[i];
            label.dayLabel = dayHeader(Json(f.createdAt.toStdString()));
            out.append(std::move(label));
        }
    }
    return out;
}

ChatListModel::ChatListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const {
    const ChatListItem *item = itemAt(index.row());
    if (!item || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->kind == ChatListItem::Kind::Day ? item->dayLabel : item->message.body;
    case KeyRole:
        return item->key;
    case KindRole:
        return static_cast<int>(item->kind);
    case FirstOfGroupRole:
        return item->firstOfGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(KindRole, "kind");
    names.insert(FirstOfGroupRole, "firstOfGroup");
    return names;
}

const ChatListItem *ChatListModel::itemAt(int row) const {
    return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

int ChatListModel::rowOf(const QString &key) const {
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_[i].key == key) return static_cast<int>(i);
    return -1;
}

namespace {

ChatListItem chatMessageItem(const Message &m, const Message *prev, const QString &key, bool selfMemo) {
    ChatListItem item;
    item.kind = ChatListItem::Kind::Message;
    item.key = key;
    item.message = m;
    item.firstOfGroup = !(prev && prev->senderId == m.senderId && prev->isMine == m.isMine && chatDayKey(*prev) == chatDayKey(m));
    item.notSelfMemo = !selfMemo;
    return item;
}

// A long list this model was the last to hold is let go on a worker thread:
// freeing thousands of messages, each with its own JSON values, would cost the
// UI thread milliseconds at every new message. A list no other list shares
// has nothing the UI thread reaches: its strings and JSON values are counted
// atomically or are its own.
void releaseMessages(QList<Message> list) {
    constexpr qsizetype kReleaseAside = 512;
    if (list.size() < kReleaseAside || !list.isDetached()) return;
    framework::workers()->start([drop = std::move(list)]() mutable { drop = QList<Message>(); });
}

ChatListItem chatDayItem(const Message &m, const QString &key) {
    ChatListItem label;
    label.kind = ChatListItem::Kind::Day;
    label.key = QStringLiteral("day:") + key;
    label.dayLabel = dayHeader(Json(m.createdAt.toStdString()));
    return label;
}

} // namespace

void ChatListModel::setMessages(const QList<Message> &oldestFirst, bool selfMemo, Fold fold,
                                const MessageListChange *change) {
    using Kind = MessageListChange::Kind;
    const bool folded = bool(fold);
    const bool sameShape = sourceValid_ && folded == sourceFolded_ && selfMemo == sourceSelfMemo_;
    const Kind reported = sameShape && change && change->describes(source_, oldestFirst) ? change->kind : Kind::Other;
    bool done = false;
    if (reported == Kind::Replaced) {
        done = replaceOne(oldestFirst, change->index, folded);
    } else if (sameShape && (reported == Kind::Other || reported == Kind::Appended)) {
        bool appendable = true;
        if (folded)
            for (qsizetype i = source_.size(); i < oldestFirst.size(); ++i)
                if (albumKind(oldestFirst[i])) {
                    appendable = false;
                    break;
                }
        done = appendable && appendNewest(oldestFirst, selfMemo, reported == Kind::Appended);
    }
    sourceFolded_ = folded;
    if (!done) {
        QList<ChatListItem> rows = buildChatItems(oldestFirst, selfMemo);
        setItems(folded ? fold(std::move(rows), oldestFirst) : std::move(rows));
        sourceKeys_.clear();
        for (const Message &m : oldestFirst) ++sourceKeys_[m.key()];
    }
    releaseMessages(std::exchange(source_, oldestFirst));
    sourceSelfMemo_ = selfMemo;
    sourceValid_ = true;
}

bool ChatListModel::appendNewest(const QList<Message> &next, bool selfMemo, bool reported) {
    const qsizetype old = source_.size();
    if (!sourceValid_ || old == 0 || selfMemo != sourceSelfMemo_ || next.size() <= old) return false;
    // Without the engine's word the earlier messages are compared, unless the
    // list object is the same (it shares its elements).
    if (!reported && next.constData() != source_.constData())
        for (qsizetype i = 0; i < old; ++i)
            if (!(next[i] == source_[i])) return false;
    // The new messages, newest first, each with its day label when it starts a day.
    QList<ChatListItem> rows;
    QList<QString> keys;
    for (qsizetype i = old; i < next.size(); ++i) {
        const QString k = next[i].key();
        const int count = ++sourceKeys_[k];
        keys.append(count == 1 ? k : k + u'#' + QString::number(count));
    }
    for (qsizetype i = next.size() - 1; i >= old; --i) {
        const Message &m = next[i];
        const Message *prev = &next[i - 1];
        const QString &key = keys[i - old];
        rows.append(chatMessageItem(m, prev, key, selfMemo));
        if (chatDayKey(*prev) != chatDayKey(m)) rows.append(chatDayItem(m, key));
    }
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    items_.insert(0, rows.size(), ChatListItem{});
    std::move(rows.begin(), rows.end(), items_.begin());
    endInsertRows();
    return true;
}

bool ChatListModel::replaceOne(const QList<Message> &next, qsizetype at, bool folded) {
    if (at < 0 || at >= next.size()) return false;
    const Message &was = source_[at];
    const Message &now = next[at];
    // Its row stays its row only with the same key, group and day; in an album it is the album's.
    const QString key = now.key();
    if (key != was.key() || sourceKeys_.value(key) != 1 || now.senderId != was.senderId || now.isMine != was.isMine ||
        now.createdAt != was.createdAt)
        return false;
    if (folded && (albumKind(was) || albumKind(now))) return false;
    const int row = rowOf(key);
    if (row < 0 || items_[row].kind != ChatListItem::Kind::Message || !items_[row].album.isEmpty()) return false;
    if (!(items_[row].message == now)) {
        items_[row].message = now;
        const QModelIndex idx = index(row);
        emit dataChanged(idx, idx);
    }
    return true;
}

void ChatListModel::setItems(QList<ChatListItem> next) {
    sourceValid_ = false;
    // Keys of the new list are unique; a repeated one would leave the rows
    // ambiguous, so the later copies are dropped.
    {
        QSet<QString> unique;
        unique.reserve(next.size());
        next.removeIf([&](const ChatListItem &it) {
            if (unique.contains(it.key)) return true;
            unique.insert(it.key);
            return false;
        });
    }
    QSet<QString> wanted;
    wanted.reserve(next.size());
    for (const ChatListItem &it : next) wanted.insert(it.key);

    // 1. Removals, in runs of adjacent rows, from the end so rows stay valid.
    for (qsizetype i = items_.size() - 1; i >= 0;) {
        if (wanted.contains(items_[i].key)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !wanted.contains(items_[first - 1].key)) --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(i));
        items_.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Walk the new order: keep, move up, or insert runs of new rows.
    QSet<QString> present;
    present.reserve(items_.size());
    for (const ChatListItem &it : items_) present.insert(it.key);
    for (qsizetype i = 0; i < next.size();) {
        if (i < items_.size() && items_[i].key == next[i].key) {
            if (!(items_[i] == next[i])) {
                items_[i] = next[i];
                const QModelIndex idx = index(static_cast<int>(i));
                emit dataChanged(idx, idx);
            }
            ++i;
            continue;
        }
        if (!present.contains(next[i].key)) {
            qsizetype end = i + 1;
            while (end < next.size() && !present.contains(next[end].key)) ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            for (qsizetype j = i; j < end; ++j) items_.insert(j, next[j]);
            endInsertRows();
            i = end;
            continue;
        }
        qsizetype from = i + 1;
        while (items_[from].key != next[i].key) ++from;
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(i));
        items_.move(from, i);
        endMoveRows();
        // the next pass over row i compares and updates the moved row
    }

    // New messages arrive at row 0: with room kept free before the first row,
    // the first of them does not move every row (later ones find room as the
    // list grows that way).
    if (!items_.isEmpty()) {
        items_.prepend(ChatListItem{});
        items_.removeFirst();
    }
}

} // namespace zelto
