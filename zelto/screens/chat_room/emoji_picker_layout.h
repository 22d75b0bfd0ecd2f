#pragma once
// The geometry of the emoji picker, as pure functions: how many columns a
// width holds, where each section's header lies in the scrolling grid, which
// rows a scroll window shows, and which section tab follows a scroll offset.
// The widget (emoji_picker.h) paints from these and nothing else.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

// The eleven tab ids, in their order.
const QStringList &emojiSectionIds();
// The label of a section id in the current language; the id itself for an unknown one.
QString emojiSectionLabel(const QString &id);
// The hint line of an empty section.
QString emojiEmptySectionHint(const QString &id);

struct EmojiSection {
    QString id;
    QStringList emoji;
};

struct EmojiGridMetrics {
    static constexpr int kSidePad = 6;       // each side of the grid
    static constexpr int kMinCell = 44;      // the sectioned grid's column rule
    static constexpr int kMaxResultCell = 44;
    static constexpr int kCellHeight = 40;
    static constexpr int kHeaderHeight = 30;
    static constexpr int kHintHeight = 40;
    static constexpr int kTailSpace = 8;
    static constexpr int kMinColumns = 4;
    static constexpr int kFollowSlack = 4;   // a header this close below the top counts as reached
};

// Columns of the sectioned grid: the larger of 4 and floor((width - 12) / 44).
int emojiGridColumns(int width);
// Columns of the search results: as many cells at most 44 wide as fit (at least 1).
int emojiResultColumns(int width);

// One painted row of a grid.
struct EmojiRow {
    enum class Kind { Header, Hint, Cells };
    Kind kind = Kind::Cells;
    int section = 0;  // index into the sections
    int top = 0;      // scroll offset of the row's top edge
    int height = 0;
    int first = 0;    // Cells: index of the first emoji of the row in its section
    int count = 0;    // Cells: emoji in this row
};

struct SectionOffset {
    QString id;
    int offset = 0;
    bool operator==(const SectionOffset &) const = default;
};

// The rows of a grid: with headers, one header per section and a hint line
// for an empty one; without, cell rows only (the search results), starting
// after a top pad of 6.
struct EmojiGridLayout {
    QList<EmojiRow> rows;
    QList<SectionOffset> sectionOffsets;  // empty without headers
    int columns = 0;
    int cellWidth = 0;  // fractional widths are floored; the side pad keeps the rest
    int leftPad = EmojiGridMetrics::kSidePad;
    int contentHeight = 0;

    static EmojiGridLayout sectioned(const QList<EmojiSection> &sections, int width);
    static EmojiGridLayout results(int count, int width);

    // Indices of the rows that meet [top, top + height).
    QPair<int, int> visibleRows(int top, int height) const;
};

// The section the tab strip marks at `scroll`: the first section, replaced in
// order by every section whose offset is at most scroll + 4. Empty when there
// are no offsets.
QString followedSection(const QList<SectionOffset> &offsets, int scroll);
// Where a tab jump scrolls to: the section's offset, at most `maxScroll`;
// none when the grid has no such section.
std::optional<int> jumpOffset(const QList<SectionOffset> &offsets, const QString &id, int maxScroll);

} // namespace zelto
