/*
 * Lays out a message's payload as a column of blocks and manages the widgets that show such
 * columns. The static layout gives each block a key, dispatches it by type and stacks the results,
 * with no widget needed. A RichBlocks widget either lays itself out at its own width or, once it
 * has been handed a finished look, leaves layout to its owner. In a message list the owner side is
 * RichRows: place is called for each visible row and collects the keys, then dropOutside removes
 * the rest. Taps and live chart data both arrive as `tapped`, which leads to a new layout.
 */
#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include "zelto/core/rich_renderable.h"
#include "zelto/widgets/message_text.h"
#include "zelto/widgets/rich_blocks/action_block.h"
#include "zelto/widgets/rich_blocks/chart_block.h"
#include "zelto/widgets/rich_blocks/media_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"
#include "zelto/widgets/rich_blocks/progress_block.h"
#include "zelto/widgets/rich_blocks/slides_block.h"
#include "zelto/widgets/rich_blocks/stats_block.h"
#include "zelto/widgets/rich_blocks/table_block.h"

#include "framework/task.h"

#include <QResizeEvent>

#include <cmath>

namespace zelto::rich {

QString richColumnId(qint64 messageId, const Json &payload) {
    const Json &rev = json_fields::at(payload, "rev");
    return QStringLiteral("rich-%1-%2").arg(messageId).arg(rev.is_null() ? QStringLiteral("null") : rstr(rev));
}

// The position counts kept blocks only, so skipped entries leave no gap in the numbers. With the
// ids "1" and then an empty one, the second block falls back to position 1, finds it taken and
// becomes "1#". The same payload gives the same keys at each layout, which the stored block states
// depend on.
QList<QPair<QString, Json>> richColumnBlocks(const Json &payload) {
    QList<QPair<QString, Json>> out;
    const Json &blocks = json_fields::at(payload, "blocks");
    if (!blocks.is_array()) return out;
    QSet<QString> used;
    int position = 0;
    for (const Json &b : blocks) {
        if (!b.is_object()) continue;
        QString key = rstr(json_fields::at(b, "id"));
        // A second block with the same id falls back to its position (and that, if taken, to a marked position).
        if (key.isEmpty() || used.contains(key)) key = QString::number(position);
        while (used.contains(key)) key += u'#';
        used.insert(key);
        out.append({key, b});
        if (++position == kMaxRichBlocks) break;
    }
    return out;
}

RichLook richBlock(const RichContext &ctx, const Json &block, qint64 messageId) {
    const QString type = rstr(json_fields::at(block, "type"));
    if (type == u"text") return RichTextBlock::layout(ctx, block);
    if (type == u"image") return RichImageBlock::layout(ctx, block);
    if (type == u"file") return RichFileBlock::layout(ctx, block);
    if (type == u"video") return RichPosterCard::layout(ctx, block, false);
    if (type == u"model3d") return RichPosterCard::layout(ctx, block, true);
    if (type == u"link") return RichLinkBlock::layout(ctx, block);
    if (type == u"action") return RichActionBlock::layout(ctx, block);
    if (type == u"stats") return RichStatsBlock::layout(ctx, block);
    if (type == u"table") return RichTableBlock::layout(ctx, block);
    if (type == u"progress") return RichProgressBlock::layout(ctx, block);
    if (type == u"slides") return RichSlidesBlock::layout(ctx, block);
    if (type == u"chart") return RichChartBlock::layout(ctx, block, messageId);
    return RichFallbackText::layout(ctx, rstr(json_fields::at(block, "fallback")));
}

RichLook RichBlockFrame::layout(const RichContext &ctx, const QString &heading, const RichLook &body,
                                const RichLook *trailing) {
    if (heading.isEmpty() && !trailing) return body;
    std::vector<RichLook> line;
    if (!heading.isEmpty()) {
        const qreal room = trailing ? std::max<qreal>(1, ctx.width - 8 - trailing->width) : ctx.width;
        const RichTextStyle style{13.5, QFont::DemiBold, 1.3, ctx.pal().textPrimary, 2};
        // The heading keeps its line beside the trailing view when it fits there.
        const RichLook beside = richTextLook(heading, style, room, ctx.scale);
        // The heading is first tried in the room beside the trailing view: a width of 300 and a
        // trailing view of 60 leave 232. If it needs more than one line there, it is laid out
        // again over the full width.
        const bool fits = !trailing || richLineCount(heading, style, room, ctx.scale) == 1;
        line.push_back(fits ? beside : richTextLook(heading, style, ctx.width, ctx.scale));
    }
    if (trailing) line.push_back(*trailing);
    const RichLook title = richFlow(line, ctx.width, 8, 4, true);
    RichLook out;
    out.width = ctx.width;
    out.add(title, {0, 0});
    out.add(body, {0, title.height + 6});
    out.height = title.height + 6 + body.height;
    return out;
}

RichLook RichFallbackText::layout(const RichContext &ctx, const QString &text) {
    RichLook look = richTextLook(text, {14, QFont::Normal, 1.4, ctx.pal().textPrimary}, ctx.width, ctx.scale);
    look.width = ctx.width;
    look.ids << QStringLiteral("rich-fallback");
    return look;
}

RichLook RichTextBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const QString text = rstr(json_fields::at(block, "text"));
    RichSpanOptions o;
    o.linkColor = pal.accent;
    o.imageTaps = true;
    MessageText::Params tp;
    tp.font = richFont(14, ctx.scale);
    tp.lineHeight = 1.4;
    tp.maxWidth = std::max<qreal>(1, ctx.width);
    tp.scale = ctx.scale;
    const std::shared_ptr<const MessageText> spans = MessageText::layout(richSpans(text, o), tp);
    RichLook body;
    body.width = ctx.width;
    // An empty text takes no height here, whatever size the text renderer reports for it.
    body.height = text.isEmpty() ? 0 : spans->size().height();
    RichPiece piece;
    piece.kind = RichPiece::Kind::Spans;
    piece.rect = QRectF(QPointF(0, 0), spans->size());
    piece.spans = spans;
    piece.color = pal.textPrimary;
    body.pieces.push_back(piece);
    body.ids << QStringLiteral("rich-text");
    if (!text.isEmpty()) body.texts << text;
    for (int i = 0; i < spans->spans().size(); ++i) {
        const RichSpan &span = spans->spans()[i];
        if (!span.tap) continue;
        RichAction run;
        if (span.role == RichSpan::Role::Image) {
            const QString url = span.target;
            run = [url](QWidget *context) { openRichImage(context, url, nameFromUrl(url, QStringLiteral("image.png"))); };
        } else if (span.role == RichSpan::Role::Link || span.role == RichSpan::Role::Button) {
            const QString url = span.target;
            run = [url](QWidget *) { framework::detach(openInApp(url)); };
        }
        if (!run) continue;
        // A link broken over several lines has several rectangles, and each gets its own tap area
        // with the same action. The action holds a copy of the address, so it does not depend on
        // the spans.
        for (const QRectF &r : spans->spanRects(i)) body.taps.push_back({r, QStringLiteral("rich-text-link"), run});
    }
    return RichBlockFrame::layout(ctx, rstr(json_fields::at(block, "title")), body);
}

