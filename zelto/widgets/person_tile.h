#pragma once
// A person row: large avatar with the presence the user chose or has (none
// for bots; "invisible" reads offline), the name, the "AI Agent" pill for
// bots or the green "Personal" pill for personal contacts, and a subtitle:
// the custom status (not for bots), else for personal contacts the company
// and @handle, else the role label, else the e-mail. The subtitle follows
// the custom statuses of the avatar ring store while the row is shown.
// Object name "person-tile-<id>"; the subtitle "person-tile-status".
//
// Long lists paint the same row with PersonTileDelegate over a model of
// PersonTileData (no widget per row); the photo comes from a TileImages.

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/site_status_pill.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include "framework/subscription.h"

#include <functional>

namespace zelto {

// The company and handle line of a personal contact, else the role label, else the e-mail.
QString personTileStatus(const ChatUser &user, const QString &langCode);
// The subtitle shown now, and whether it is the custom status (drawn darker).
struct PersonSubtitle {
    QString text;
    bool customStatus = false;
};
PersonSubtitle personTileSubtitle(const ChatUser &user, const QString &langCode);

// The "AI Agent" pill of a bot, the "Personal" pill of a personal contact, else none (empty text).
PillLook personPillLook(const ChatUser &user);

// What a painted person row shows; the custom status is read while painting.
struct PersonTileData {
    qint64 id = 0;
    QString name;
    QString avatarUrl;
    std::optional<QString> presence;  // effectivePresence; none for a bot
    PillLook pill;
    bool bot = false;
    QString status;  // the line shown without a custom status (personTileStatus)
    bool operator==(const PersonTileData &) const = default;

    static PersonTileData of(const ChatUser &user, const QString &langCode);
    enum Role { IdRole = Qt::UserRole, TileRole };
};

class TileImages;

class PersonTileDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 60;
    explicit PersonTileDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setImages(TileImages *images);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, kRowHeight}; }

    // The subtitle now: the custom status (not for bots), else the stored line.
    static PersonSubtitle subtitleOf(const PersonTileData &tile);
    // The name as a row `width` pixels wide beside the avatar draws it (in
    // full when it fits beside the pill) and the width it takes.
    struct NameLine {
        QString shown;
        int width = 0;
    };
    static NameLine nameLine(const PersonTileData &tile, int width);
    // The avatar's box in a row's rect.
    static QRect avatarRect(const QRect &rowRect);
    static void paintTile(QPainter *painter, const QRect &rect, const PersonTileData &tile, bool pressed,
                          TileImages *images = nullptr);

private:
    QPointer<TileImages> images_;
};

class PersonTile : public SlimRow {
    Q_OBJECT
public:
    // `onMenu` answers a long press and a secondary click.
    PersonTile(const ChatUser &user, std::function<void()> onTap = {}, std::function<void()> onMenu = {},
               QWidget *trailing = nullptr, QWidget *parent = nullptr);

    const ChatUser &user() const { return user_; }

private:
    void showSubtitle();

    ChatUser user_;
    ElidedLabel *status_ = nullptr;
    framework::Subscription statusesSub_;
};

} // namespace zelto
