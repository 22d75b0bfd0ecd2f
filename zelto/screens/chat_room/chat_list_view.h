#pragma once
// The message list of a chat room: an own scrolling view over a ChatListModel
// (rows newest first) that lays out and paints only the rows in view. Row 0
// sits at the bottom; the offset is the distance scrolled from the newest end,
// so older rows arriving, or rows above the view being measured, never move
// what is on screen. At offset 0 the list follows new messages; away from it,
// rows arriving below keep the rows in view where they are.
//
// A row's height comes from its bubble's layout, cached by the row's key, the
// width and the text scale; rows not measured yet count with an estimate
// until they come into view. The scroll bar runs as usual (its maximum is the
// newest end).
//
// Gestures: a right click or a long press on a body asks for the message's
// actions, a double click reacts with "👍" (not on deleted or rich messages),
// a click on a reaction chip toggles it, a click on the failed state retries,
// a click on a picture or a file opens it; tooltips on hover; wheel and keys
// (arrows, page up and down, home, end) scroll.

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view_heights.h"
#include "zelto/widgets/bubble_accessories_rows.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/painted_rings.h"
#include "zelto/widgets/video_card.h"  // media cards: the inline video card

#include "framework/clock.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <vector>

namespace zelto::rich {
class RichRows;
}

namespace zelto {

class RowGestures;
class SocialPostRows;
class AudioBubble;
class UploadOverlay;
class MediaDownloadButton;

class ChatListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal kEdgePadding = 12;     // above the oldest and below the newest row
    static constexpr qreal kMaxContentWidth = 1120;
    static constexpr qreal kLoadingRowHeight = 40;
    static constexpr qreal kEstimatedRowHeight = 64;
    static constexpr framework::Duration kLongPress{500};

    explicit ChatListView(QWidget *parent = nullptr);
    ~ChatListView() override;

    void setModel(ChatListModel *model);
    ChatListModel *model() const { return model_; }
    // The bubble parameters of a message row (sender line, positions, search hit, upload phase).
    std::function<BubbleParams(const ChatListItem &)> paramsFor;
    void setImages(BubbleImages *images) { images_ = images; }
    void setTextScale(qreal scale);
    // The loading row at the oldest end.
    void setLoadingOlder(bool on);
    bool loadingOlder() const { return loadingOlder_; }

    // Distance from the newest end, in pixels.
    qreal offset() const { return offset_; }
    qreal maxOffset() const;
    void setOffset(qreal offset);
    // Drops the cached layouts of one row (its upload phase changed) or of all.
    void invalidate(const QString &key);
    void invalidateAll();

