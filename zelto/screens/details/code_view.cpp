/*
 * Turns text into coloured spans and shows it in a scrolling view with line numbers. The text sits
 * in a shared constant store; rows are laid out and coloured as they come into view and kept in a
 * bounded cache. The scroll bar counts visual lines, and a prefix-sum tree maps its value to a
 * row, with estimated wrap counts giving way to real ones. Text area and gutter paint from the
 * same list of shown rows, which keeps them level. For a large text a worker finds scanner states;
 * the cached rows are then dropped and coloured afresh.
 */
#include "zelto/screens/details/code_view.h"

#include "framework/workers.h"
#include "platform/clipboard.h"
#include "zelto/screens/details/code_lines.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextOption>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace zelto {

QString codeTokName(CodeTok cls) {
    switch (cls) {
    case CodeTok::plain: return QStringLiteral("plain");
    case CodeTok::keyword: return QStringLiteral("keyword");
    case CodeTok::tag: return QStringLiteral("tag");
    case CodeTok::attr: return QStringLiteral("attr");
    case CodeTok::string: return QStringLiteral("string");
    case CodeTok::comment: return QStringLiteral("comment");
    case CodeTok::number: return QStringLiteral("number");
    }
    // Reached for a value outside the enumeration; without a default case the compiler can warn
    // when a new class has no name here.
    return QStringLiteral("plain");
}

// A keyword span holding "if" gives "keyword:if"; the text goes in unescaped, so it may hold
// colons of its own.
QString CodeSpan::toString() const { return codeTokName(cls) + u':' + text; }

// The extension is compared as it stands: "HTML" or ".html" is in neither set and gets the code
// mode, so callers pass it in lower case and without the dot.
CodeMode codeModeFor(const QString &ext) {
    static const QSet<QString> plain{"txt", "md", "log", "csv", "tsv", "eml", ""};
    static const QSet<QString> markup{"html", "htm", "xml", "vue", "svelte", "svg", "xhtml"};
    if (plain.contains(ext)) return CodeMode::plain;
    if (markup.contains(ext)) return CodeMode::markup;
    return CodeMode::code;
}


// One scanner state runs through all lines, so a block comment opened on one line is still a
// comment on the next. "a\nb\n" gives three lines, the last without spans.
CodeLines highlightLines(const QString &original, const QString &ext) {
    const QString text = withValidUtf16(original);
    const CodeScanner scanner(codeModeFor(ext), ext);
    CodeScanState state;
    CodeLines lines;
    for (qsizetype from = 0;;) {
        const qsizetype lf = text.indexOf(u'\n', from);
        const qsizetype end = lf < 0 ? text.size() : lf;
        CodeLine line;
        // Token offsets count from the start of the whole text, not of the line, hence the mid()
        // on `text`.
        scanner.scan(text, state, from, end, [&](const CodeScanner::Token &t) {
            line.append({text.mid(t.start, t.end - t.start), t.cls});
        });
        lines.append(std::move(line));
        if (lf < 0) break;
        // Steps over the line feed, which belongs to no line; scan() moves the state forward to
        // `from` by itself.
        from = lf + 1;
    }
    return lines;
}

// Scans the text in one go, so unlike in highlightLines the line feeds stay inside the spans, and
// the spans joined together give the whole text back.
QList<CodeSpan> markupSpans(const QString &original) {
    const QString text = withValidUtf16(original);
    const CodeScanner scanner(CodeMode::markup, QString());
    CodeScanState state;
    QList<CodeSpan> out;
    scanner.scan(text, state, 0, text.size(), [&](const CodeScanner::Token &t) {
        out.append({text.mid(t.start, t.end - t.start), t.cls});
    });
    return out;
}

// ---- the view

