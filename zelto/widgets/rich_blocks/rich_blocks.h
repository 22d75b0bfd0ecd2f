#pragma once
// The rich payload of a message drawn as a column of blocks: the payload's
// blocks (maps only, at most twelve) dispatched on their `type` to the block
// views, 12 px apart, each under the identity "rich-block-{id or position}"
// inside the column's identity "rich-{message id}-{rev}". A new `rev` is a new
// column: no state of the old one is found again.
//
// A column is laid out into a RichLook without any widget (the message list
// measures rows that way); RichBlocks is the widget that shows one, laid
// over a row on screen or standing on its own.

#include "zelto/core/models/message.h"
#include "zelto/widgets/rich_blocks/chart_block.h"
#include "zelto/widgets/rich_blocks/rich_look.h"

#include <QHash>
#include <QPointer>

namespace zelto::rich {

inline constexpr int kMaxRichBlocks = 12;
inline constexpr qreal kRichBlockGap = 12;

// "rich-{message id}-{rev}" ("null" for a payload without `rev`).
QString richColumnId(qint64 messageId, const Json &payload);
// The kept blocks (maps, string-keyed copies, the first twelve) with their keys, unique within the column.
QList<QPair<QString, Json>> richColumnBlocks(const Json &payload);

// The view of one block by its type; an unknown type shows its fallback text.
RichLook richBlock(const RichContext &ctx, const Json &block, qint64 messageId);

// A block's heading over its body (nothing but the body when both heading and trailing are empty).
struct RichBlockFrame {
    static RichLook layout(const RichContext &ctx, const QString &heading, const RichLook &body,
                           const RichLook *trailing = nullptr);
};
// The text of a block that is not drawn ("rich-fallback").
struct RichFallbackText {
    static RichLook layout(const RichContext &ctx, const QString &text);
};
// A text block: the message text renderer over `text`, framed by `title`.
struct RichTextBlock {
    static RichLook layout(const RichContext &ctx, const Json &block);
};

class RichBlocks : public RichLookView {
    Q_OBJECT
public:
    // The column of a payload at ctx.width.
    static RichLook layout(const RichContext &ctx, qint64 messageId, const Json &payload);

    RichBlocks(qint64 messageId, Json payload, QWidget *parent = nullptr);
    qint64 messageId() const { return messageId_; }
    const Json &payload() const { return payload_; }
    QString columnId() const { return richColumnId(messageId_, payload_); }
    // Shows a look laid out elsewhere (the message list's row) instead of laying out itself.
    void showLaidOut(const RichLook &look, BubbleImages *images);
    void setStates(std::shared_ptr<RichBlockStates> states) { states_ = std::move(states); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The live charts polling for this column.
    RichLiveCharts *liveCharts() const { return live_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLook(RichLook look);
    RichContext contextAt(int width) const;
    RichLiveCharts *live_ = new RichLiveCharts(this);
    qint64 messageId_;
    Json payload_;
    std::shared_ptr<RichBlockStates> states_;
    bool laidOutElsewhere_ = false;
};

// The column of a message, or none when its payload is not renderable.
RichBlocks *buildRichBlocks(const Message &message, QWidget *parent = nullptr);

// The RichBlocks widgets of a message list: one over each rich row on screen,
// made when the row comes into view and gone when it leaves. The state of the
// blocks (expanded cards) is kept for every column of the list, so a row that
// comes back shows what it showed.
class RichRows : public QObject {
    Q_OBJECT
public:
    explicit RichRows(QWidget *host);
    std::shared_ptr<RichBlockStates> states() const { return states_; }
    // Shows `look` of row `key` at `rect` (host coordinates).
    void place(const QString &key, const Message &message, const RichLook &look, const QRect &rect,
               BubbleImages *images, QSet<QString> &placed);
    // Drops the widgets of rows not placed since the last paint.
    void dropOutside(const QSet<QString> &placed);
    RichBlocks *widgetOf(const QString &key) const { return widgets_.value(key); }

signals:
    // A tap changed the state of the row's blocks: its layout is out of date.
    void relayoutRequested(const QString &key);

private:
    QPointer<QWidget> host_;
    std::shared_ptr<RichBlockStates> states_ = std::make_shared<RichBlockStates>();
    QHash<QString, QPointer<RichBlocks>> widgets_;
};

} // namespace zelto::rich
