#pragma once
// The composer's panel of emoji, GIFs and stickers. A kind bar at the bottom
// switches between the emoji picker (its choice goes to `onEmoji`) and the
// engine's media catalogue of GIFs or stickers: searched (the engine waits
// out the typing pause), filtered by category chips, paged by a "more" cell,
// marked as favourites by a long press or the star, and sent to the
// conversation with one click (then `onClose`). For stickers the "mine" chip
// shows the user's own stickers. Opening the panel asks the catalogue nothing.
//
// Object names for widget tests: "media-picker-panel", "media-kind-" + kind,
// "media-credits", "media-search" (line edit "media-search-edit"),
// "media-chip-" + category id ("media-chip-all" for all), "media-grid",
// "media-item-" + item id with its "media-star", "media-more",
// "media-loading", "media-empty", and "my-stickers-grid".

#include "zelto/core/models/message_parts.h"

#include "framework/clock.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QStackedWidget;

namespace zelto {

class EmojiPickerView;
class EmptyState;
class MyStickersGrid;
class NetImage;
class SearchField;
struct MediaCatalogState;

// The catalogue grid's geometry: square cells at most 92 wide, 6 apart,
// with an 8-pixel margin.
struct MediaGridMetrics {
    static constexpr int kMaxCell = 92;
    static constexpr int kSpacing = 6;
    static constexpr int kMargin = 8;
    static constexpr int kDecodeWidth = 96;
    int columns = 1;
    int cell = 0;
    static MediaGridMetrics forWidth(int width);
    // The rectangle of cell `index` in content coordinates.
    QRect cellRect(int index) const;
    int contentHeight(int cells) const;
};

// The catalogue as the panel shows it: a spinner, an empty state or a grid
// whose cell widgets exist only for the rows in view.
class MediaCatalogGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr framework::Duration kLongPress{500};

    explicit MediaCatalogGrid(QWidget *parent = nullptr);
    void setState(const MediaCatalogState &state);
    // The item cells that exist now (those in view), by item id.
    const QHash<QString, QWidget *> &liveCells() const { return cells_; }
    QWidget *moreCell() const { return more_; }

signals:
    void sendRequested(const zelto::MediaItem &item);
    void favoriteRequested(const zelto::MediaItem &item, bool longPress);
    void moreRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    QWidget *makeCell(const MediaItem &item);

    QList<MediaItem> items_;
    bool hasMore_ = false;
    bool loading_ = false;
    QHash<QString, QWidget *> cells_;
    QHash<QString, MediaItem> shown_;  // the item each live cell was made for
    QPointer<QWidget> more_;
};

class MediaPickerPanel : public QWidget {
    Q_OBJECT
public:
    MediaPickerPanel(qint64 conversationId, std::function<void(const QString &)> onEmoji,
                     std::function<void()> onClose = {}, QWidget *parent = nullptr);

    const QString &kind() const { return kind_; }
    const QString &category() const { return category_; }
    // `category`, or all when it is "mine" (never sent to the catalogue).
    QString catalogCategory() const;
    // The address the credits button opens.
    static QString creditsAddress();
    // Opens an address outside the app; Nav::openExternal unless a test replaced it.
    static std::function<void(const QString &)> openExternal;

    void pickKind(const QString &kind);
    void pickCategory(const QString &id);

signals:
    void emojiPicked(const QString &emoji);
    void mediaSent(const zelto::MediaItem &item);
    void closeRequested();

private:
    QWidget *buildKindBar();
    QWidget *buildMediaView();
    void rebuildChips();
    void refreshMediaBody();
    void markKinds();
    void searchEdited(const QString &text);
    void send(const MediaItem &item);
    void clearSearch();

    qint64 conversationId_;
    std::function<void(const QString &)> onEmoji_;
    std::function<void()> onClose_;
    QString kind_ = QStringLiteral("emoji");
    QString category_;
    QStackedWidget *body_ = nullptr;
    EmojiPickerView *emoji_ = nullptr;
    QWidget *mediaView_ = nullptr;
    SearchField *search_ = nullptr;
    QHBoxLayout *chips_ = nullptr;
    QWidget *chipRow_ = nullptr;
    QStackedWidget *mediaBody_ = nullptr;
    MediaCatalogGrid *grid_ = nullptr;
    MyStickersGrid *mine_ = nullptr;
    QList<QAbstractButton *> kindTabs_;
    QWidget *credits_ = nullptr;
};

} // namespace zelto
