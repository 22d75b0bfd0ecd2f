#pragma once
// The row heights of the chat list and their running sums. Rows count from
// the newest end (row 0 is the newest); below(row) is the height of the rows
// 0 .. row - 1, i.e. the distance of the row's bottom edge from the content's
// bottom. Rows are kept oldest first in a Fenwick tree, so that a row
// arriving at the newest end, a row measured, and every sum and lookup cost
// O(log n); rows inserted or removed anywhere else rebuild the tree in O(n).
// Heights are kept on a 1/64 px grid, on which sums are exact in any order:
// the tree's sums then equal those added up row by row.

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <vector>

namespace zelto {

class ChatRowHeights {
public:
    int size() const { return static_cast<int>(heights_.size()); }
    bool empty() const { return heights_.empty(); }

    qreal height(int row) const { return heights_[posOf(row)]; }
    bool measured(int row) const { return measured_[posOf(row)] != 0; }
    static qreal snapped(qreal height) { return std::round(height * 64) / 64; }
    void set(int row, qreal height, bool measured);

    // `count` rows, not measured, at `first` (0: at the newest end); `heightOf(row)`
    // gives each new row's height by its row once they are in.
    template <typename F>
    void insert(int first, int count, F heightOf) {
        if (count <= 0) return;
        const size_t at = heights_.size() - static_cast<size_t>(first);
        if (first == 0) {
            for (int i = 0; i < count; ++i) {
                heights_.push_back(0);
                measured_.push_back(0);
                heights_.back() = snapped(heightOf(count - 1 - i));
                appendNode();
            }
            return;
        }
        heights_.insert(heights_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), 0);
        measured_.insert(measured_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), 0);
        for (int row = first; row < first + count; ++row) heights_[posOf(row)] = snapped(heightOf(row));
        rebuild();
    }
    // Rows `first` .. `last`.
    void remove(int first, int last);
    // Every row anew, none measured; `heightOf(row)` gives each one's height.
    template <typename F>
    void reset(int count, F heightOf) {
        heights_.assign(static_cast<size_t>(count), 0);
        measured_.assign(static_cast<size_t>(count), 0);
        for (int row = 0; row < count; ++row) heights_[posOf(row)] = snapped(heightOf(row));
        rebuild();
    }

    // Heights of the rows below `row` (0 .. size()).
    qreal below(int row) const;
    qreal total() const { return prefix(size()); }
    // The last row whose bottom lies at or below `distance` from the content's
    // bottom: the largest row with below(row) <= distance (size() at or past
    // the top), or -1 for a distance below zero.
    int rowAtDistance(qreal distance) const;

private:
    size_t posOf(int row) const { return heights_.size() - 1 - static_cast<size_t>(row); }
    // Heights of the `k` oldest rows.
    qreal prefix(int k) const;
    void add(size_t pos, qreal delta);
    void appendNode();
    void rebuild();

    std::vector<qreal> heights_;  // oldest first
    std::vector<char> measured_;  // oldest first
    std::vector<qreal> tree_;     // Fenwick tree over heights_, 1-based (tree_[0] unused)
};

} // namespace zelto
