#pragma once
// The room's search: the matches of a query among the loaded messages, and
// the bar that steps through them.
//
// Matches are the ids of the messages, newest first, that are not deleted and
// whose lower-case body contains the trimmed lower-case query; a blank query
// matches nothing. Only the body is searched, without accent folding.
//
// RoomSearchBar: the field (focused when shown), the counter ("2/5", "no
// results" for a query without matches, nothing for an empty one), up (the
// next older hit), down (the next newer hit), both wrapping, and close (the
// query goes). Children: "room-search-bar", "room-search-field" (QLineEdit),
// "room-search-counter", "room-search-up", "room-search-down", "room-search-close".

#include "zelto/core/models/message.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace zelto {

class IconBtn;

// The matches of `query` in `oldestFirst`, newest first.
QList<qint64> searchMatches(const QList<Message> &oldestFirst, const QString &query);

// The same over bodies lowered once per list (what the bar uses on each keystroke).
class SearchIndex {
public:
    void setMessages(const QList<Message> &oldestFirst);
    QList<qint64> matches(const QString &query) const;
    // The matches as server ids and as the list keys of their messages, newest first.
    struct Found {
        QList<qint64> ids;
        QStringList keys;
    };
    Found find(const QString &query) const;

private:
    struct Entry {
        qint64 id;
        QString key;
        QString lower;
    };
    std::vector<Entry> newestFirst_;  // deleted messages left out
};

class RoomSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit RoomSearchBar(QWidget *parent = nullptr);

    // The loaded messages changed: the matches are counted again (the current index stays).
    void setMessages(const QList<Message> &oldestFirst);
    QString query() const { return query_; }
    QString trimmedQuery() const { return query_.trimmed(); }
    int current() const { return current_; }
    const QList<qint64> &matches() const { return matches_; }
    // The list keys of the matching messages (pending ones too), newest first.
    const QStringList &matchKeys() const { return matchKeys_; }
    // The id of the current hit (the index clamped to the matches), or none.
    std::optional<qint64> currentId() const;
    // The list key of the current hit: the row the list shows for it, also
    // for a message still being sent (which has no id yet).
    std::optional<QString> currentKey() const;
    QString counterText() const;
    QLineEdit *field() const { return field_; }

    void up();
    void down();
    // Empties the field and hides the bar.
    void close();
    // Shows the bar with an empty field that takes the focus.
    void open();

signals:
    // The query, the matches or the current hit changed.
    void changed();
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void recount();
    void refresh();

    SearchIndex index_;
    QString query_;
    int current_ = 0;
    QList<qint64> matches_;
    QStringList matchKeys_;
    QLineEdit *field_ = nullptr;
    QLabel *counter_ = nullptr;
    IconBtn *up_ = nullptr;
    IconBtn *down_ = nullptr;
};

} // namespace zelto
