#include "zelto/screens/chat_room/chat_list_view_heights.h"

namespace zelto {

void ChatRowHeights::set(int row, qreal height, bool measured) {
    height = snapped(height);
    const size_t pos = posOf(row);
    measured_[pos] = measured ? 1 : 0;
    const qreal delta = height - heights_[pos];
    heights_[pos] = height;
    if (delta != 0) add(pos, delta);
}

void ChatRowHeights::remove(int first, int last) {
    if (last < first) return;
    const size_t from = posOf(last), to = posOf(first) + 1;
    heights_.erase(heights_.begin() + static_cast<std::ptrdiff_t>(from), heights_.begin() + static_cast<std::ptrdiff_t>(to));
    measured_.erase(measured_.begin() + static_cast<std::ptrdiff_t>(from), measured_.begin() + static_cast<std::ptrdiff_t>(to));
    // Nodes of the tree only sum rows older than themselves: the newest rows go as they are.
    if (first == 0) tree_.resize(heights_.size() + 1);
    else rebuild();
}

qreal ChatRowHeights::below(int row) const {
    const int n = size();
    return prefix(n) - prefix(n - row);
}

int ChatRowHeights::rowAtDistance(qreal distance) const {
    const int n = size();
    if (distance < 0) return -1;
    const qreal all = total();
    if (distance >= all) return n;
    // The fewest oldest rows that reach down to `distance`: descend to the most
    // whose heights stay short of all - distance.
    const qreal want = all - distance;
    size_t pos = 0;
    qreal left = want;
    size_t step = 1;
    while (step * 2 <= heights_.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (pos + step <= heights_.size() && tree_[pos + step] < left) {
            pos += step;
            left -= tree_[pos];
        }
    int row = n - static_cast<int>(pos) - 1;
    // The tree's sums and below() round apart by a trace; below() decides.
    while (row < n && below(row + 1) <= distance) ++row;
    while (row > 0 && below(row) > distance) --row;
    return row;
}

qreal ChatRowHeights::prefix(int k) const {
    qreal s = 0;
    for (size_t i = static_cast<size_t>(k); i > 0; i &= i - 1) s += tree_[i];
    return s;
}

void ChatRowHeights::add(size_t pos, qreal delta) {
    for (size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

void ChatRowHeights::appendNode() {
    // heights_ has just grown by one: its node sums the rows it covers.
    const size_t i = heights_.size();
    qreal v = heights_.back();
    const size_t low = i & (~i + 1);
    for (size_t j = i - 1; j > i - low; j &= j - 1) v += tree_[j];
    if (tree_.empty()) tree_.push_back(0);
    tree_.push_back(v);
}

void ChatRowHeights::rebuild() {
    const size_t n = heights_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

} // namespace zelto
