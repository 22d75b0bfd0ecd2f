/*
 * Turns a block's columns and rows into a scrollable table look. The block side counts and
 * measures the columns, decides whether the first one is frozen, and keeps the resulting grid in
 * the column's states under the block's key, so later layouts reuse it while columns, rows and
 * width are unchanged. The grid then draws the rows in view at the stored offsets, as one section
 * or as a frozen one beside a scrolled one. Wheel handlers attached to those sections write new
 * offsets back to the same states and raise their generation when something moved.
 */
#include "zelto/widgets/rich_blocks/table_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelto::rich {
namespace {

RichTextStyle tableHeader(const RichPalette &pal) { return {12, QFont::DemiBold, 1.2, pal.textSecondary, 1}; }
RichTextStyle tableCell(const RichPalette &pal) { return {12.5, QFont::Normal, 1.2, pal.textPrimary, 1}; }

const Json &tableCellAt(const Json &row, int column) {
    // Callers receive a reference, so the null value for a missing cell has to outlive the call.
    static const Json none;
    if (!row.is_array() || column < 0 || column >= static_cast<int>(row.size())) return none;
    return row[static_cast<size_t>(column)];
}

// One cell: `w` wide, 10 px inside on both sides, one line cut with "…", right-aligned when numeric.
RichLook tableCellLook(const QString &text, const RichTextStyle &style, qreal w, qreal h, bool right, qreal scale) {
    RichLook cell;
    cell.width = w;
    cell.height = h;
    if (text.isEmpty()) return cell;
    const qreal room = std::max<qreal>(1, w - 20);
    const QString shown = QFontMetricsF(richFont(style.px, scale, style.weight)).elidedText(text, Qt::ElideRight, room);
    RichPiece piece = richText(shown, style, room + 2, scale);
    // Caps the width at the room so that a right-aligned text keeps its 10 px margin even where
    // the layout rectangle, made with 2 px to spare, comes out wider.
    const qreal tw = std::min(room, piece.rect.width());
    piece.rect.moveTo(right ? w - 10 - tw : 10, (h - piece.rect.height()) / 2);
    cell.pieces.push_back(std::move(piece));
    // The whole text is recorded here, although the piece above may show it cut.
    cell.texts << text;
    return cell;
}

} // namespace

QString RichTableBlock::cellText(const Json &row, int column) {
    const Json &v = tableCellAt(row, column);
    if (v.is_null()) return {};
    if (v.is_number()) return fullNumber(v.get<double>());
    return rstr(v);
}

int RichTableBlock::columnCount(const Json &block) {
    const Json &columns = json_fields::at(block, "columns");
    int n = columns.is_array() ? static_cast<int>(columns.size()) : 0;
    const Json &rows = json_fields::at(block, "rows");
    if (rows.is_array())
        for (const Json &r : rows)
            if (r.is_array()) n = std::max(n, static_cast<int>(r.size()));
    return n;
}

bool RichTableBlock::isNumericText(const QString &text) {
    // Accepts a sign, currency marks, digits with separators, and then a percent sign or at most
    // three unit characters. "¥1,200", "-3.5 %" and "10 kg" match; "10 units" has too long a unit,
    // and "2024-01-05" fails at its inner hyphen.
    static const QRegularExpression re(
        QStringLiteral("^[-+]?[¥$€R]*\\s?[-+]?\\d[\\d,.\\s]*\\s?(%|[a-zA-Z¥$€円件個人]{0,3})?\\z"));
    return re.match(text.trimmed()).hasMatch();
}

bool RichTableBlock::isNumeric(const Json &rows, int column) {
    if (!rows.is_array()) return false;
    // Stays false while only missing or blank cells are seen, so an empty column keeps its left
    // alignment.
    bool counted = false;
    for (const Json &row : rows) {
        const Json &v = tableCellAt(row, column);
        if (v.is_null()) continue;
        if (v.is_string()) {
            const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
            if (t.isEmpty()) continue;
            if (!isNumericText(t)) return false;
            counted = true;
        } else if (v.is_number()) {
            counted = true;
        } else {
            // One boolean, object or array in the column is enough to make it non-numeric, just
            // like one text that fails the pattern.
            return false;
        }
    }
    return counted;
}

