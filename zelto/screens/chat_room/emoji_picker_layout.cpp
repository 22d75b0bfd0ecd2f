/*
 * Computes where each row of the emoji grids lies, from section sizes and a width alone. The two
 * builders pick a column count, then walk down the content with a running y, adding rows that
 * touch each other and come out sorted by their top edge. visibleRows() depends on that order for
 * its binary searches, and both painting and hit-testing go through it. The section offsets
 * recorded on the way serve the tab strip in both directions, from scroll to tab and from tab to
 * scroll.
 */
#include "zelto/screens/chat_room/emoji_picker_layout.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <algorithm>

namespace zelto {

// This order is the order of the tabs, and the grid's section list starts with the same two ids.
const QStringList &emojiSectionIds() {
    static const QStringList ids = {"recent", "favorites", "smileys", "people",  "nature", "food",
                                    "travel", "activities", "objects", "symbols", "flags"};
    return ids;
}

QString emojiSectionLabel(const QString &id) {
    if (id == u"recent") return tr("Recentes", "最近使った項目", "Recent");
    if (id == u"favorites") return tr("Favoritos", "お気に入り", "Favorites");
    if (id == u"smileys") return tr("Carinhas e emoções", "スマイリーと感情", "Smileys & emotion");
    if (id == u"people") return tr("Pessoas e corpo", "人と体", "People & body");
    if (id == u"nature") return tr("Animais e natureza", "動物と自然", "Animals & nature");
    if (id == u"food") return tr("Comidas e bebidas", "食べ物と飲み物", "Food & drink");
    if (id == u"travel") return tr("Viagens e lugares", "旅行と場所", "Travel & places");
    if (id == u"activities") return tr("Atividades", "アクティビティ", "Activities");
    if (id == u"objects") return tr("Objetos", "オブジェクト", "Objects");
    if (id == u"symbols") return tr("Símbolos", "記号", "Symbols");
    if (id == u"flags") return tr("Bandeiras", "旗", "Flags");
    return id;
}

QString emojiEmptySectionHint(const QString &id) {
    if (id == u"recent")
        return tr("Os emojis que você usar aparecem aqui.", "使った絵文字がここに表示されます。", "Emoji you use show up here.");
    return tr("Clique com o botão direito (ou segure) num emoji para favoritar.", "絵文字を右クリック（長押し）でお気に入りに追加。",
              "Right-click (or long-press) an emoji to add it to favorites.");
}

// Width 400 leaves 388, and 388 / 44 gives 8 columns. Width 100 leaves 88, enough for 2, so the
// minimum of 4 applies and the cells get narrower than 44.
int emojiGridColumns(int width) {
    using M = EmojiGridMetrics;
    const int usable = std::max(0, width - 2 * M::kSidePad);
    return std::max(M::kMinColumns, usable / M::kMinCell);
}

// Rounds up where the sectioned grid rounds down: 388 needs (388 + 43) / 44 = 9 columns, each 43
// wide.
int emojiResultColumns(int width) {
    using M = EmojiGridMetrics;
    const int usable = std::max(0, width - 2 * M::kSidePad);
    return std::max(1, (usable + M::kMaxResultCell - 1) / M::kMaxResultCell);
}

namespace {
int rowsFor(int count, int columns) { return (count + columns - 1) / columns; }

// Advances y past the rows it adds. With 8 columns, 17 emoji make rows starting at 0, 8 and 16
// with counts 8, 8 and 1, and y grows by 120. out.columns must be set and at least 1 first, or the
// loop would not advance.
void addCells(EmojiGridLayout &out, int section, int count, int &y) {
    using M = EmojiGridMetrics;
    for (int first = 0; first < count; first += out.columns) {
        EmojiRow row;
        row.kind = EmojiRow::Kind::Cells;
        row.section = section;
        row.top = y;
        row.height = M::kCellHeight;
        row.first = first;
        row.count = std::min(out.columns, count - first);
        out.rows.push_back(row);
        y += M::kCellHeight;
    }
}
} // namespace

EmojiGridLayout EmojiGridLayout::sectioned(const QList<EmojiSection> &sections, int width) {
    using M = EmojiGridMetrics;
    EmojiGridLayout out;
    out.columns = emojiGridColumns(width);
    // At least 1, because hit-testing divides by the cell width.
    out.cellWidth = std::max(1, (width - 2 * M::kSidePad) / out.columns);
    int y = 0;
    for (int i = 0; i < sections.size(); ++i) {
        // Recorded before y moves past the header, so a jump puts the header at the top. An empty
        // section at 0 has its header at 0 and its hint at 30, and the next section starts at 70.
        out.sectionOffsets.push_back({sections[i].id, y});
        out.rows.push_back({EmojiRow::Kind::Header, i, y, M::kHeaderHeight, 0, 0});
        y += M::kHeaderHeight;
        const int count = int(sections[i].emoji.size());
        if (count == 0) {
            out.rows.push_back({EmojiRow::Kind::Hint, i, y, M::kHintHeight, 0, 0});
            y += M::kHintHeight;
        } else {
            const int before = y;
            addCells(out, i, count, y);
            Q_ASSERT(y - before == M::kCellHeight * rowsFor(count, out.columns));
        }
    }
    out.contentHeight = y + M::kTailSpace;
    return out;
}

EmojiGridLayout EmojiGridLayout::results(int count, int width) {
    using M = EmojiGridMetrics;
    EmojiGridLayout out;
    out.columns = emojiResultColumns(width);
    out.cellWidth = std::max(1, (width - 2 * M::kSidePad) / out.columns);
    int y = M::kSidePad;
    addCells(out, 0, count, y);
    out.contentHeight = y + M::kSidePad;
    return out;
}

// With rows at 0 to 30, 30 to 70 and 70 to 110, a window of 40 from 30 gives {1, 2}: the second
// index is one past the end. Equal indices mean that no row is met.
QPair<int, int> EmojiGridLayout::visibleRows(int top, int height) const {
    // Rows are sorted by their top edge: the first row ending below `top` to
    // the last row starting above the window's bottom.
    const auto first = std::partition_point(rows.cbegin(), rows.cend(),
                                            [&](const EmojiRow &r) { return r.top + r.height <= top; });
    const auto last = std::partition_point(first, rows.cend(), [&](const EmojiRow &r) { return r.top < top + height; });
    return {int(first - rows.cbegin()), int(last - rows.cbegin())};
}

QString followedSection(const QList<SectionOffset> &offsets, int scroll) {
    if (offsets.isEmpty()) return {};
    QString candidate = offsets.first().id;
    for (const SectionOffset &s : offsets)
        if (s.offset <= scroll + EmojiGridMetrics::kFollowSlack) candidate = s.id;
    return candidate;
}

// A section at 5000 with a scroll maximum of 4800 gives 4800, so a short last section ends up
// below the top edge.
std::optional<int> jumpOffset(const QList<SectionOffset> &offsets, const QString &id, int maxScroll) {
    for (const SectionOffset &s : offsets)
        if (s.id == id) return std::min(s.offset, std::max(0, maxScroll));
    return std::nullopt;
}

} // namespace zelto