// ---- the column

RichLook RichBlocks::layout(const RichContext &ctx, qint64 messageId, const Json &payload) {
    const QString column = richColumnId(messageId, payload);
    RichLook out;
    out.width = ctx.width;
    out.ids << column;
    qreal y = 0;
    bool first = true;
    for (const auto &[key, block] : richColumnBlocks(payload)) {
        // The gap stands between blocks only: heights of 100 and 50 put the second block at 112
        // and make the column 162 high.
        if (!first) y += kRichBlockGap;
        first = false;
        RichContext c = ctx;
        // The column id is part of the key under which a block's state is kept, so a changed `rev`
        // finds no state of the old column.
        c.key = column + QStringLiteral("/rich-block-") + key;
        const RichLook look = richBlock(c, block, messageId);
        out.ids << QStringLiteral("rich-block-") + key;
        out.add(look, QPointF(0, y));
        y += look.height;
    }
    out.height = y;
    return out;
}

RichBlocks::RichBlocks(qint64 messageId, Json payload, QWidget *parent)
    : RichLookView(parent), messageId_(messageId), payload_(std::move(payload)),
      states_(std::make_shared<RichBlockStates>()) {
    setObjectName(columnId());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A widget on its own lays itself out again after a tap, and tells its parent layout that the
    // height may have changed. When the look comes from outside, the owner has to listen to the
    // same signal and supply a new one.
    connect(this, &RichLookView::tapped, this, [this] {
        if (laidOutElsewhere_) return;
        showLook(layout(contextAt(width()), messageId_, payload_));
        updateGeometry();
    });
    // a live chart's new data: the look is out of date, as after a tap
    connect(live_, &RichLiveCharts::changed, this, [this] { emit tapped(QStringLiteral("rich-chart-live")); });
}