std::vector<qreal> RichTableBlock::measuredWidths(const Json &block, int columns, qreal scale) {
    const Json &names = json_fields::at(block, "columns");
    const Json &rows = json_fields::at(block, "rows");
    // Only size and weight of the styles matter for measuring, so either palette's colours would
    // give the same widths.
    const RichPalette &pal = RichPalette::light();
    const RichTextStyle hs = tableHeader(pal), cs = tableCell(pal);
    const QFontMetricsF hm(richFont(hs.px, scale, hs.weight)), cm(richFont(cs.px, scale, cs.weight));
    std::vector<qreal> out(static_cast<size_t>(std::max(0, columns)), 0);
    for (int i = 0; i < columns; ++i) {
        const QString name = names.is_array() && i < static_cast<int>(names.size()) ? rstr(names[static_cast<size_t>(i)]) : QString();
        qreal w = hm.horizontalAdvance(name);
        if (rows.is_array()) {
            int r = 0;
            for (const Json &row : rows) {
                // Stops before row 81 is read. A wider text further down does not widen the
                // column; it is cut with "…" when drawn.
                if (r++ == kMeasuredRows) break;
                w = std::max(w, cm.horizontalAdvance(cellText(row, i)));
            }
        }
        // The 24 px cover the cell's 20 px of inner margin plus 4 px to spare. A widest text of
        // 100.3 px gives 101 + 24 = 125; an empty column gets 64 and a 300 px text 240.
        out[static_cast<size_t>(i)] = std::clamp(std::ceil(w) + 24, kMinWidth, kMaxWidth);
    }
    return out;
}

RichLook RichTableBlock::layout(const RichContext &ctx, const Json &block) {
    const QString title = rstr(json_fields::at(block, "title"));
    const int n = columnCount(block);
    // With neither column names nor a row that has cells there is nothing to measure, and the
    // frozen test and slack division below would have no columns to work on.
    if (n == 0) {
        const RichLook text = richTextLook(rstr(json_fields::at(block, "fallback")),
                                           {13, QFont::Normal, 1.4, ctx.pal().textSecondary}, ctx.width, ctx.scale);
        RichLook body = text;
        body.width = ctx.width;
        body.ids << QStringLiteral("rich-table-fallback");
        return RichBlockFrame::layout(ctx, title, body);
    }
    const Json &columns = json_fields::at(block, "columns");
    const Json &rows = json_fields::at(block, "rows");
    const qreal W = ctx.width;
    // Measuring reads every cell; a scrolled frame lays the same table out again, so the grid is kept.
    std::shared_ptr<const RichTableGrid> grid;
    // A kept grid counts only if it was built from equal data at the same width; otherwise a new
    // one is measured and replaces it under the same key.
    if (ctx.states)
        if (auto kept = ctx.states->tableGrids.value(ctx.key); kept && kept->measuredFrom(columns, rows, W)) grid = kept;
    if (!grid) {
        std::vector<qreal> widths = measuredWidths(block, n);
        qreal total = 0;
        for (qreal w : widths) total += w;
        // Spare width is shared equally: three columns of 100 px in 420 px gain 40 px each. The
        // total keeps its old value, so the frozen test below still judges the measured widths.
        if (total < W)
            for (qreal &w : widths) w += (W - total) / n;
        // A lone column wider than the bubble still scrolls sideways, but it is not frozen, as
        // nothing would be left to scroll beside it.
        const bool frozen = n >= 2 && total > W;
        QStringList names;
        for (int i = 0; i < n; ++i)
            names << (columns.is_array() && i < static_cast<int>(columns.size()) ? rstr(columns[static_cast<size_t>(i)]) : QString());
        std::vector<bool> numeric;
        for (int i = 0; i < n; ++i) numeric.push_back(isNumeric(rows, i));
        // Rows that are no array are stored as an empty array, which is what measuredFrom expects
        // when it compares such input again.
        grid = std::make_shared<const RichTableGrid>(names, columns, rows.is_array() ? rows : Json::array(), widths, numeric,
                                                     frozen, W);
        if (ctx.states) ctx.states->tableGrids.insert(ctx.key, grid);
    }
    RichTableScroll scroll;
    if (ctx.states) scroll = ctx.states->tables.value(ctx.key);
    RichLook look = grid->layout(ctx, scroll);
    // the wheel moves the offsets kept in the column's states
    std::weak_ptr<RichBlockStates> weak = ctx.states;
    const QString key = ctx.key;
    for (RichScroll &s : look.scrolls) {
        const bool frozenList = s.id == u"rich-table-v0";
        s.scroll = [weak, key, grid, frozenList](QPointF delta) {
            const auto states = weak.lock();
            if (!states) return false;
            RichTableScroll &st = states->tables[key];
            const RichTableScroll before = st;
            // Each list adds the delta to its own offset, as the two may differ by up to half a
            // pixel; scrollList then brings the other one along.
            if (delta.y() != 0) grid->scrollList(st, frozenList, (frozenList ? st.v0 : st.v) + delta.y());
            if (delta.x() != 0 && !frozenList) grid->scrollSideways(st, st.x + delta.x());
            // At the end of the range clamping leaves the offsets as they were, so the handler
            // returns false and the generation stays put.
            const bool moved = before.x != st.x || before.v != st.v || before.v0 != st.v0;
            if (moved) ++states->generation;
            return moved;
        };
    }
    return RichBlockFrame::layout(ctx, title, look);
}

