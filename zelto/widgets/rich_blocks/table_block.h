#pragma once
// The table block: a header row, striped rows, numeric columns to the right,
// column widths measured from the header and the first 80 rows, at most
// 324 px of rows, sideways scrolling when wider than the bubble, and then a
// first column that stays while the others scroll. RichTableBlock reads and
// measures; RichTableGrid lays out the grid at its scroll offsets (kept in the
// column's states, so a rebuild keeps them) and lays out only the rows in view.

#include "zelto/widgets/rich_blocks/rich_look.h"

#include <vector>

namespace zelto::rich {

struct RichTableBlock {
    static constexpr int kMeasuredRows = 80;
    static constexpr qreal kMinWidth = 64, kMaxWidth = 240;
    // The text of a cell: "" when missing, fullNumber of a number, else rstr.
    static QString cellText(const Json &row, int column);
    // The larger of the name count and the longest row.
    static int columnCount(const Json &block);
    // Whether column i holds numbers (a number or a numeric text in some cell, nothing else).
    static bool isNumeric(const Json &rows, int column);
    static bool isNumericText(const QString &text);
    // The measured widths (64..240), before the slack is shared.
    static std::vector<qreal> measuredWidths(const Json &block, int columns, qreal scale = 1);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

class RichTableGrid {
public:
    static constexpr qreal kRowHeight = 34, kHeaderHeight = 36, kMaxBody = 324;
    RichTableGrid(QStringList names, Json columns, Json rows, std::vector<qreal> widths, std::vector<bool> numeric,
                  bool frozen, qreal width);
    bool frozen() const { return frozen_; }
    int rowCount() const { return rowCount_; }
    qreal bodyHeight() const;
    // The largest vertical offset of both lists.
    qreal maxV() const;
    // The sideways room of the scrolled section.
    qreal maxX() const;
    // The rows in view at a vertical offset: [first, last).
    std::pair<int, int> visibleRows(qreal offset) const;
    // Moves one list (the frozen column's with `frozenList`) and, when frozen, the other with it.
    void scrollList(RichTableScroll &s, bool frozenList, qreal to) const;
    void scrollSideways(RichTableScroll &s, qreal to) const;
    RichLook layout(const RichContext &ctx, const RichTableScroll &scroll) const;
    // Whether this grid was measured from these columns and rows at this width.
    bool measuredFrom(const Json &columns, const Json &rows, qreal width) const;

private:
    RichLook section(const RichContext &ctx, int first, int last, qreal offset, qreal shift, qreal viewWidth,
                     const QString &listId) const;
    QStringList names_;
    Json columns_;
    Json rows_;
    int rowCount_ = 0;
    std::vector<qreal> widths_;
    std::vector<bool> numeric_;
    bool frozen_ = false;
    qreal width_ = 0;
    mutable bool syncing_ = false;
};

} // namespace zelto::rich
