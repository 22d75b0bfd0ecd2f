#pragma once
// A message text laid out from its rich spans: one QTextLayout per paragraph
// with a format range per styled span, and fixed-size inline objects for
// inline images (a box at most 220 × 260, the picture fitted inside) and
// drawing-BOM buttons (outlined, 44 px high at least, at most 280 wide,
// centred on their line). An object sits on a line of its own: line
// separators stand around its placeholder character. The layout is made
// once per bubble layout and kept with it; painting and hit testing read it.
// A layout at another width may take over the shaped lines of the one before
// where they still fit on one line each, so only a text that wraps is shaped
// again.

#include "zelto/core/rich_spans.h"
#include "zelto/widgets/net_image.h"

#include <QFont>
#include <QList>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace zelto {

class BubbleImages;

class MessageText {
public:
    static constexpr qreal kImageWidth = 220;
    static constexpr qreal kImageHeight = 165;  // the box the picture is fitted into
    static constexpr qreal kImageGap = 4;        // above an inline image
    static constexpr qreal kButtonMinHeight = 44;
    static constexpr qreal kButtonMaxWidth = 280;

    struct Params {
        QFont font;              // the base style's font (pixel size set)
        qreal lineHeight = 1.35; // times the pixel size
        qreal maxWidth = 0;
        qreal scale = 1;
        // An invisible box after the last span (room for the time); 0: none.
        QSizeF trailing;
    };

    // `previous`: the same spans laid out before at another width; its lines
    // are taken over (and changed to the new width) when the result is the same.
    static std::shared_ptr<MessageText> layout(const QList<RichSpan> &spans, const Params &params,
                                               const std::shared_ptr<MessageText> &previous = nullptr);

    const QList<RichSpan> &spans() const { return spans_; }
    // The size of the laid-out text, the trailing box included.
    QSizeF size() const { return size_; }
    // Paints with the text's top left corner at `origin`; `color` is the base colour.
    void paint(QPainter &p, QPointF origin, const QColor &color, BubbleImages *images) const;
    // The span under `pos` (relative to the text's top left corner), or -1.
    int spanAt(QPointF pos) const;
    // The rectangles a span covers (relative to the text's top left corner).
    QList<QRectF> spanRects(int span) const;
    // Whether this text draws the very lines of `other`, taken over from it; for tests.
    bool sharesLinesWith(const MessageText &other) const {
        return !paragraphs_.isEmpty() && paragraphs_.size() == other.paragraphs_.size() &&
               paragraphs_.front().layout == other.paragraphs_.front().layout;
    }

private:
    struct Piece {
        int paragraph = 0;
        int start = 0;   // in the paragraph's text
        int length = 0;
        int span = 0;
        int object = -1; // index into objects_, or -1 for text
    };
    struct Object {
        int span = 0;
        QRectF rect;     // relative to the text's top left corner
        QList<QRectF> labelLines;  // buttons: not used for drawing, only for size
    };
    struct Paragraph {
        std::shared_ptr<QTextLayout> layout;
        QPointF pos;
    };
    QList<RichSpan> spans_;
    QList<Paragraph> paragraphs_;
    QList<Piece> pieces_;
    QList<Object> objects_;
    QFont buttonFont_;
    QSizeF size_;
    // What the lines were laid out for, and the least width known to keep
    // every paragraph on one line (none: some paragraph wraps or holds an object).
    Params params_;
    std::optional<qreal> oneLineFrom_;

    static std::shared_ptr<MessageText> takeOver(const std::shared_ptr<MessageText> &previous, const Params &params);
    void finish(qreal y, qreal width, qreal lastLineWidth, qreal maxW, const Params &params, const QList<int> &buttons);
};

} // namespace zelto
