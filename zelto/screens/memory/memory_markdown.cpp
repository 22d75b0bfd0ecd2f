/*
 * Turns a note's text into a laid-out, clickable widget. The text is cut into line blocks, each
 * block into inline runs, and the constructor writes these into one QTextDocument that is not
 * rebuilt afterwards. Link and tag runs carry their target and key as custom properties on the
 * character format, and hit testing and key lookup read them back from the document. Geometry
 * depends on the document's current text width, so layoutFor has to run before positions are read.
 * Bullet dots and quote bars are not part of the document; the paint step draws them from a list
 * of block numbers.
 */
#include "zelto/screens/memory/memory_markdown.h"

#include "zelto/core/memory_records.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/widgets/common.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

namespace zelto {
namespace {

constexpr QRgb kMdInk = 0xFF1E293B;
constexpr QRgb kMdQuoteInk = 0xFF475569;
constexpr QRgb kMdQuoteBar = 0xFFBFDBFE;
constexpr QRgb kMdDot = 0xFF64748B;
constexpr QRgb kMdLinkInk = 0xFF0A58CA;
constexpr QRgb kMdLinkLine = 0xFFBFDBFE;
constexpr QRgb kMdMissingInk = 0xFF94A3B8;
constexpr QRgb kMdMissingLine = 0xFFCBD5E1;
constexpr QRgb kMdCodeFill = 0xFFF1F5F9;
// Longest link target or label, in UTF-16 units and before trimming, that still makes a link: 120
// passes, 121 falls back to text.
constexpr int kMdLinkPartMax = 120;

// Properties of the laid-out runs.
enum mdRunProperty {
    // Keys start above QTextFormat::UserProperty, the range Qt leaves to applications. A run
    // without kMdRunTarget is not clickable, and one without kMdRunKey is skipped by the key
    // lookups.
    kMdRunKind = QTextFormat::UserProperty + 1,
    kMdRunTarget,
    kMdRunKey,
    kMdRunExists,
};

// Trims the right side only, because leading whitespace is what gives a bullet its depth.
QString mdTrimEnd(const QString &line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}

// The caller tells the alternatives apart by group number: 1 and 2 are the link's target and
// label, 3 bold, 4 code, 5 the tag. Adding a capturing group to the shared link or tag pattern
// would shift the later numbers and break memoryMarkdownRuns.
const QRegularExpression &mdInlineRe() {
    // Link | bold | code | tag, tried in that order at each position.
    static const QRegularExpression re(memoryLinkRe().pattern() + QStringLiteral(R"(|\*\*([^*\n]+)\*\*|`([^`\n]+)`|)") +
                                           memoryTagRe().pattern(),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Drops empty plain runs and joins neighbouring ones, so callers may append text pieces without
// checking them and a stretch of ordinary text still comes out as one run.
void mdAppendRun(QList<MemoryMdRun> &runs, MemoryMdRun run) {
    if (run.kind == MemoryMdRun::Kind::plain) {
        if (run.text.isEmpty()) return;
        if (!runs.isEmpty() && runs.back().kind == MemoryMdRun::Kind::plain) {
            runs.back().text += run.text;
            return;
        }
    }
    runs << std::move(run);
}

} // namespace

namespace detail {
// Measures with the same tag property and the same last flag as drawObject, so the chip fits the
// space the layout reserves for it.
QSizeF MarkdownChips::intrinsicSize(QTextDocument *, int, const QTextFormat &format) {
    return memoryTagChipSize(format.property(kTagProperty).toString(), true);
}
void MarkdownChips::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) {
    paintMemoryTagChip(*painter, rect, format.property(kTagProperty).toString(), false, true);
}
} // namespace detail

// Yields exactly one block per line, blank lines included. An empty body still splits into one
// empty line and so gives a single gap, not an empty list.
QList<MemoryMdBlock> memoryMarkdownBlocks(const QString &body) {
    static const QRegularExpression bullet(QStringLiteral(R"(^(\s*)[-*] )"), QRegularExpression::UseUnicodePropertiesOption);
    QList<MemoryMdBlock> out;
    for (const QString &raw : body.split(u'\n')) {
        const QString line = mdTrimEnd(raw);
        using K = MemoryMdBlock::Kind;
        // Since trailing whitespace is already gone, a marker with nothing after it no longer has
        // its space: "# " arrives as "#" and "- " as "-", and both end up as body text.
        if (line.trimmed().isEmpty()) {
            out << MemoryMdBlock{K::gap, {}, 0};
        } else if (line.startsWith(QStringLiteral("## "))) {
            out << MemoryMdBlock{K::heading2, line.mid(3), 0};
        } else if (line.startsWith(QStringLiteral("# "))) {
            out << MemoryMdBlock{K::heading1, line.mid(2), 0};
        } else if (const auto m = bullet.match(line); m.hasMatch()) {
            // Depth counts whitespace characters, not nesting levels. For "  - milk" it is 2, and
            // mid(4) skips the indent, the dash and the space to leave "milk".
            const int depth = int(m.capturedLength(1));
            out << MemoryMdBlock{K::bullet, line.mid(depth + 2), depth};
        } else if (line.startsWith(QStringLiteral("> "))) {
            out << MemoryMdBlock{K::quote, line.mid(2), 0};
        } else {
            out << MemoryMdBlock{K::body, line, 0};
        }
    }
    return out;
}

// Scans left to right, emitting the text before each match as plain and then the match itself. "a
// **b** c" gives plain "a ", bold "b", plain " c". Markers that are never closed match nothing and
// stay visible as typed.
QList<MemoryMdRun> memoryMarkdownRuns(const QString &text) {
    QList<MemoryMdRun> runs;
    using K = MemoryMdRun::Kind;
    qsizetype at = 0;
    while (at < text.size()) {
        const QRegularExpressionMatch m = mdInlineRe().match(text, at);
        if (!m.hasMatch()) break;
        mdAppendRun(runs, {K::plain, text.mid(at, m.capturedStart() - at), {}});
        at = m.capturedEnd();
        // A group that took no part in the match has start -1, so these tests find which
        // alternative matched.
        if (m.capturedStart(1) >= 0) {
            if (m.capturedLength(1) > kMdLinkPartMax || m.capturedLength(2) > kMdLinkPartMax) {
                // Too long for a link: the bracket is text, and the scan goes on after it.
                mdAppendRun(runs, {K::plain, text.mid(m.capturedStart(), 1), {}});
                // Resuming one character on, rather than after the whole match, lets bold, code or
                // tags inside the rejected link still be recognised.
                at = m.capturedStart() + 1;
                continue;
            }
            const QString target = m.captured(1).trimmed();
            const QString label = m.captured(2).trimmed();
            // A missing or blank label shows the target instead.
            mdAppendRun(runs, {K::link, label.isEmpty() ? target : label, target});
        } else if (m.capturedStart(3) >= 0) {
            mdAppendRun(runs, {K::bold, m.captured(3), {}});
        } else if (m.capturedStart(4) >= 0) {
            mdAppendRun(runs, {K::code, m.captured(4), {}});
        } else if (isMemoryTag(m.captured(5))) {
            mdAppendRun(runs, {K::tag, m.captured(5), m.captured(5)});
        } else {
            mdAppendRun(runs, {K::plain, m.captured(), {}});
        }
    }
    // Adds what follows the last match; when the text ended with a match this is empty and gets
    // dropped.
    mdAppendRun(runs, {K::plain, text.mid(at), {}});
    return runs;
}

// ---- the view

struct MemoryMarkdown::Doc {
    QTextDocument doc;
    // Registered with the document's layout to measure and draw tag chips, so it is kept beside
    // the document.
    detail::MarkdownChips chips;
    // A mark painted by the widget itself. The block is a number in the document, and the indent
    // matters for bullets only; quotes leave it 0.
    struct Decoration {
        int block;
        MemoryMdBlock::Kind kind;
        qreal indent;
    };
    QList<Decoration> decorations;
};

namespace {

struct mdLineStyle {
    int size;
    int weight;
    QRgb ink;
    qreal above;
    qreal below;
};

// Gaps share the default style with body text, but their height comes from the fixed line height
// set in the constructor.
mdLineStyle mdStyleOf(const MemoryMdBlock &b) {
    using K = MemoryMdBlock::Kind;
    switch (b.kind) {
    case K::heading1: return {MemoryMarkdown::kHeading1Size, QFont::Bold, kMdInk, 8, 4};
    case K::heading2: return {MemoryMarkdown::kHeading2Size, QFont::Bold, kMdInk, 6, 2};
    case K::quote: return {MemoryMarkdown::kBodySize, QFont::Normal, kMdQuoteInk, 2, 2};
    case K::bullet: return {MemoryMarkdown::kBodySize, QFont::Normal, kMdInk, 1, 1};
    default: return {MemoryMarkdown::kBodySize, QFont::Normal, kMdInk, 0, 0};
    }
}

// Left edge of the dot, 6 units per whitespace character plus 4. Depth 2 gives 16, and the text
// then starts at 16 + 5 + 8 = 29, after the dot's diameter and the gap.
qreal mdBulletIndent(int depth) { return 6.0 * depth + 4; }
constexpr qreal kMdDotRadius = 2.5;
constexpr qreal kMdDotGap = 8;
constexpr qreal kMdQuoteBarWidth = 3;
constexpr qreal kMdQuoteIndent = 10;

} // namespace

MemoryMarkdown::MemoryMarkdown(Fields fields, QWidget *parent)
    : QWidget(parent), fields_(std::move(fields)), doc_(std::make_unique<Doc>()) {
    setObjectName(QStringLiteral("memory-markdown"));
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    QTextDocument &doc = doc_->doc;
    // With no margin, document coordinates equal widget coordinates, so painting, hit tests and
    // key rectangles need no offset.
    doc.setDocumentMargin(0);
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(kitFont(kBodySize));
    // Tag runs are inserted with this object type; the layout asks the handler for their size and
    // drawing.
    doc.documentLayout()->registerHandler(detail::MarkdownChips::kObjectType, &doc_->chips);
    QTextCursor cursor(&doc);
    const QList<MemoryMdBlock> blocks = memoryMarkdownBlocks(fields_.text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MemoryMdBlock &b = blocks[i];
        const mdLineStyle style = mdStyleOf(b);
        QTextBlockFormat bf;
        bf.setTopMargin(style.above);
        bf.setBottomMargin(style.below);
        qreal indent = 0;
        if (b.kind == MemoryMdBlock::Kind::gap) {
            bf.setLineHeight(kGap, QTextBlockFormat::FixedHeight);
        } else {
            bf.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
            if (b.kind == MemoryMdBlock::Kind::bullet) {
                indent = mdBulletIndent(b.depth);
                bf.setLeftMargin(indent + 2 * kMdDotRadius + kMdDotGap);
            } else if (b.kind == MemoryMdBlock::Kind::quote) {
                bf.setLeftMargin(kMdQuoteBarWidth + kMdQuoteIndent);
            }
        }
        QTextCharFormat base;
        QFont font = kitFont(style.size, QFont::Weight(style.weight));
        base.setFont(font);
        base.setForeground(QColor::fromRgba(style.ink));
        // A new document already contains one empty block. The first line reuses it, since
        // inserting a block here would leave a blank line on top.
        if (i == 0) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(base);
        } else {
            cursor.insertBlock(bf, base);
        }
        // Recorded right after the block is created, while the cursor still stands in it.
        if (b.kind == MemoryMdBlock::Kind::bullet || b.kind == MemoryMdBlock::Kind::quote)
            doc_->decorations << Doc::Decoration{cursor.block().blockNumber(), b.kind, indent};
        for (const MemoryMdRun &run : memoryMarkdownRuns(b.text)) {
            // Starting from a fresh copy of the base format keeps bold, link colours and
            // properties from leaking into the next run.
            QTextCharFormat f = base;
            f.setProperty(kMdRunKind, int(run.kind));
            switch (run.kind) {
            case MemoryMdRun::Kind::plain: break;
            case MemoryMdRun::Kind::bold: f.setFontWeight(QFont::Bold); break;
            case MemoryMdRun::Kind::code:
                f.setFontFamilies({QStringLiteral("monospace")});
                f.setFontStyleHint(QFont::Monospace);
                f.setBackground(QColor::fromRgba(kMdCodeFill));
                break;
            case MemoryMdRun::Kind::link: {
                // Without a linkExists callback, all links are shown as existing.
                const bool exists = !fields_.linkExists || fields_.linkExists(run.target);
                f.setFontWeight(QFont::DemiBold);
                f.setForeground(QColor::fromRgba(exists ? kMdLinkInk : kMdMissingInk));
                f.setUnderlineStyle(exists ? QTextCharFormat::SingleUnderline : QTextCharFormat::DashUnderline);
                f.setUnderlineColor(QColor::fromRgba(exists ? kMdLinkLine : kMdMissingLine));
                f.setProperty(kMdRunTarget, run.target);
                // Built from the target, not the label, so links to the same target share a key
                // even when their visible texts differ.
                f.setProperty(kMdRunKey, QStringLiteral("memory-link-") + memoryKey(memoryLinkTarget(run.target)));
                f.setProperty(kMdRunExists, exists);
                break;
            }
            case MemoryMdRun::Kind::tag:
                f.setObjectType(detail::MarkdownChips::kObjectType);
                f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                f.setProperty(kMdRunTarget, run.target);
                f.setProperty(kMdRunKey, QStringLiteral("memory-tag-") + run.target.toLower());
                // The chip takes the place of a single replacement character. The continue moves
                // on to the next run, as the insert below would add the tag's text a second time.
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
                continue;
            }
            cursor.insertText(run.text, f);
        }
    }
}

MemoryMarkdown::~MemoryMarkdown() = default;

const QTextDocument &MemoryMarkdown::document() const { return doc_->doc; }

void MemoryMarkdown::layoutFor(int width) const {
    // The width is kept at 1 or more because QTextDocument takes -1 to mean no wrapping at all.
    const qreal w = std::max(width, 1);
    // Setting the width lays the document out again, so an unchanged width is skipped.
    if (doc_->doc.textWidth() != w) doc_->doc.setTextWidth(w);
}

// Leaves the document laid out for the asked width, which may differ from the widget's own. That
// is why painting, hit tests and key rectangles call layoutFor(width()) again first. The height is
// rounded up so the last line is not cut.
int MemoryMarkdown::heightForWidth(int width) const {
    layoutFor(width);
    return int(std::ceil(doc_->doc.size().height()));
}

QSize MemoryMarkdown::sizeHint() const {
    // Before the widget has a width, 360 stands in so that a wrapped height can be computed.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

QSize MemoryMarkdown::minimumSizeHint() const { return {0, 0}; }

void MemoryMarkdown::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutFor(width());
}

void MemoryMarkdown::paintEvent(QPaintEvent *) {
    layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout *layout = doc_->doc.documentLayout();
    // Marks are painted before the text, which therefore lies on top of them.
    for (const Doc::Decoration &d : doc_->decorations) {
        const QTextBlock block = doc_->doc.findBlockByNumber(d.block);
        const QRectF r = layout->blockBoundingRect(block);
        const QTextBlockFormat bf = block.blockFormat();
        const qreal top = r.top() + bf.topMargin();
        const qreal bottom = r.bottom() - bf.bottomMargin();
        p.setPen(Qt::NoPen);
        if (d.kind == MemoryMdBlock::Kind::bullet) {
            p.setBrush(QColor::fromRgba(kMdDot));
            // The offset is fixed from the top, so a wrapped bullet keeps its dot near its first
            // line. At depth 2 the centre is at x 18.5, 9.5 below the top.
            p.drawEllipse(QPointF(d.indent + kMdDotRadius, top + 7 + kMdDotRadius), kMdDotRadius, kMdDotRadius);
        } else {
            p.setBrush(QColor::fromRgba(kMdQuoteBar));
            // Runs the full height of the block, so a wrapped quote has one unbroken bar.
            p.drawRect(QRectF(0, top, kMdQuoteBarWidth, bottom - top));
        }
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor::fromRgba(kMdInk));
    layout->draw(&p, context);
}

std::optional<MemoryMarkdown::Hit> MemoryMarkdown::hitAt(QPointF pos) const {
    layoutFor(width());
    // An exact hit gives -1 away from the text, so empty space beside a short line is no hit.
    const int at = doc_->doc.documentLayout()->hitTest(pos, Qt::ExactHit);
    if (at < 0) return std::nullopt;
    QTextCursor c(&doc_->doc);
    c.setPosition(at);
    // At the end of a block there is no further character in it, and stepping on would read the
    // next block's format.
    if (c.atBlockEnd()) return std::nullopt;
    // A cursor reports the format of the character before it, so it has to step over the hit
    // character to read that one's format.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.hasProperty(kMdRunTarget)) return std::nullopt;
    return Hit{MemoryMdRun::Kind(f.property(kMdRunKind).toInt()), f.property(kMdRunTarget).toString()};
}

// A link or tag counts as tappable only when its handler is set; otherwise it gets the arrow
// cursor and its clicks go to the base class.
std::optional<MemoryMarkdown::Hit> MemoryMarkdown::tappableAt(QPointF pos) const {
    const auto hit = hitAt(pos);
    if (!hit) return std::nullopt;
    if (hit->kind == MemoryMdRun::Kind::link && fields_.onOpenLink) return hit;
    if (hit->kind == MemoryMdRun::Kind::tag && fields_.onTag) return hit;
    return std::nullopt;
}

void MemoryMarkdown::mouseMoveEvent(QMouseEvent *event) {
    setCursor(tappableAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void MemoryMarkdown::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const auto hit = tappableAt(event->position());
    if (!hit) return QWidget::mouseReleaseEvent(event);
    // The handler may close the screen and so this view: it runs last.
    const auto handler = hit->kind == MemoryMdRun::Kind::link ? fields_.onOpenLink : fields_.onTag;
    handler(hit->target);
}

namespace {

// Calls `visit(format, rect)` for each laid-out run that carries a key.
template <typename Visit>
void mdForEachKeyedRun(const QTextDocument &doc, Visit visit) {
    // The visitor returns false to stop early. Rectangles are in document coordinates.
    const QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Line positions are relative to their block, so the block's origin is added to them.
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout *tl = block.layout();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (!f.hasProperty(kMdRunKey)) continue;
            const int start = frag.position() - block.position();
            const int end = start + frag.length();
            const QTextLine line = tl->lineForTextPosition(start);
            if (!line.isValid()) continue;
            // The run's last character is at end - 1; asking for end could give the following line
            // when the run stops exactly at a wrap.
            const QTextLine last = tl->lineForTextPosition(std::max(start, end - 1));
            // A run that wraps is cut at the end of its first line's text. If characters 10 to 29
            // break at 20, the rectangle covers 10 to 19.
            const qreal x2 = last.lineNumber() == line.lineNumber() ? line.cursorToX(end) : line.naturalTextWidth() + line.x();
            const QRectF r(origin + QPointF(line.cursorToX(start), line.y()), QSizeF(x2 - line.cursorToX(start), line.height()));
            if (!visit(f, r)) return;
        }
    }
}

} // namespace

