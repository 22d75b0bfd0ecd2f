#pragma once
// One conversation row of the app's lists, painted by a delegate so that long
// lists need no widget per row: the avatar (initials on the seed's colour,
// a presence dot for a person, the self-notes badge, a story ring when the
// other person has stories), the name with the AI marker and a notes, portal
// or site pill, pin and mute marks, the time, the preview or the live
// activity line (dots or faces, and the activity text), the mention mark
// and the unread badge, or the attention chip. Website rows add the status
// pill and the assignee. The focused desktop panel's row has a grey tint,
// rows open in another panel a fainter one; rows that need attention carry
// a 3-pixel blue bar on the left.
//
// The avatar photo comes from the list's TileImages: fetched through the
// shared image cache and decoded on a worker thread at the avatar's size,
// the initials showing until it has arrived (a grey disc while it loads).
// The other person's avatar ring is painted still around the photo.
//
// A row with live activity keeps itself moving: the delegate repaints the
// rows it painted with dots while they stay on screen, and rows with an
// expected finishing time every 15 s, on framework::Clock. Rows off screen
// are never painted, so nothing runs for them.

#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_types.h"
#include "zelto/core/models/conversation.h"
#include "zelto/widgets/painted_rings.h"
#include "zelto/widgets/site_status_pill.h"

#include <QAbstractItemView>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>

#include <deque>
#include <functional>
#include <memory>

#include <optional>
#include <vector>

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
    QList<bool> storySeen;  // per story of the ring, whether it was seen (none known: one unseen)
    QString avatarUrl;      // empty for website conversations
    qint64 ringUserId = 0;  // whose avatar ring the avatar wears, 0 for none
    // Set by fillConversationTile; without them the row paints the fields above.
    bool full = false;
    std::optional<QString> presence;  // the other person's effectivePresence; none: no dot
    bool selfNotes = false;
    bool group = false;
    bool agent = false;               // the AI marker after the name
    PillLook kindPill;                // empty text: none
    QList<Activity> activities;
    QString siteStatus;
    bool siteLine = false;            // the third line of a website row
    bool operator==(const ConversationTileData &) const = default;

    // Roles of a model that shows tiles. The first three match the plain home list's.
    enum Role { IdRole = Qt::UserRole, PreviewRole, UnreadRole, TileRole };
};

// Fills what the full tile shows for `c` with its live activities: the
// presence (effectivePresence, so that "invisible" reads offline), the kind
// pill, the AI marker, the preview from the engine's newest message, the
// activity line and the website line.
void fillConversationTile(ConversationTileData &tile, const Conversation &c, const QList<Activity> &activities);

class NetImage;

// The avatar photos of one list: each address is fetched through the shared
// image cache, decoded on a worker thread at the size it is painted at and
// kept as a round picture. `arrived` names the address whose rows repaint. At most
// kKept pictures are kept; the oldest go first.
class TileImages : public QObject {
    Q_OBJECT
public:
    static constexpr int kKept = 600;
    enum class State { Loading, Shown, Failed };
    struct Picture {
        State state = State::Loading;
        QImage image;  // Shown: `side` physical pixels across, round, with the device pixel ratio set
    };

    explicit TileImages(QObject *parent = nullptr);
    ~TileImages() override;

    // The round picture of `url` for a `diameter`-pixel avatar at `dpr`;
    // starts its load the first time. An empty address fails.
    Picture avatar(const QString &url, int diameter, qreal dpr);
    // Loads under way; for tests.
    int loading() const;
    // The round picture of an image file, `side` pixels across (cover fit); null when unreadable. Any thread.
    static QImage roundFile(const QString &path, int side);
    static QImage round(const QImage &image, int side);

signals:
    // The picture of `url` is ready (or failed): rows showing it repaint.
    void arrived(const QString &url);

private:
    struct Entry {
        QString url;
        Picture picture;
        QPointer<QObject> loader;  // the decode watcher or the network image
    };
    void finish(const QString &key, const QImage &image, qreal dpr);

    std::unique_ptr<QWidget> holder_;  // parent of the network images, never shown
    QHash<QString, Entry> entries_;
    std::deque<QString> order_;
};

// A round avatar of `diameter` in `box` for lists: the photo from `images`
// when it has arrived, a grey disc while it loads, else the initials on the
// seed's colour; then, with paintTileRing, the avatar ring of `ringUserId` around it.
void paintTileAvatar(QPainter &p, const QRectF &box, const QString &url, const QString &name, qint64 seed,
                     TileImages *images, const QFont &initialsFont);
// The ring moves with the ring clock while the clock runs (a list that
// shows moving rings holds it) and motion is not reduced; else it stands at
// the clock's last phase.
void paintTileRing(QPainter &p, const QRectF &avatar, qint64 ringUserId);

// The parts of a tile's box, for the painter and for tests.
struct ConversationTileGeometry {
    QRect box;      // the rounded box
    QRect avatar;   // 44 by 44
    QRect bar;      // the attention bar (empty without attention)
    static ConversationTileGeometry of(const QRect &rect, const ConversationTileData &tile);
};

// Repaints the rows of a painted list that show what changed, and no other:
// the rows whose photo arrived from `images`, the rows of a user whose avatar
// ring changed and, with `statusUser`, of a user whose custom status changed.
// Only rows on screen are looked at.
//
// With `ringFace` the rings move: while a row on screen wears a ring and the
// list is shown in a window that is not minimised, with motion not reduced,
// it holds the ring clock, and each tick repaints only the rings of the rows
// on screen (the ring around the face, never the face), small decorations on
// every second tick.
class TileRowRepaints : public QObject {
public:
    struct Keys {
        std::function<QString(const QModelIndex &)> url;        // the row's photo address
        std::function<qint64(const QModelIndex &)> ringUser;    // whose ring the row wears, 0 for none
        std::function<qint64(const QModelIndex &)> statusUser;  // whose custom status it reads; may be empty
        // The face the ring goes around, in the row's rectangle; may be empty.
        std::function<QRect(const QModelIndex &, const QRect &row)> ringFace;
    };
    TileRowRepaints(QAbstractItemView *view, TileImages *images, Keys keys);

    // Repaints the rows on screen of `view` for which `shows` holds.
    static void updateRows(QAbstractItemView *view, const std::function<bool(const QModelIndex &)> &shows);

    bool animating() const { return moving_ && moving_->animating(); }

private:
    void updateUsers(const QSet<qint64> &users, const std::function<qint64(const QModelIndex &)> &userOf);
    std::vector<PaintedRings::Shown> shownRings() const;

    QPointer<QAbstractItemView> view_;
    Keys keys_;
    QHash<qint64, QString> rings_;
    QHash<qint64, CustomStatus> statuses_;
    QPointer<PaintedRings> moving_;
};

// Paints a list's rows as conversation tiles, one per row.
class ConversationTile : public QStyledItemDelegate {
public:
    // `rowHeight` is what every row takes (the lists give all rows one height).
    explicit ConversationTile(int rowHeight, QObject *parent = nullptr);
    void setRowHeight(int rowHeight) { rowHeight_ = rowHeight; }
    int rowHeight() const { return rowHeight_; }
    // Where the avatar photos come from; without, rows show initials.
    void setImages(TileImages *images) { images_ = images; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Paints one tile into `rect` (also what a drag card and the benchmarks use).
    static void paintTile(QPainter *painter, const QRect &rect, const ConversationTileData &tile, bool hovered,
                          TileImages *images = nullptr);

private:
    int rowHeight_;
    QPointer<TileImages> images_;
};

} // namespace zelto