    // Geometry for callers and tests: the row under a viewport point (-1 for
    // none), a row's rectangle in viewport coordinates (empty when not laid out).
    int rowAt(QPoint viewportPos) const;
    QRect rowRect(int row) const;
    // The side padding on a viewport `width` wide: content at most 1120 wide, centred.
    static qreal sidePadding(qreal width);
    // Layouts made since the view was created; for tests and benchmarks.
    int layoutsMade() const { return layoutsMade_; }
    // The bubble layout of a row at the current width (made when needed; at a
    // new width from the params and the parts its layout at the last one kept).
    const BubbleLayout *layoutOf(int row);
    // bubble accessories: expanded lines, link previews, read strips (showReadsRequested)
    BubbleAccessoryRows &accessories() { return *accessories_; }
    // swipe to reply and selection: the room's handling of the row under the pointer (none: off)
    RowGestures *rowGestures = nullptr;

signals:
    void offsetChanged(qreal offset);
    void actionsRequested(const Message &message);
    void reactRequested(const Message &message, const QString &emoji);
    void retryRequested();
    // `asked`: a file card asked through the scan dialog already, and `url` carries the acknowledgement.
    void openRequested(const Message &message, const QString &url, const QString &name, bool asked = false);
    void placeholderClicked(const Message &message);
    // albums and cards: a click on an album row or a card's own target
    void albumClicked(const ChatListItem &item, const BubbleHit &hit);
    // The text's spans: a link, a mention, a drawing-BOM button (an inline image goes to openRequested).
    void linkRequested(const QString &url);
    void mentionRequested(qint64 userId);
    void drawingBomRequested(const QString &url);
    // message translation: a tap on the link or the panel under a bubble
    void translationRequested(const Message &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Hit {
        int row = -1;
        BubbleHit hit;
        const ChatListItem *item = nullptr;
    };
    qreal itemWidth() const;
    qreal measure(int row);
    qreal heightOf(int row) const;
    qreal estimateOf(int row) const;
    // Every row back to its estimate.
    void forgetHeights();
    // The row whose bottom lies at or just below `distance` from the content's bottom, within the rows.
    int firstRowFrom(qreal distance) const;
    qreal rowBottom(int row) const;  // distance of the row's bottom edge from the content's bottom
    qreal total() const;
    void ensureVisibleMeasured();
    void syncScrollBar();
    void applyOffset(qreal offset, bool fromBar = false);
    void recordAnchor();
    void restoreAnchor();
    Hit hitAt(QPoint viewportPos);
    // The cached layout of a row's key when it was made at the current width and scale.
    BubbleLayout *cachedLayout(const QString &itemKey) const;

    void onRowsInserted(const QModelIndex &, int first, int last);
    void onRowsRemoved(const QModelIndex &, int first, int last);
    void onRowsMoved();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onReset();

    QPointer<ChatListModel> model_;
    BubbleImages *images_ = nullptr;
    qreal textScale_ = 1;
    bool loadingOlder_ = false;
    qreal offset_ = 0;
    bool settingBar_ = false;
    ChatRowHeights heights_;  // measured, or estimated until measured
    // One layout per row key, at the width and scale it was made for, with the
    // params it was made from and what it made that another width uses again.
    struct CachedLayout {
        qreal width = 0;
        qreal scale = 1;
        BubbleLayout layout;
        BubbleParams params;
        BubbleKept kept;
    };
    QCache<QString, CachedLayout> layouts_;
    int anchorRow_ = -1;
    qreal anchorDelta_ = 0;
    int layoutsMade_ = 0;
    framework::Timer longPress_;
    QPoint pressPos_;
    bool longPressed_ = false;
    bool painted_ = false;
    // The senders' rings on screen at the last paint, in viewport coordinates; they move.
    std::vector<PaintedRings::Shown> shownRings_;
    PaintedRings *movingRings_ = nullptr;
    bool clampQueued_ = false;  // rows were shown: a resize keeps them in view
    // bubble accessories
    std::unique_ptr<BubbleAccessoryRows> accessories_;

    // voice player: one AudioBubble per audio row in view, laid over its card;
    // a playing one stays (hidden) when its row scrolls away.
    struct Player {
        QPointer<AudioBubble> bubble;
        Message message;
        QString source;  // what a link preview's player plays
    };
    void placePlayer(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed);
    // The player of an audio link's preview card, keyed apart from the row's own.
    void placeLinkPlayer(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed);
    void dropPlayersOutside(const QSet<QString> &placed);
    QHash<QString, Player> players_;

    // upload overlays and save buttons: an UploadOverlay over each row in view
    // that is still in the outbox; a MediaDownloadButton over the save button
    // under the pointer, kept while it saves.
    struct RowWidgets {
        QHash<QString, QPointer<UploadOverlay>> overlays;
        QHash<QString, QPointer<MediaDownloadButton>> downloads;
        QString hovered;  // the row key whose save button is under the pointer
    };
    void placeOverlay(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed);
    void placeDownload(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed);
    void dropRowWidgetsOutside(const QSet<QString> &overlays, const QSet<QString> &downloads);
    RowWidgets rowWidgets_;

    // media cards: the one video card that plays inline, laid over its row;
    // it goes (and its player stops) when its row leaves the view.
    void playInline(const ChatListItem &item, const BubbleLayout &l, bool fullscreen, bool link);
    // Rows whose drawing preview failed lay out the file card instead.
    void relayoutFailedCads(const QStringList &keys);
    QSet<QString> cadFailed_;
    void placeInlineVideo(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, bool &placed);
    QPointer<VideoMessageCard> inlineVideo_;
    QString inlineVideoKey_;

    // rich messages: a RichBlocks widget over each rich row in view
    rich::RichRows *richRows_ = nullptr;
    // social posts: an approval card over each social row in view
    SocialPostRows *socialRows_ = nullptr;

public:
    // rich messages: the widgets of the rich rows in view; tests
    rich::RichRows *richRows() const { return richRows_; }
    // social posts: the cards of the social rows in view; tests
    SocialPostRows *socialRows() const { return socialRows_; }
    // media cards: the inline video card now (none when no card plays); tests
    VideoMessageCard *inlineVideo() const { return inlineVideo_; }

public:
    bool ringsMoving() const { return movingRings_->animating(); }
    // The voice player of a row, or none while it is not in view; for tests.
    AudioBubble *playerOf(const QString &key) const;
    // The upload overlay and the save button of a row while they are widgets; for tests.
    UploadOverlay *overlayOf(const QString &key) const;
    MediaDownloadButton *downloadOf(const QString &key) const;
};

} // namespace zelto