// When several runs share the key, the first in document order wins. An unknown key gives a null
// rectangle.
QRectF MemoryMarkdown::keyRect(const QString &key) const {
    layoutFor(width());
    QRectF found;
    mdForEachKeyedRun(doc_->doc, [&](const QTextCharFormat &f, const QRectF &r) {
        if (f.property(kMdRunKey).toString() != key) return true;
        found = r;
        return false;
    });
    return found;
}

// Keys come in document order, and repeated links or tags appear repeatedly.
QStringList MemoryMarkdown::keys() const {
    layoutFor(width());
    QStringList out;
    mdForEachKeyedRun(doc_->doc, [&](const QTextCharFormat &f, const QRectF &) {
        out << f.property(kMdRunKey).toString();
        return true;
    });
    return out;
}

// Reads the state stored at construction and does not ask linkExists again. Tags carry no such
// state, so a tag's key, like an unknown one, gives nullopt.
std::optional<bool> MemoryMarkdown::linkShownAsExisting(const QString &key) const {
    std::optional<bool> out;
    mdForEachKeyedRun(doc_->doc, [&](const QTextCharFormat &f, const QRectF &) {
        if (f.property(kMdRunKey).toString() != key || !f.hasProperty(kMdRunExists)) return true;
        out = f.property(kMdRunExists).toBool();
        return false;
    });
    return out;
}

} // namespace zelto

