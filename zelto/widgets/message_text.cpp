/*
 * Turns a message's spans into laid-out paragraphs plus rectangles for images and buttons, then
 * paints and hit-tests the result. layout() first offers the previous result to takeOver(), which
 * reuses its lines when each paragraph still fits on one. Otherwise it joins the spans into
 * paragraph strings, remembers which characters came from which span, and stacks the lines from
 * the top. Both routes end in finish(), which settles the size. Painting and hit testing read the
 * stored paragraphs, pieces and objects, so they need a completed layout.
 */
#include "zelto/widgets/message_text.h"

#include "zelto/widgets/message_bubble.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace zelto {
namespace {

constexpr QChar kObjectChar(0xFFFC);
constexpr QChar kLineBreak(QChar::LineSeparator);

// Sets only what the span asks for, so a plain span gives a format without properties and layout()
// adds no range for it.
QTextCharFormat formatOf(const SpanStyle &st, const QFont &base) {
    QTextCharFormat f;
    if (st.color) f.setForeground(*st.color);
    if (st.background) f.setBackground(*st.background);
    if (st.weight > 0) f.setFontWeight(st.weight);
    if (st.underline) f.setFontUnderline(true);
    if (st.monospace) {
        f.setFontFamilies(QStringList{QStringLiteral("monospace")});
        f.setFontStyleHint(QFont::Monospace);
        // One pixel below the base size: 16 gives 15. A base font without a pixel size counts as
        // 14 and gives 13.
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, (base.pixelSize() > 0 ? base.pixelSize() : 14) - 1));
    }
    return f;
}

bool isObject(const RichSpan &s) { return s.role == RichSpan::Role::Image || s.role == RichSpan::Role::Button; }