// ---- the grid

RichTableGrid::RichTableGrid(QStringList names, Json columns, Json rows, std::vector<qreal> widths,
                             std::vector<bool> numeric, bool frozen, qreal width)
    : names_(std::move(names)), columns_(std::move(columns)), rows_(std::move(rows)), widths_(std::move(widths)), numeric_(std::move(numeric)),
      frozen_(frozen), width_(width) {
    rowCount_ = rows_.is_array() ? static_cast<int>(rows_.size()) : 0;
}

bool RichTableGrid::measuredFrom(const Json &columns, const Json &rows, qreal width) const {
    if (width != width_ || columns != columns_) return false;
    return rows.is_array() ? rows == rows_ : rows_.empty();
}

// Nine rows need 306 px and get them; ten would need 340 and are held to 324, which leaves a maxV
// of 16.
qreal RichTableGrid::bodyHeight() const { return std::min(rowCount_ * kRowHeight, kMaxBody); }

qreal RichTableGrid::maxV() const { return std::max<qreal>(0, rowCount_ * kRowHeight - bodyHeight()); }

qreal RichTableGrid::maxX() const {
    qreal content = 0;
    for (size_t i = frozen_ ? 1 : 0; i < widths_.size(); ++i) content += widths_[i];
    // A frozen first column counts neither as content nor as view. Widths of 200, 240 and 240 in
    // 420 px leave 480 px of content in a 220 px view, so x runs from 0 to 260.
    const qreal view = frozen_ ? width_ - widths_.front() : width_;
    return std::max<qreal>(0, content - view);
}

std::pair<int, int> RichTableGrid::visibleRows(qreal offset) const {
    if (rowCount_ == 0) return {0, 0};
    // Rounding down at the top and up at the bottom includes rows that are partly in view. With 20
    // rows at offset 40 the range is [1, 11): 40 / 34 gives 1, and 364 / 34 rounds up to 11.
    const int first = std::clamp(static_cast<int>(std::floor(offset / kRowHeight)), 0, rowCount_);
    const int last = std::clamp(static_cast<int>(std::ceil((offset + bodyHeight()) / kRowHeight)), first, rowCount_);
    return {first, last};
}

void RichTableGrid::scrollList(RichTableScroll &s, bool frozenList, qreal to) const {
    // Without a frozen column there is one list, so v is used whatever the flag says.
    qreal &mine = frozenList && frozen_ ? s.v0 : s.v;
    mine = std::clamp(to, 0.0, maxV());
    if (!frozen_ || syncing_) return;
    // the other list follows at once
    syncing_ = true;
    qreal &other = frozenList ? s.v : s.v0;
    if (std::abs(other - mine) > 0.5) other = std::clamp(mine, 0.0, maxV());
    syncing_ = false;
}

void RichTableGrid::scrollSideways(RichTableScroll &s, qreal to) const { s.x = std::clamp(to, 0.0, maxX()); }

