#pragma once
// How rich blocks are drawn: every block is laid out, at a given width, into
// a RichLook (boxes, texts, glyphs, pictures and tap areas in the block's
// own coordinates). The message list measures a rich bubble from its look
// without any widget; the RichBlocks widget laid over a row on screen paints
// the same look and runs its taps. Pictures come from a BubbleImages source,
// so a look paints the same in a row, a widget or a screenshot.

#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/rich_blocks/rich_values.h"

#include "framework/clock.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace zelto {
class MessageText;
struct AttachmentCardLook;
}

namespace zelto::rich {

// What a tap does; `context` is the widget it happened on (its navigator opens pages).
using RichAction = std::function<void(QWidget *context)>;

struct RichPiece {
    enum class Kind {
        Box,      // a rounded rectangle: `fill`, `stroke` (none when invalid), `radius`
        Text,     // `text` laid out with its top left corner at rect's, in `color`
        Glyph,    // `glyph` in `font`, centred in rect, in `color`
        Picture,  // the picture of `url` in rect (`fit`); `surface` while loading, the broken box on failure
        Spans,    // a message text (`spans`) at rect's top left corner, base colour `color`
        FileCard, // the file attachment card `card` in rect
        Fade,     // a horizontal fade from transparent to `fill` across rect
        Scrim,    // `fill` over rect, clipped to the rounded `radius`
        Paint,    // `paint` into rect (charts, bars that move while shown)
        Clip,     // the pieces up to the matching Unclip are clipped to rect rounded by `radius`
        Unclip,
    };
    Kind kind = Kind::Box;
    QRectF rect;
    QColor fill, stroke, color;
    qreal radius = 0;
    std::shared_ptr<QTextLayout> text;
    QString glyph;
    QFont font;
    QString url;
    ImageFit fit = ImageFit::Contain;
    QColor surface;             // Picture: the fill behind it
    bool brokenBox = true;      // Picture: a failed picture shows the broken box (else only `surface`)
    char32_t brokenIcon = 0xe1c0;
    QColor brokenColor;
    std::shared_ptr<const MessageText> spans;
    std::shared_ptr<const AttachmentCardLook> card;
    std::function<void(QPainter &, const QRectF &, BubbleImages *)> paint;
};

struct RichTap {
    RichTap() = default;
    RichTap(QRectF rect, QString id, RichAction run = {}) : rect(rect), id(std::move(id)), run(std::move(run)) {}
    QRectF rect;
    QString id;      // the identity of the tapped view ("rich-file-open", ...)
    RichAction run;  // none: the view does not react
    // Instead of `run`: called on the press with the point in the tap's own coordinates.
    std::function<void(QWidget *context, QPointF at)> runAt;
    QString tip;  // shown while the pointer rests on it
    bool live() const { return run || runAt; }
};

// A region that scrolls with the wheel: `scroll` takes the wheel's pixel delta
// (x sideways, y down) and says whether anything moved.
struct RichScroll {
    QRectF rect;
    QString id;
    std::function<bool(QPointF delta)> scroll;
};

// A chart that asks the server for fresh data while it is shown.
struct RichLive {
    QString key;  // the block's full identity
    qint64 messageId = 0;
    Json block;
};

struct RichLook {
    qreal width = 0;
    qreal height = 0;
    std::vector<RichPiece> pieces;
    std::vector<RichTap> taps;
    // The identities of the views drawn, in order (for tests and the column's keys).
    QStringList ids;
    // The texts drawn, in order (accessibility and tests).
    QStringList texts;
    std::vector<RichScroll> scrolls;
    // While any of these answers true, the view repaints every frame (Paint pieces read the clock).
    std::vector<std::function<bool()>> animations;
    std::vector<RichLive> lives;
    // Announced to assistive technology when it changes (a progress block's label and percentage).
    QStringList liveRegions;