QFont buttonFontOf(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

std::shared_ptr<MessageText> MessageText::layout(const QList<RichSpan> &spans, const Params &params,
                                                 const std::shared_ptr<MessageText> &previous) {
    // The spans must be equal because takeOver() copies the earlier pieces and paragraphs as they
    // are. When it returns null, the full layout below runs.
    if (previous && previous->spans_ == spans)
        if (auto kept = takeOver(previous, params)) return kept;
    auto out = std::make_shared<MessageText>();
    MessageText &t = *out;
    t.spans_ = spans;
    t.buttonFont_ = buttonFontOf(params.font);
    const qreal maxW = std::max<qreal>(1, params.maxWidth);

    // 1. Paragraph texts and the pieces of each span.
    QStringList texts{QString()};
    bool breakBefore = false;  // an object ended the line: the next text starts a new one
    for (int i = 0; i < spans.size(); ++i) {
        const RichSpan &s = spans[i];
        QString &cur = texts.back();
        if (isObject(s)) {
            // The separator puts the object at the start of a line, which the line loop relies on.
            // "Hi", an image and "ok" become Hi, separator, placeholder, separator, ok, with
            // pieces starting at 0, 3 and 5. An object that opens a paragraph needs no separator
            // before it.
            if (!cur.isEmpty()) cur += kLineBreak;
            t.pieces_.append({static_cast<int>(texts.size() - 1), static_cast<int>(cur.size()), 1, i, static_cast<int>(t.objects_.size())});
            t.objects_.append({i, {}, {}});
            cur += kObjectChar;
            breakBefore = true;
            continue;
        }
        // Each newline starts a paragraph: "a\n\nb" gives three, and the empty middle one has no
        // piece but still takes up a line.
        const QStringList parts = s.text.split(u'\n');
        for (qsizetype k = 0; k < parts.size(); ++k) {
            if (k > 0) {
                texts.append(QString());
                // The new paragraph already starts on its own line; a pending separator would add
                // an empty one.
                breakBefore = false;
            }
            const QString &part = parts[k];
            if (part.isEmpty()) continue;
            // Fetched again because append() may have moved the strings, which would leave `cur`
            // dangling.
            QString &p = texts.back();
            if (breakBefore) {
                p += kLineBreak;
                breakBefore = false;
            }
            t.pieces_.append({static_cast<int>(texts.size() - 1), static_cast<int>(p.size()), static_cast<int>(part.size()), i, -1});
            p += part;
        }
    }

    // 2. One layout per paragraph, its lines placed from the top.
    const qreal px = params.font.pixelSize() > 0 ? params.font.pixelSize() : 14;
    const qreal step = px * params.lineHeight;
    // A lastLineWidth of -1 means the text doesn't end in a text line that the trailing box could
    // join.
    qreal y = 0, width = 0, lastLineWidth = -1;
    QList<int> buttons;
    // Pieces come in paragraph order: the pieces of paragraph pi are [first[pi], first[pi + 1]).
    std::vector<int> first(texts.size() + 1, static_cast<int>(t.pieces_.size()));
    // Walking backwards leaves the lowest piece index in each paragraph's slot. The next pass
    // gives a paragraph without pieces the start of the following one, so its range is empty. With
    // one piece in paragraph 0 and one in paragraph 2, `first` ends as 0, 1, 1, 2.
    for (int k = static_cast<int>(t.pieces_.size()) - 1; k >= 0; --k) first[t.pieces_[k].paragraph] = k;
    for (qsizetype pi = static_cast<qsizetype>(texts.size()) - 1; pi >= 0; --pi) first[pi] = std::min(first[pi], first[pi + 1]);
    for (qsizetype pi = 0; pi < texts.size(); ++pi) {
        const int from = first[pi], to = first[pi + 1];
        auto tl = std::make_shared<QTextLayout>(texts[pi], params.font);
        // Keeps the shaped glyphs after the layout ends, so repeated painting doesn't shape the
        // text again.
        tl->setCacheEnabled(true);
        QList<QTextLayout::FormatRange> formats;
        for (int k = from; k < to; ++k) {
            const Piece &pc = t.pieces_[k];
            QTextLayout::FormatRange r;
            r.start = pc.start;
            r.length = pc.length;
            // The placeholder only holds a position in the text; paint() draws the real object
            // over it.
            if (pc.object >= 0) r.format.setForeground(Qt::transparent);
            else r.format = formatOf(spans[pc.span].style, params.font);
            if (r.format.propertyCount() > 0) formats << r;
        }
        tl->setFormats(formats);
        QTextOption opt;
        // A word wider than the line, such as a long link, is broken instead of running past maxW.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl->setTextOption(opt);
        tl->beginLayout();
        int nextObject = from;  // the paragraph's objects in text order
        for (;;) {
            QTextLine line = tl->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(maxW);
            const Piece *object = nullptr;
            while (nextObject < to && (t.pieces_[nextObject].object < 0 || t.pieces_[nextObject].start < line.textStart())) ++nextObject;
            // Lines come in text order, so the index only moves forward. The separators guarantee
            // that an object's placeholder is the first character of its line.
            if (nextObject < to && t.pieces_[nextObject].start == line.textStart()) object = &t.pieces_[nextObject];
            if (object) {
                Object &o = t.objects_[object->object];
                const RichSpan &s = spans[o.span];
                line.setPosition(QPointF(0, y));
                if (s.role == RichSpan::Role::Image) {
                    const qreal w = std::min(kImageWidth, maxW);
                    // The height shrinks with the width to keep the box's proportions: 110 wide
                    // gives 82.5 high.
                    o.rect = QRectF(0, y + kImageGap, w, kImageHeight * w / kImageWidth);
                } else {
                    const qreal w = std::min(kButtonMaxWidth, maxW);
                    const QFontMetricsF fm(t.buttonFont_);
                    // The label wraps inside the same insets that paint() uses, 12 px at each side
                    // and 8 px above and below. A label 40 px high gives a button of 56; one of 20
                    // gives 36, which is raised to 44.
                    const QRectF label = fm.boundingRect(QRectF(0, 0, w - 24, 1e6), Qt::AlignCenter | Qt::TextWordWrap, s.text);
                    o.rect = QRectF(0, y + 2, w, std::max(kButtonMinHeight, label.height() + 16));
                    buttons << object->object;
                }
                // Buttons keep 2 px free above and below, so a 44 px button takes 48. Images have
                // a gap above only.
                y = o.rect.bottom() + (s.role == RichSpan::Role::Button ? 2 : 0);
                width = std::max(width, o.rect.width());
                lastLineWidth = -1;
                continue;
            }
            line.setPosition(QPointF(0, y + (step - line.height()) / 2));
            y += step;
            width = std::max(width, line.naturalTextWidth());
            lastLineWidth = line.naturalTextWidth();
        }
        tl->endLayout();
        t.paragraphs_.append({tl, QPointF(0, 0)});
    }
    // Recording the width makes this result eligible for takeOver(). Objects rule it out, as do
    // wrapped paragraphs, because their geometry depends on the width.
    if (t.objects_.isEmpty() &&
        std::all_of(t.paragraphs_.cbegin(), t.paragraphs_.cend(), [](const Paragraph &p) { return p.layout->lineCount() == 1; }))
        t.oneLineFrom_ = maxW;
    t.finish(y, width, lastLineWidth, maxW, params, buttons);
    return out;
}

// Runs after all lines are placed, because the trailing box may still widen the text and buttons
// are centred in the final width. `buttons` holds indices into objects_.
void MessageText::finish(qreal y, qreal width, qreal lastLineWidth, qreal maxW, const Params &params, const QList<int> &buttons) {
    // 3. The trailing box: on the last line when it fits, else on a line of its own.
    if (params.trailing.width() > 0) {
        // With maxW 200 and a last line of 150, a box 40 wide joins the line and the width becomes
        // at least 190. A box 60 wide goes below and adds its height.
        if (lastLineWidth >= 0 && lastLineWidth + params.trailing.width() <= maxW) {
            width = std::max(width, lastLineWidth + params.trailing.width());
        } else {
            y += params.trailing.height();
            width = std::max(width, params.trailing.width());
        }
    }
    // Buttons are centred on their line.
    for (int b : buttons) objects_[b].rect.moveLeft((width - objects_[b].rect.width()) / 2);
    size_ = QSizeF(width, y);
    params_ = params;
}

// Lines are broken greedily: a paragraph that fitted on one line at a width
// fits on one line at every greater width. Below it, a paragraph stays on one
// line while its text and one pixel size more (room for how far its last glyph
// may reach past its advance) fit.
std::shared_ptr<MessageText> MessageText::takeOver(const std::shared_ptr<MessageText> &previous, const Params &params) {
    const MessageText &was = *previous;
    // Only maxWidth may differ from the earlier parameters; any other change means a full layout.
    if (!was.oneLineFrom_ || params.font != was.params_.font || params.lineHeight != was.params_.lineHeight ||
        params.scale != was.params_.scale || params.trailing != was.params_.trailing)
        return nullptr;
    const qreal maxW = std::max<qreal>(1, params.maxWidth);
    const qreal px = params.font.pixelSize() > 0 ? params.font.pixelSize() : 14;
    if (maxW < *was.oneLineFrom_)
        for (const Paragraph &para : was.paragraphs_)
            if (para.layout->lineAt(0).naturalTextWidth() + px > maxW) return nullptr;
    auto out = std::make_shared<MessageText>();
    MessageText &t = *out;
    t.spans_ = was.spans_;
    t.pieces_ = was.pieces_;
    // This copies shared pointers, so both results own the same QTextLayout objects and the width
    // set below changes the lines of `previous` too. Their positions stay valid because font and
    // line height are equal.
    t.paragraphs_ = was.paragraphs_;
    t.buttonFont_ = was.buttonFont_;
    // Keeps the smallest width that is known to fit: 200 followed by 140 stores 140, and a later
    // 300 leaves it there.
    t.oneLineFrom_ = std::min(*was.oneLineFrom_, maxW);
    const qreal step = px * params.lineHeight;
    qreal y = 0, width = 0, lastLineWidth = -1;
    for (const Paragraph &para : t.paragraphs_) {
        // The line keeps its text and glyphs; only its width is the new one.
        QTextLine line = para.layout->lineAt(0);
        line.setLineWidth(maxW);
        y += step;
        width = std::max(width, line.naturalTextWidth());
        lastLineWidth = line.naturalTextWidth();
    }
    t.finish(y, width, lastLineWidth, maxW, params, {});
    return out;
}

void MessageText::paint(QPainter &p, QPointF origin, const QColor &color, BubbleImages *images) const {
    p.save();
    p.setPen(color);
    for (const Paragraph &para : paragraphs_) para.layout->draw(&p, origin + para.pos);
    for (const Object &o : objects_) {
        const RichSpan &s = spans_[o.span];
        const QRectF r = o.rect.translated(origin);
        if (s.role == RichSpan::Role::Image) {
            QPainterPath clip;
            clip.addRoundedRect(r, 12, 12);
            // The inner save and restore confine the rounded clip to this image; otherwise it
            // would cut off the objects drawn after it.
            p.save();
            p.setClipPath(clip);
            // Without an image source the picture counts as failed: nothing is drawn, but its box
            // stays reserved.
            const auto pic = images ? images->picture(s.target, r.size().toSize(), ImageFit::Contain, false)
                                    : BubbleImages::Picture{BubbleImages::State::Failed, {}};
            if (pic.state == BubbleImages::State::Shown && !pic.image.isNull()) {
                // The size is divided by the device pixel ratio, so a 440 × 330 image at ratio 2
                // is drawn 220 × 165, centred in the box.
                const QSizeF logical = pic.image.deviceIndependentSize();
                p.drawImage(QRectF(r.center().x() - logical.width() / 2, r.center().y() - logical.height() / 2,
                                   logical.width(), logical.height()),
                            pic.image);
            } else if (pic.state == BubbleImages::State::Loading) {
                p.fillRect(r, QColor(0x94, 0xA3, 0xB8, 50));
            }
            p.restore();
            continue;
        }
        const QColor c = s.style.color.value_or(color);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so an inset of half the pen width keeps the outline
        // inside the rectangle.
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        p.setFont(buttonFont_);
        p.drawText(r.adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, s.text);
    }
    p.restore();
}

int MessageText::spanAt(QPointF pos) const {
    // Objects are tested first because their boxes can be larger than the text line that holds the
    // placeholder.
    for (const Object &o : objects_)
        if (o.rect.contains(pos)) return o.span;
    for (qsizetype pi = 0; pi < paragraphs_.size(); ++pi) {
        const QTextLayout &tl = *paragraphs_[pi].layout;
        const QPointF local = pos - paragraphs_[pi].pos;
        for (int li = 0; li < tl.lineCount(); ++li) {
            const QTextLine line = tl.lineAt(li);
            if (local.y() < line.y()) return -1;
            if (local.y() >= line.y() + line.height()) continue;
            // Checked before xToCursor(), which would otherwise map a point beside the text to the
            // nearest character in the line.
            if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth()) return -1;
            const int cursor = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            // Pieces cover half-open character ranges. A separator belongs to none of them and so
            // gives -1.
            for (const Piece &pc : pieces_)
                if (pc.paragraph == pi && pc.object < 0 && cursor >= pc.start && cursor < pc.start + pc.length) return pc.span;
            return -1;
        }
    }
    return -1;
}

// Gives one rectangle for each line that a piece of the span touches, and an empty list when
// nothing matches.
QList<QRectF> MessageText::spanRects(int span) const {
    QList<QRectF> out;
    for (const Object &o : objects_)
        if (o.span == span) out << o.rect;
    for (const Piece &pc : pieces_) {
        if (pc.span != span || pc.object >= 0) continue;
        const Paragraph &para = paragraphs_[pc.paragraph];
        const QTextLayout &tl = *para.layout;
        for (int li = 0; li < tl.lineCount(); ++li) {
            const QTextLine line = tl.lineAt(li);
            const int ls = line.textStart(), le = ls + line.textLength();
            const int a = std::max(ls, pc.start), b = std::min(le, pc.start + pc.length);
            if (a >= b) continue;
            const qreal x1 = line.cursorToX(a), x2 = line.cursorToX(b);
            // In right-to-left text the end of a range lies left of its start, hence the min and
            // abs.
            out << QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(para.pos);
        }
    }
    return out;
}

} // namespace zelto