// Draws the columns [first, last) into a view of their own, with the rows moved up by `offset` and
// all columns moved left by `shift`. The frozen part and the scrolled part both come from here,
// which keeps their row heights and stripes in line.
RichLook RichTableGrid::section(const RichContext &ctx, int first, int last, qreal offset, qreal shift, qreal viewWidth,
                                const QString &listId) const {
    const RichPalette &pal = ctx.pal();
    const RichTextStyle hs = tableHeader(pal), cs = tableCell(pal);
    qreal content = 0;
    for (int c = first; c < last; ++c) content += widths_[static_cast<size_t>(c)];
    const qreal body = bodyHeight();
    RichLook out;
    out.width = viewWidth;
    out.height = kHeaderHeight + body;
    RichPiece clip;
    clip.kind = RichPiece::Kind::Clip;
    clip.rect = QRectF(0, 0, viewWidth, out.height);
    out.pieces.push_back(clip);
    // header
    out.pieces.push_back(richBox(QRectF(-shift, 0, std::max(content, viewWidth), kHeaderHeight), pal.surface, {}, 0));
    qreal x = -shift;
    for (int c = first; c < last; ++c) {
        const qreal w = widths_[static_cast<size_t>(c)];
        // Columns wholly outside the view are stepped over without building their text; x must
        // still advance past them.
        if (x + w > 0 && x < viewWidth)
            out.add(tableCellLook(names_.value(c), hs, w, kHeaderHeight, numeric_[static_cast<size_t>(c)], ctx.scale), {x, 0});
        x += w;
    }
    out.pieces.push_back(richBox(QRectF(0, kHeaderHeight - 1, viewWidth, 1), pal.border, {}, 0));
    // the rows in view
    RichPiece bodyClip = clip;
    // The second clip leaves out the header strip. At offset 40, row 1 starts at 36 + 34 - 40 =
    // 30, and its top 6 px would otherwise paint over the header.
    bodyClip.rect = QRectF(0, kHeaderHeight, viewWidth, body);
    out.pieces.push_back(bodyClip);
    const auto [r0, r1] = visibleRows(offset);
    for (int r = r0; r < r1; ++r) {
        const qreal y = kHeaderHeight + r * kRowHeight - offset;
        // The stripe follows the row's index in the data, not its place on screen, so a row keeps
        // its colour while scrolling.
        out.pieces.push_back(richBox(QRectF(-shift, y, std::max(content, viewWidth), kRowHeight),
                                     r % 2 == 0 ? pal.background : pal.surface, {}, 0));
        out.pieces.push_back(richBox(QRectF(-shift, y + kRowHeight - 1, std::max(content, viewWidth), 1), pal.grid, {}, 0));
        const Json &row = rows_[static_cast<size_t>(r)];
        x = -shift;
        for (int c = first; c < last; ++c) {
            const qreal w = widths_[static_cast<size_t>(c)];
            if (x + w > 0 && x < viewWidth)
                out.add(tableCellLook(RichTableBlock::cellText(row, c), cs, w, kRowHeight, numeric_[static_cast<size_t>(c)], ctx.scale),
                        {x, y});
            x += w;
        }
        out.ids << QStringLiteral("rich-table-row");
    }
    RichPiece unclip;
    unclip.kind = RichPiece::Kind::Unclip;
    // Two unclips, one for the body and one for the section; each clip pushed above needs its own.
    out.pieces.push_back(unclip);
    out.pieces.push_back(unclip);
    out.ids << listId;
    RichScroll scroll;
    scroll.rect = QRectF(0, 0, viewWidth, out.height);
    scroll.id = listId;
    // The handler is left unset here; RichTableBlock::layout fills it in and uses the id to tell
    // the frozen list from the other.
    out.scrolls.push_back(scroll);
    return out;
}

RichLook RichTableGrid::layout(const RichContext &ctx, const RichTableScroll &scroll) const {
    const RichPalette &pal = ctx.pal();
    const int n = static_cast<int>(widths_.size());
    const qreal height = kHeaderHeight + bodyHeight();
    RichLook out;
    out.width = width_;
    out.height = height;
    RichPiece clip;
    clip.kind = RichPiece::Kind::Clip;
    clip.rect = QRectF(0, 0, width_, height);
    clip.radius = 8;
    out.pieces.push_back(clip);
    // Offsets in the states can come from an earlier, larger table, so they are limited again at
    // drawing time; the stored values are not touched.
    const qreal x = std::clamp(scroll.x, 0.0, maxX());
    qreal viewLeft = 0, viewWidth = width_;
    if (frozen_) {
        const qreal w0 = widths_.front();
        RichLook left = section(ctx, 0, 1, std::clamp(scroll.v0, 0.0, maxV()), 0, w0, QStringLiteral("rich-table-v0"));
        left.ids << QStringLiteral("rich-table-frozen");
        out.add(left, {0, 0});
        out.pieces.push_back(richBox(QRectF(w0 - 1, 0, 1, height), pal.border, {}, 0));
        viewLeft = w0;
        viewWidth = width_ - w0;
        out.add(section(ctx, 1, n, std::clamp(scroll.v, 0.0, maxV()), x, viewWidth, QStringLiteral("rich-table-v")),
                {viewLeft, 0});
    } else {
        out.add(section(ctx, 0, n, std::clamp(scroll.v, 0.0, maxV()), x, viewWidth, QStringLiteral("rich-table-v")), {0, 0});
    }
    if (maxX() > 0) {
        // the sideways scroll bar, always shown
        qreal content = maxX() + viewWidth;
        // The thumb's share of the track equals the view's share of the content: a 220 px view of
        // 480 px gives about 101 px. The 24 px minimum keeps it visible on very wide tables.
        const qreal thumb = std::max<qreal>(24, viewWidth * viewWidth / content);
        // At x = 0 the thumb touches the left of the scrolled view and at maxX its right end; the
        // 2 px insets below come off the drawn bar only.
        const qreal at = viewLeft + (viewWidth - thumb) * (x / maxX());
        out.pieces.push_back(richBox(QRectF(at + 2, height - 6, thumb - 4, 4), pal.textMuted, {}, 2));
        out.ids << QStringLiteral("rich-table-h");
    }
    RichPiece unclip;
    unclip.kind = RichPiece::Kind::Unclip;
    out.pieces.push_back(unclip);
    // The outline comes after the unclip and after all cells, so no cell background covers it.
    out.pieces.push_back(richBox(QRectF(0, 0, width_, height), {}, pal.border, 8));
    out.ids << QStringLiteral("rich-table");
    return out;
}

} // namespace zelto::rich