namespace {

QFont codeFont() {
    QFont f;
    f.setFamilies({QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                   QStringLiteral("Roboto Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    // Pixels to points at 96 dots per inch: 12 pixels would be 9 points.
    f.setPointSizeF(CodeView::kFontPixelSize * 72.0 / 96.0);
    return f;
}

// Shared by the gutter's numbers and the comment tokens, so a change shows in both.
const QColor kCodeNumberColor(0x94, 0xA3, 0xB8);
const QColor kCodeTextColor(0x1E, 0x29, 0x3B);

// How many visual lines each row wraps into, with prefix sums (a Fenwick
// tree), so the scroll position maps to a row in logarithmic time. Rows not
// laid out yet hold an estimate from their length; laying a row out puts its
// real count in place.
class WrappedLines {
public:
    // Builds the tree in linear time: by the time entry i is reached it has received all its
    // parts, and it then adds its sum to its parent j. Counts must be at least 1, as the callers
    // ensure.
    void reset(std::vector<int> counts) {
        counts_ = std::move(counts);
        const size_t n = counts_.size();
        tree_.assign(n + 1, 0);
        total_ = 0;
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += counts_[i - 1];
            total_ += counts_[i - 1];
            // i & (~i + 1) is the lowest set bit of i, so 6 has the parent 6 + 2 = 8.
            const size_t j = i + (i & (~i + 1));
            if (j <= n) tree_[j] += tree_[i];
        }
        // The largest power of two not above n (4 for 6 rows), the first step of the descent in
        // rowAt; it stays 1 for an empty list.
        top_ = 1;
        while (top_ * 2 <= n) top_ *= 2;
    }
    int count(int row) const { return counts_[row]; }
    int total() const { return total_; }
    void set(int row, int count) {
        // The difference may be negative, when a row turns out to need fewer lines than estimated;
        // the tree entries that cover the row all take it.
        const int delta = count - counts_[row];
        counts_[row] = count;
        total_ += delta;
        for (size_t i = row + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }
    // The visual lines of the rows before `row`.
    int before(int row) const {
        int sum = 0;
        // Tree indexes are one above row indexes, so starting at `row` sums rows 0 to row - 1 and
        // leaves out the row itself.
        for (size_t i = row; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }
    // The row that holds visual line `line` (the last row past the end).
    int rowAt(int line) const {
        size_t pos = 0;
        for (size_t step = top_; step > 0; step /= 2)
            if (pos + step < tree_.size() && tree_[pos + step] <= line) {
                pos += step;
                line -= tree_[pos];
            }
        return static_cast<int>(std::min(pos, counts_.size() - 1));
    }

private:
    std::vector<int> counts_;
    // One-based: entry i sums as many counts as its lowest set bit says, ending at row i - 1;
    // entry 6 holds rows 4 and 5.
    std::vector<int> tree_;
    size_t top_ = 1;
    int total_ = 0;
};

} // namespace

// The scrolling area of rows. Only rows in view are laid out, each into its
// own QTextLayout, kept in a small cache; the scroll range is the sum of the
// rows' visual lines, one line height each.
class CodeText : public QAbstractScrollArea {
public:
    // Rows kept laid out; well over a screenful.
    static constexpr int kCachedRows = 512;
    // Before the worker's states arrive, rows this far from a known state are shown plain.
    static constexpr int kScanBudgetRows = 256;

    // A row in view: its top in viewport pixels and its laid-out form.
    struct Shown {
        int row = 0;
        qreal top = 0;
        const QTextLayout *layout = nullptr;
        int lines = 1;
    };

    CodeText(QWidget *parent, std::shared_ptr<const CodeLineStore> store, std::unique_ptr<CodeRowHighlighter> highlighter,
             const QFont &font)
        : QAbstractScrollArea(parent), store_(std::move(store)), highlighter_(std::move(highlighter)), font_(font),
          cache_(kCachedRows) {
        setObjectName(QStringLiteral("code-view-text"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::StrongFocus);
        setFont(font_);
        viewport()->setCursor(Qt::IBeamCursor);
        // Breaks between words where possible and inside a word too long for the width; there is
        // no horizontal scrolling to reach the rest.
        option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The height of a visual line, as a plain text layout stacks them.
        QTextLayout probe(QStringLiteral("x"), font_);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLeadingIncluded(true);
        line.setLineWidth(1000);
        probe.endLayout();
        // A negative leading makes stacked lines overlap, so it is taken off here; rows, hit tests
        // and the gutter all reckon with this one height.
        lineHeight_ = line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0);
        advance_ = QFontMetricsF(font_).horizontalAdvance(u'M');
        // The scroll bar's unit is one visual line, not a pixel.
        verticalScrollBar()->setSingleStep(1);
        rewrap();
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (onMoved) onMoved();
        });
    }

    std::function<void()> onMoved;

    void setScanBudget(int rows) { budget_ = rows; }
    // Cached rows may have been laid out plain for want of a near state, so they are dropped after
    // the states are in and the scan limit is lifted; clearing earlier would gain nothing. Without
    // a highlighter there is nothing to recolour.
    void setCheckpoints(const std::vector<CodeScanState> &checkpoints) {
        if (!highlighter_) return;
        highlighter_->setCheckpoints(checkpoints);
        budget_ = INT_MAX;
        cache_.clear();
        viewport()->update();
    }
    void setMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
    qreal lineHeight() const { return lineHeight_; }
    int cachedRows() const { return cache_.size(); }
    // The cache owns the layout: the pointer is good until the row is evicted or the cache is
    // cleared. Null means that the row is not laid out at present.
    const QTextLayout *cachedLayout(int row) const {
        const Row *r = cache_.object(row);
        return r ? &r->layout : nullptr;
    }

    // The rows in view, top down, laid out.
    std::vector<Shown> shown() {
        // Real line counts can change the scroll range and with it the rows in view, so the layout
        // is repeated until nothing changes, at most three times.
        for (int pass = 0; pass < 3 && layoutVisible(); ++pass) {
        }
        std::vector<Shown> out;
        const int value = verticalScrollBar()->value();
        int row = lines_.rowAt(value);
        // Zero or negative: when the bar stands two lines into a wrapped row, that row's top is
        // two line heights above the viewport.
        qreal top = -(value - lines_.before(row)) * lineHeight_;
        for (; row < store_->rowCount() && top < viewport()->height(); ++row) {
            const Row *r = laidOut(row);
            // The layouts are borrowed from the cache, so the result is for immediate use and must
            // not be kept across a rewrap or new checkpoints.
            out.push_back({row, top, &r->layout, r->lines});
            top += r->lines * lineHeight_;
        }
        return out;
    }

    // The text offset at `pos` in viewport pixels: above the first row its
    // start, below the last its end.
    qsizetype offsetAt(QPointF pos) {
        const std::vector<Shown> rows = shown();
        if (rows.empty()) return 0;
        const Shown *at = &rows.back();
        if (pos.y() < rows.front().top) at = &rows.front();
        for (const Shown &s : rows)
            if (pos.y() < s.top + s.lines * lineHeight_) {
                at = &s;
                break;
            }
        const qsizetype start = store_->rowStart(at->row);
        if (pos.y() >= at->top + at->lines * lineHeight_) return store_->rowEnd(at->row);
        const int index = std::clamp(static_cast<int>((pos.y() - at->top) / lineHeight_), 0, at->lines - 1);
        const QTextLine line = at->layout->lineAt(index);
        // The cursor position counts from the row's start and fits the store's text directly,
        // because laidOut swaps characters one for one.
        return start + (line.isValid() ? line.xToCursor(pos.x()) : 0);
    }

    // The text offset under a point that the view may hold, without laying anything out.
    int rowAtPoint(QPoint pos) const {
        const int value = verticalScrollBar()->value();
        const int visual = value + static_cast<int>(std::floor(std::max(0, pos.y()) / lineHeight_));
        return visual >= lines_.total() ? store_->rowCount() - 1 : lines_.rowAt(visual);
    }

    // The anchor is the fixed end and the cursor the moving one; either may be the larger, so
    // readers take the minimum and maximum. Out-of-range offsets are clamped to the text.
    void setSelection(qsizetype anchor, qsizetype cursor) {
        const qsizetype size = store_->text().size();
        anchor_ = std::clamp<qsizetype>(anchor, 0, size);
        cursor_ = std::clamp<qsizetype>(cursor, 0, size);
        viewport()->update();
    }
    // Taken from the store and not from the layouts, so rows cut from one long line join without a
    // break and characters drawn as spaces come out as they are.
    QString selectedText() const {
        const qsizetype from = std::min(anchor_, cursor_);
        return store_->text().mid(from, std::max(anchor_, cursor_) - from);
    }
    void copy() const {
        // An empty selection leaves the clipboard's content alone.
        if (anchor_ != cursor_) platform::Clipboard::setText(selectedText());
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        // Comes before the painter is opened, since it may lay rows out, move the scroll bar and
        // call onMoved.
        const std::vector<Shown> rows = shown();
        QPainter p(viewport());
        p.fillRect(event->rect(), Qt::white);
        p.setPen(kCodeTextColor);
        const qsizetype selFrom = std::min(anchor_, cursor_);
        const qsizetype selTo = std::max(anchor_, cursor_);
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        for (const Shown &s : rows) {
            const QRectF box(0, s.top, viewport()->width(), s.lines * lineHeight_);
            if (!box.intersects(event->rect())) continue;
            QList<QTextLayout::FormatRange> selections;
            const qsizetype start = store_->rowStart(s.row);
            const qsizetype end = store_->rowEnd(s.row);
            // Selections are relative to the row: for a row at 100 to 140 and a selection of 120
            // to 300, the range starts at 20 and is 20 long.
            if (selFrom < end && selTo > start) {
                const qsizetype from = std::max(selFrom, start);
                selections.append({static_cast<int>(from - start), static_cast<int>(std::min(selTo, end) - from), selected});
            }
            s.layout->draw(&p, QPointF(0, s.top), selections);
        }
    }

    void resizeEvent(QResizeEvent *event) override {
        QAbstractScrollArea::resizeEvent(event);
        // Wrapping depends on the width alone; a new height changes just the page step and the
        // range.
        if (viewport()->width() != wrapWidth_) rewrap();
        else updateRange();
    }

    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
        const qsizetype at = offsetAt(event->position());
        // With Shift the old anchor stays and the selection stretches to the click; otherwise both
        // ends land on the click, which clears it.
        setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
        // Dragging past an edge scrolls the lines under the pointer.
        if (event->position().y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (event->position().y() > viewport()->height())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Comes after the scroll step, so the selection reaches into the line just brought into
        // view.
        setSelection(anchor_, offsetAt(event->position()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) dragging_ = false;
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        // The word under the pointer.
        const QString &text = store_->text();
        const qsizetype at = offsetAt(event->position());
        // A line feed is no word character, so a word stays within its line, though it may cross a
        // cut between rows. In "foo_bar(1)" a click at offset 4 selects 0 to 7.
        const auto inWord = [&](qsizetype i) { return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_'); };
        qsizetype from = at;
        qsizetype to = at;
        while (inWord(from - 1)) --from;
        while (inWord(to)) ++to;
        setSelection(from, to);
        // A drag that follows extends from the word's start, which is now the anchor.
        dragging_ = true;
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event == QKeySequence::Copy) copy();
        else if (event == QKeySequence::SelectAll) setSelection(0, store_->text().size());
        else if (event == QKeySequence::MoveToStartOfDocument) verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        else if (event == QKeySequence::MoveToEndOfDocument) verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        else return QAbstractScrollArea::keyPressEvent(event);
        // Keys not handled above have already gone to the base class, which scrolls.
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent *event) override {
        // The standard read-only text menu, with Qt's own words for it.
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu lives on the heap and deletes itself when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The part after the tab is just shown as the shortcut; the key itself is handled in
        // keyPressEvent.
        QAction *copyAction = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy") + u'\t' +
                                              QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
        copyAction->setObjectName(QStringLiteral("code-view-copy"));
        copyAction->setEnabled(anchor_ != cursor_);
        connect(copyAction, &QAction::triggered, this, [this] { copy(); });
        menu->addSeparator();
        QAction *all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All") + u'\t' +
                                       QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
        all->setObjectName(QStringLiteral("code-view-select-all"));
        all->setEnabled(!store_->text().isEmpty());
        connect(all, &QAction::triggered, this, [this] { setSelection(0, store_->text().size()); });
        menu->popup(event->globalPos());
    }

private:
    struct Row {
        QTextLayout layout;
        int lines = 1;
    };

    // The row laid out at the current width, from the cache when it is there.
    const Row *laidOut(int row) {
        // A hit also marks the row as recently used, which puts off its eviction.
        if (const Row *cached = cache_.object(row)) return cached;
        auto *r = new Row;
        // A copy for display; replacements must keep the length, or spans, selections and hit
        // tests would shift against the store.
        QString text = store_->rowText(row).toString();
        // Only line feeds end lines here; other breaks show as spaces.
        for (QChar &c : text)
            if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
        QList<QTextLayout::FormatRange> formats;
        if (highlighter_) {
            // No spans means no scanner state within budget_ rows: the row is cached plain until
            // setCheckpoints clears the cache.
            if (const auto spans = highlighter_->spansOf(row, budget_))
                for (const CodeScanner::Token &s : *spans)
                    if (s.cls != CodeTok::plain)
                        formats.append({static_cast<int>(s.start), static_cast<int>(s.end - s.start), CodeView::formatFor(s.cls)});
        }
        r->layout.setText(text);
        r->layout.setFont(font_);
        r->layout.setTextOption(option_);
        r->layout.setFormats(formats);
        r->layout.setCacheEnabled(true);
        r->layout.beginLayout();
        // Before the viewport has a width, a row is laid out practically unwrapped.
        const qreal width = wrapWidth_ > 0 ? wrapWidth_ : qreal(INT_MAX);
        int lines = 0;
        for (QTextLine line = r->layout.createLine(); line.isValid(); line = r->layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            // Lines are placed at multiples of the common height instead of their own, to agree
            // with the row tops computed in shown().
            line.setPosition(QPointF(0, lines * lineHeight_));
            ++lines;
        }
        r->layout.endLayout();
        r->lines = std::max(1, lines);
        // Puts the real count in place of the estimate; the flag tells layoutVisible that range
        // and row tops have moved.
        if (lines_.count(row) != r->lines) {
            lines_.set(row, r->lines);
            linesChanged_ = true;
        }
        // Hands ownership to the cache, which may evict the least recently used row to make room.
        cache_.insert(row, r);
        return r;
    }

    // Lays out the rows in view; whether any row's line count changed on the way.
    bool layoutVisible() {
        // Cleared first, because laidOut can only set it.
        linesChanged_ = false;
        const int value = verticalScrollBar()->value();
        int row = lines_.rowAt(value);
        qreal top = -(value - lines_.before(row)) * lineHeight_;
        for (; row < store_->rowCount() && top < viewport()->height(); ++row) top += laidOut(row)->lines * lineHeight_;
        if (!linesChanged_) return false;
        updateRange();
        if (onMoved) onMoved();
        return true;
    }

    // Counts whole lines, so that the text's last line can scroll fully into view; at least 1,
    // which keeps the page step above zero.
    int visibleLines() const { return std::max(1, static_cast<int>(viewport()->height() / lineHeight_)); }

    void updateRange() {
        QScrollBar *bar = verticalScrollBar();
        bar->setPageStep(visibleLines());
        // 100 visual lines with 30 in view give 0 to 70. Shrinking the range may pull the value
        // back and so trigger onMoved.
        bar->setRange(0, std::max(0, lines_.total() - visibleLines()));
    }

    // New line counts for a new width: estimates from the rows' lengths,
    // keeping the row at the top where it is.
    void rewrap() {
        // The top row and the line within it must be read before the counts are reset, since the
        // old value means nothing under the new ones.
        const int value = verticalScrollBar()->value();
        const int topRow = lines_.total() > 0 ? lines_.rowAt(value) : 0;
        const int topLine = lines_.total() > 0 ? value - lines_.before(topRow) : 0;
        wrapWidth_ = viewport()->width();
        cache_.clear();
        std::vector<int> counts(store_->rowCount(), 1);
        if (wrapWidth_ > 0) {
            const qreal perLine = std::max<qreal>(1, std::floor(wrapWidth_ / advance_));
            for (int row = 0; row < store_->rowCount(); ++row) {
                const qsizetype length = store_->rowEnd(row) - store_->rowStart(row);
                // A row of 200 characters at 80 per line is estimated at 3 lines; word breaks may
                // make it more once it is laid out.
                if (length > perLine) counts[row] = static_cast<int>(std::ceil(length / perLine));
            }
        }
        lines_.reset(std::move(counts));
        updateRange();
        // The range is updated first, as the bar clamps a value to it. The line within the row is
        // capped, because the row may now wrap into fewer lines.
        verticalScrollBar()->setValue(lines_.before(topRow) + std::min(topLine, lines_.count(topRow) - 1));
    }

    std::shared_ptr<const CodeLineStore> store_;
    std::unique_ptr<CodeRowHighlighter> highlighter_;
    QFont font_;
    QTextOption option_;
    qreal lineHeight_ = 16;
    qreal advance_ = 8;
    int wrapWidth_ = -1;
    // How many rows back spansOf may look for a known state; INT_MAX means no limit.
    int budget_ = INT_MAX;
    WrappedLines lines_;
    bool linesChanged_ = false;
    mutable QCache<int, Row> cache_;
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    bool dragging_ = false;
};

// A bare surface for the numbers: painting is passed to the view, which knows the store and the
// shown rows.
class CodeGutter : public QWidget {
public:
    explicit CodeGutter(CodeView *view) : QWidget(view), view_(view) { setObjectName(QStringLiteral("code-view-gutter")); }

protected:
    void paintEvent(QPaintEvent *event) override { view_->paintGutter(event); }

private:
    CodeView *view_;
};

QTextCharFormat CodeView::formatFor(CodeTok cls) {
    QTextCharFormat f;
    switch (cls) {
    case CodeTok::plain: f.setForeground(kCodeTextColor); break;
    case CodeTok::keyword:
        f.setForeground(QColor(0x7C, 0x3A, 0xED));
        f.setFontWeight(QFont::DemiBold);
        break;
    case CodeTok::tag: f.setForeground(QColor(0x1D, 0x4E, 0xD8)); break;
    case CodeTok::attr: f.setForeground(QColor(0xB4, 0x53, 0x09)); break;
    case CodeTok::string: f.setForeground(QColor(0x04, 0x78, 0x57)); break;
    case CodeTok::comment:
        f.setForeground(kCodeNumberColor);
        f.setFontItalic(true);
        break;
    case CodeTok::number: f.setForeground(QColor(0xB4, 0x53, 0x09)); break;
    }
    return f;
}

qreal CodeView::gutterWidthFor(int lineCount) {
    int digits = 1;
    // Counts digits by dividing by ten: 1234 lines make 4 digits and a width of 4 * 8.5 + 14 = 48.
    for (int n = std::max(lineCount, 1); n >= 10; n /= 10) ++digits;
    return digits * 8.5 + 14;
}

CodeView::CodeView(QString text, QString ext, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("code-view"));
    // Searched first: replace() would copy the whole text even when there is nothing to replace.
    if (text.contains(u'\r')) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Selection offsets refer to this stored text, with CR LF already made one character, and not
    // to the string passed in.
    store_ = std::make_shared<const CodeLineStore>(withValidUtf16(std::move(text)));
    const CodeMode mode = codeModeFor(ext);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, kCodeTextColor);
    setPalette(pal);

    std::unique_ptr<CodeRowHighlighter> highlighter;
    if (mode != CodeMode::plain) highlighter = std::make_unique<CodeRowHighlighter>(store_, mode, ext);
    const bool inline_ = mode == CodeMode::plain || store_->text().size() <= kInlineHighlightChars;
    text_ = new CodeText(this, store_, std::move(highlighter), codeFont());
    text_->setPalette(pal);
    // Small texts are scanned as far as needed on the UI thread; larger ones get a limit, so that
    // jumping far down does not scan everything above.
    text_->setScanBudget(inline_ ? INT_MAX : CodeText::kScanBudgetRows);
    // Created after the text area, so it lies on top of it in the space left by the margin.
    gutter_ = new CodeGutter(this);
    gutter_->setFont(codeFont());
    text_->onMoved = [this] { gutter_->update(); };
    placeGutter();
    // From here on comes the worker's part; without it cancel_ stays null, which the destructor
    // checks.
    if (inline_) return;

    highlighted_ = false;
    cancel_ = std::make_shared<std::atomic_bool>(false);
    using Checkpoints = std::vector<CodeScanState>;
    auto *watcher = new QFutureWatcher<Checkpoints>(this);
    // Connected before setFuture, so that a quick finish is not missed. The view owns the watcher,
    // so a destroyed view gets no result.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        text_->setCheckpoints(watcher->result());
        highlighted_ = true;
        watcher->deleteLater();
        emit highlightReady();
    });
    // The worker captures the store and the flag as shared pointers and nothing of the view, so
    // both outlive the view if the walk is still running.
    watcher->setFuture(QtConcurrent::run(framework::workers(), [store = store_, mode, ext, cancel = cancel_] {
        return CodeRowHighlighter::walk(*store, mode, ext, cancel.get());
    }));
}