    // Appends `other` moved to `at`.
    void add(const RichLook &other, QPointF at);
    // The tap with an action under `pos`, or none.
    const RichTap *tapAt(QPointF pos) const;
    // The tap of identity `id` (with or without an action), or none.
    const RichTap *tap(const QString &id) const;
    const RichScroll *scrollAt(QPointF pos) const;
    const RichScroll *scroll(const QString &id) const;
    bool has(const QString &id) const { return ids.contains(id); }
};

// The column's per-block state that outlives a rebuild: which e-mail cards are
// expanded, by the card's full identity. A new `rev` gives a new column identity,
// so nothing of an earlier revision is found again.
struct RichTableScroll {
    qreal x = 0;   // sideways
    qreal v0 = 0;  // the frozen first column's list
    qreal v = 0;   // the other columns' list
};
struct RichSlidesState {
    int page = 0;
    // A slide to the page under way: from `from` since `startMs` (steady clock), 260 ms long.
    int from = 0;
    qint64 startMs = -1;
};
struct RichChartState {
    std::optional<int> selected;
    std::string block;  // the block these data belong to, written out
    bool hasLive = false;
    Json labels, series;  // the last live reply's lists
    QDateTime updatedAt;
    bool ended = false;
};
class RichTableGrid;

struct RichBlockStates {
    QSet<QString> expanded;
    QHash<QString, RichTableScroll> tables;
    // the measured grid of each table, reused while its cells and width stay the same
    QHash<QString, std::shared_ptr<const RichTableGrid>> tableGrids;
    QHash<QString, RichSlidesState> slides;
    QHash<QString, RichChartState> charts;
    QHash<QString, qint64> animationStarts;  // the progress shimmer's start (steady ms) by block
    int generation = 0;  // bumped by every change
    void toggle(const QString &key) {
        if (!expanded.remove(key)) expanded.insert(key);
        ++generation;
    }
};

// What a block is laid out with.
struct RichContext {
    qreal width = 0;
    const RichPalette *palette = &RichPalette::light();
    qreal scale = 1;
    std::shared_ptr<RichBlockStates> states;  // none: nothing expanded, toggles do nothing
    QString key;                              // the block's full identity ("rich-{id}-{rev}/rich-block-{key}")
    const RichPalette &pal() const { return *palette; }
    RichContext withWidth(qreal w) const {
        RichContext c = *this;
        c.width = w;
        return c;
    }
};

// A font of `px` logical pixels (times `scale`).
QFont richFont(qreal px, qreal scale, QFont::Weight weight = QFont::Normal);

struct RichTextStyle {
    RichTextStyle() = default;
    RichTextStyle(qreal px, QFont::Weight weight, qreal lineHeight, QColor color, int maxLines = 0)
        : px(px), weight(weight), lineHeight(lineHeight), color(std::move(color)), maxLines(maxLines) {}
    qreal px = 14;
    QFont::Weight weight = QFont::Normal;
    qreal lineHeight = 1.3;  // times px
    QColor color;
    int maxLines = 0;  // 0: all; else the last shown line ends with an ellipsis when cut (with `elide`)
    bool elide = true;
    // The first `headLength` characters drawn in `headColor` (a label before its value).
    int headLength = 0;
    QColor headColor;
};
// A text piece at `at`, wrapped at `width`; rect is its natural width and height.
RichPiece richText(const QString &text, const RichTextStyle &style, qreal width, qreal scale, QPointF at = {});
// The same as a look of its own natural size (the text recorded in `texts`).
RichLook richTextLook(const QString &text, const RichTextStyle &style, qreal width, qreal scale);
// The number of lines `text` takes at `width` in `style` (for the e-mail card's six-line test).
int richLineCount(const QString &text, const RichTextStyle &style, qreal width, qreal scale);

// The looks laid out in lines that wrap at `width`: `hgap` apart, `vgap`
// between lines, centred vertically on their line. With `spread`, a line of
// two or more is pushed to both ends.
RichLook richFlow(const std::vector<RichLook> &items, qreal width, qreal hgap, qreal vgap, bool spread = false);
// A look of one piece, `size` big.
RichLook richLookOf(RichPiece piece, QSizeF size);

RichPiece richBox(const QRectF &rect, const QColor &fill, const QColor &stroke, qreal radius);
RichPiece richGlyph(const QRectF &rect, char32_t glyph, qreal px, const QColor &color);

// Paints `look` with its top left corner at the painter's origin.
void paintRichLook(QPainter &p, const RichLook &look, BubbleImages *images);

// A widget that paints a look and runs its taps. Presses outside a tap are
// left to the parent (the message list's gestures and menus).
class RichLookView : public QWidget {
    Q_OBJECT
public:
    explicit RichLookView(QWidget *parent = nullptr);
    void setLook(RichLook look);
    const RichLook &look() const { return look_; }
    void setImages(BubbleImages *images) { images_ = images; }
    BubbleImages *images() const { return images_; }
    // Runs the tap of identity `id` as a click would; false when it has no action.
    bool tapId(const QString &id);
    // Runs a tap at a point of the view (a chart's bar, a legend entry) as a press there would.
    bool tapAt(QPointF pos);
    bool animating() const { return frames_.isActive(); }

signals:
    // A tap ran (the look may be out of date now).
    void tapped(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void syncFrames();
    // Runs `tap`'s action as a click would and announces it.
    void runTap(const RichTap &tap);
    RichLook look_;
    framework::Timer frames_;
    QStringList announced_;
    BubbleImages *images_ = nullptr;
    // The index in look_.taps of the tap held down (-1: none). Ids repeat (every
    // link of a text, the buttons of like blocks), so the tap itself is kept.
    int pressed_ = -1;
};

} // namespace zelto::rich