void RichBlocks::showLook(RichLook look) {
    setLook(std::move(look));
    // The charts are read from the stored look, since the parameter of the same name has been
    // moved from. The sync therefore has to follow setLook.
    live_->sync(this->look().lives, states_);
}

void RichBlocks::showLaidOut(const RichLook &look, BubbleImages *images) {
    // Nothing sets this back, so from here on neither a tap nor a resize makes the widget lay
    // itself out.
    laidOutElsewhere_ = true;
    setImages(images);
    showLook(look);
}

RichContext RichBlocks::contextAt(int width) const {
    RichContext ctx;
    ctx.width = std::max(40, width);
    ctx.palette = &RichPalette::of(this);
    ctx.states = states_;
    return ctx;
}

int RichBlocks::heightForWidth(int width) const {
    // Lays out the whole column for each query and rounds up, so that a fraction of a pixel is not
    // cut off at the bottom.
    return static_cast<int>(std::ceil(layout(contextAt(width), messageId_, payload_).height));
}

QSize RichBlocks::sizeHint() const { return QSize(420, heightForWidth(420)); }

void RichBlocks::resizeEvent(QResizeEvent *) {
    if (!laidOutElsewhere_) showLook(layout(contextAt(width()), messageId_, payload_));
}

RichBlocks *buildRichBlocks(const Message &message, QWidget *parent) {
    if (!message.richRaw || !richRenderable(*message.richRaw)) return nullptr;
    return new RichBlocks(message.id, rmap(*message.richRaw), parent);
}

// ---- the widgets of a message list

RichRows::RichRows(QWidget *host) : QObject(host), host_(host) {}

void RichRows::place(const QString &key, const Message &message, const RichLook &look, const QRect &rect,
                     BubbleImages *images, QSet<QString> &placed) {
    if (!host_) return;
    QPointer<RichBlocks> &w = widgets_[key];
    const QString column = richColumnId(message.id, message.richRaw ? *message.richRaw : Json());
    // The row key stays the same across revisions, but the column id changes, for example from
    // "rich-7-1" to "rich-7-2". The old widget holds the old payload, so it is replaced and not
    // updated.
    if (w && w->columnId() != column) {
        // a new revision: its blocks start afresh
        w->hide();
        w->deleteLater();
        w = nullptr;
    }
    if (!w) {
        w = new RichBlocks(message.id, message.richRaw ? rmap(*message.richRaw) : Json::object(), host_);
        // Replaces the widget's own states with the list's shared ones. This has to happen before
        // showLaidOut, which passes the states on to the live charts.
        w->setStates(states_);
        QPointer<RichRows> self(this);
        connect(w, &RichLookView::tapped, this, [self, key] {
            if (self) emit self->relayoutRequested(key);
        });
    }
    // Comes before setGeometry, because it marks the look as laid out elsewhere; a resize before
    // that would make the widget lay itself out.
    w->showLaidOut(look, images);
    if (w->geometry() != rect) w->setGeometry(rect);
    if (w->isHidden()) w->show();
    placed.insert(key);
}

// Expects the set that place has filled for the current rows; a row missing from it loses its
// widget. Entries whose widget has already been destroyed are erased as well, even if their key is
// in the set.
void RichRows::dropOutside(const QSet<QString> &placed) {
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (placed.contains(it.key()) && *it) {
            ++it;
            continue;
        }
        // Hidden at once: until the event loop deletes it, it would still be
        // laid out and painted with every frame.
        if (*it) {
            (*it)->hide();
            (*it)->deleteLater();
        }
        it = widgets_.erase(it);
    }
}

} // namespace zelto::rich