CodeView::~CodeView() {
    if (cancel_) cancel_->store(true);
    // The callback reaches gutter_ through the view, and the child widgets are destroyed after
    // this body, so it must not run any more.
    text_->onMoved = nullptr;
}

const QString &CodeView::text() const { return store_->text(); }

int CodeView::lineCount() const { return store_->lineCount(); }

QAbstractScrollArea *CodeView::textArea() const { return text_; }

// The point is in pixels of the text area's viewport; a later row of a cut line gives that line's
// index.
int CodeView::lineAt(QPoint pos) const { return store_->lineOfRow(text_->rowAtPoint(pos)); }

// For a line cut into several rows this is the first row's layout; null when that row is not
// cached.
const QTextLayout *CodeView::shownLayout(int line) const { return text_->cachedLayout(store_->firstRowOfLine(line)); }

int CodeView::laidOutRows() const { return text_->cachedRows(); }

void CodeView::setSelection(qsizetype anchor, qsizetype cursor) { text_->setSelection(anchor, cursor); }

void CodeView::selectAll() { text_->setSelection(0, store_->text().size()); }

QString CodeView::selectedText() const { return text_->selectedText(); }

void CodeView::copy() const { text_->copy(); }

void CodeView::paintGutter(QPaintEvent *event) {
    QPainter p(gutter_);
    p.fillRect(event->rect(), Qt::white);
    p.setPen(kCodeNumberColor);
    p.setFont(text_->font());
    const int lineHeight = text_->fontMetrics().height();
    for (const CodeText::Shown &s : text_->shown()) {
        // Rows come top down, so the first one below the dirty area ends the loop, while those
        // above it are skipped.
        if (s.top > event->rect().bottom()) break;
        if (!store_->rowStartsLine(s.row) || s.top + s.lines * text_->lineHeight() < event->rect().top()) continue;
        // One line high at the row's top, so a wrapped line has its number beside its first visual
        // line.
        const QRectF cell(0, s.top, gutter_->width() - kNumberRightPadding, lineHeight);
        p.drawText(cell, Qt::AlignRight | Qt::AlignTop, QString::number(store_->lineOfRow(s.row) + 1));
    }
}

void CodeView::placeGutter() {
    const int gutter = static_cast<int>(std::ceil(gutterWidth()));
    text_->setGeometry(rect());
    // The left margin keeps the viewport clear of the gutter. The top margin equals the gutter's
    // y, so row tops from shown() hold in both widgets.
    text_->setMargins(gutter, kListPadding, kCodeRightPadding, kListPadding);
    gutter_->setGeometry(0, kListPadding, gutter, std::max(0, height() - 2 * kListPadding));
}

void CodeView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeGutter();
}

} // namespace zelto
