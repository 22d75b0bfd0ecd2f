#pragma once
// One conversation row of the home lists, painted by a delegate so that long
// lists need no widget per row: the avatar (a story ring around it when the
// other person has stories), the name with a memo, portal or website chip,
// pin and mute marks, the time, the preview or the typing line, and the
// unread badge or the attention chip. Website rows add the status pill and
// the assignee. Selected rows (the focused desktop panel) have the strongest
// background, rows open in another panel a lighter one; rows that need
// attention carry a 3-pixel amber left edge.

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

namespace zelto {

struct ConversationTileData {
    qint64 id = 0;
    QString name;
    QString chip;          // "memo", "portal" or "site" text shown beside the name; empty for none
    QString preview;       // the preview, or the typing line while someone types
    bool typing = false;   // `preview` is the typing line
    QString time;          // the relative last-message time
    qint64 unread = 0;
    bool mention = false;
    bool pinned = false;
    bool muted = false;
    bool selected = false;
    bool open = false;
    int attention = 0;
    bool website = false;
    QString statusLabel;   // website rows
    QString assignee;      // website rows: the assignee's name or "No assignee"
    QString avatarName;
    qint64 avatarSeed = 0;
    bool storyRing = false;
    bool operator==(const ConversationTileData &) const = default;

    // Roles of a model that shows tiles. The first three match the plain home list's.
    enum Role { IdRole = Qt::UserRole, PreviewRole, UnreadRole, TileRole };
};

class ConversationTileDelegate : public QStyledItemDelegate {
public:
    // `rowHeight` is what every row takes (the lists give all rows one height).
    explicit ConversationTileDelegate(int rowHeight, QObject *parent = nullptr);
    void setRowHeight(int rowHeight) { rowHeight_ = rowHeight; }
    int rowHeight() const { return rowHeight_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Paints one tile into `rect` (also what a drag card and the benchmarks use).
    static void paintTile(QPainter *painter, const QRect &rect, const ConversationTileData &tile, bool hovered);

private:
    int rowHeight_;
};

} // namespace zelto
