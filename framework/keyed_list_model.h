#pragma once
// A list model fed with whole replaced lists. setItems() compares the new list
// with the shown one by key and applies the difference as row removals,
// inserts, moves and changes (beginRemoveRows / beginInsertRows /
// beginMoveRows / dataChanged), never a reset: a virtualised view keeps its
// scroll position, selection and current row, and persistent indexes follow
// their rows.
//
// Keys are unique: when the new list holds a key more than once, the first
// item with it is kept and the later ones are dropped.
//
// Cost of one setItems() over n shown and m new rows: O(n + m log m) for the
// comparison, plus the rows shifted by each signal. The rows that keep their
// relative order (the longest such run, found in O(m log m)) never move; every
// other row moves once. So the usual updates (one row changed, moved to the
// top, inserted or removed) cost O(n) and emit one signal; a total reorder
// emits up to n - 1 moves.
//
// Rows show through rowData(): the DataFn given at construction, or an
// override in a subclass. Changed rows are found with T's operator== when it
// has one; without it every kept row counts as changed.

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace framework {

template <typename T, typename Key = QString>
class KeyedListModel : public QAbstractListModel {
public:
    using KeyFn = std::function<Key(const T &)>;
    using DataFn = std::function<QVariant(const T &, int role)>;

    explicit KeyedListModel(KeyFn key, DataFn data = {}, QObject *parent = nullptr)
        : QAbstractListModel(parent), key_(std::move(key)), data_(std::move(data)) {}

    // Shows `items` (see the top of the file). A call made from a slot
    // reacting to this model's signals is applied after the current one.
    void setItems(QList<T> items) {
        if (updating_) {
            pending_ = std::move(items);
            return;
        }
        updating_ = true;
        apply(std::move(items));
        while (pending_) {
            QList<T> next = std::move(*pending_);
            pending_.reset();
            apply(std::move(next));
        }
        updating_ = false;
    }

    int count() const { return static_cast<int>(items_.size()); }
    // The item of `row` (0 <= row < count()).
    const T &at(int row) const { return items_[static_cast<std::size_t>(row)]; }
    // The shown items, in row order.
    const std::vector<T> &items() const { return items_; }
    // Row of the item with `key`, or -1.
    int rowOf(const Key &key) const { return rows_.value(key, -1); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        return rowData(at(index.row()), role);
    }

protected:
    // What `item` shows for `role`; by default the DataFn's answer.
    virtual QVariant rowData(const T &item, int role) const { return data_ ? data_(item, role) : QVariant(); }

private:
    static bool same(const T &a, const T &b) {
        if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return false;
        }
    }

    void reindexFrom(int first) {
        for (int r = std::max(first, 0); r < count(); ++r) rows_.insert(keys_[static_cast<std::size_t>(r)], r);
    }

    // Whether `next` holds the shown keys in the shown order, compared in
    // one pass without keeping its keys.
    bool sameKeys(const QList<T> &next) const {
        if (static_cast<std::size_t>(next.size()) != keys_.size()) return false;
        for (std::size_t r = 0; r < keys_.size(); ++r)
            if (!(key_(next[static_cast<qsizetype>(r)]) == keys_[r])) return false;
        return true;
    }

    void apply(QList<T> next) {
        if (sameKeys(next)) {
            // The same rows in the same order (the shown keys are unique, so
            // these are too): only changed values to tell.
            changeRuns(next, {});
            return;
        }
        std::vector<Key> nextKeys;
        nextKeys.reserve(static_cast<std::size_t>(next.size()));
        for (const T &item : std::as_const(next)) nextKeys.push_back(key_(item));

        // The new order, first of each key only.
        std::vector<T> target;
        std::vector<Key> targetKeys;
        QHash<Key, int> targetIndex;
        target.reserve(static_cast<std::size_t>(next.size()));
        targetKeys.reserve(static_cast<std::size_t>(next.size()));
        targetIndex.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i) {
            Key &k = nextKeys[static_cast<std::size_t>(i)];
            if (targetIndex.contains(k)) continue;
            targetIndex.insert(k, static_cast<int>(target.size()));
            targetKeys.push_back(std::move(k));
            target.push_back(std::move(next[i]));
        }
        const int m = static_cast<int>(target.size());

        removeMissing(targetIndex);

        // Rows whose target positions rise along the current order (the
        // longest such run) stay where they are; the others move.
        std::vector<bool> stays(static_cast<std::size_t>(m), false);
        {
            const int n = count();
            std::vector<int> rank(static_cast<std::size_t>(n));
            for (int r = 0; r < n; ++r) rank[std::size_t(r)] = targetIndex.value(keys_[std::size_t(r)]);
            std::vector<int> tails;  // rows ending the best run of each length
            std::vector<int> before(static_cast<std::size_t>(n), -1);
            for (int r = 0; r < n; ++r) {
                const auto it = std::lower_bound(tails.begin(), tails.end(), rank[std::size_t(r)],
                                                 [&](int row, int value) { return rank[std::size_t(row)] < value; });
                if (it != tails.begin()) before[std::size_t(r)] = *std::prev(it);
                if (it == tails.end()) {
                    tails.push_back(r);
                } else {
                    *it = r;
                }
            }
            for (int r = tails.empty() ? -1 : tails.back(); r >= 0; r = before[std::size_t(r)])
                stays[std::size_t(rank[std::size_t(r)])] = true;
        }

        // Walk the new order: each moving or new item goes right after the
        // item that precedes it there. Items kept in place and items already
        // placed are in order among themselves, so each step keeps that true.
        std::vector<bool> inserted(static_cast<std::size_t>(m), false);
        for (int t = 0; t < m;) {
            const int dest = t == 0 ? 0 : rows_.value(targetKeys[std::size_t(t - 1)]) + 1;
            const auto found = rows_.constFind(targetKeys[std::size_t(t)]);
            if (found == rows_.constEnd()) {
                int end = t + 1;
                while (end < m && !rows_.contains(targetKeys[std::size_t(end)])) ++end;
                insertRun(dest, target, targetKeys, t, end);
                for (int i = t; i < end; ++i) inserted[std::size_t(i)] = true;
                t = end;
                continue;
            }
            if (!stays[std::size_t(t)] && *found != dest) moveRow(*found, dest);
            ++t;
        }

        changeRuns(target, inserted);
    }

    // Same keys, new values: `target` holds the shown rows' new items in row
    // order (rows marked in `inserted` are new and hold them already); each
    // run of changed rows is told once.
    template <typename List>
    void changeRuns(List &target, const std::vector<bool> &inserted) {
        const int m = count();
        int runStart = -1;
        for (int r = 0; r <= m; ++r) {
            bool changed = false;
            const auto at = static_cast<std::size_t>(r);
            if (r < m && !(at < inserted.size() && inserted[at]) && !same(items_[at], target[static_cast<decltype(target.size())>(r)])) {
                items_[at] = std::move(target[static_cast<decltype(target.size())>(r)]);
                changed = true;
            }
            if (changed && runStart < 0) runStart = r;
            if (!changed && runStart >= 0) {
                emit dataChanged(index(runStart), index(r - 1));
                runStart = -1;
            }
        }
    }

    void removeMissing(const QHash<Key, int> &targetIndex) {
        bool removed = false;
        for (int row = count() - 1; row >= 0; --row) {
            if (targetIndex.contains(keys_[std::size_t(row)])) continue;
            const int last = row;
            while (row > 0 && !targetIndex.contains(keys_[std::size_t(row - 1)])) --row;
            beginRemoveRows({}, row, last);
            for (int r = row; r <= last; ++r) rows_.remove(keys_[std::size_t(r)]);
            items_.erase(items_.begin() + row, items_.begin() + last + 1);
            keys_.erase(keys_.begin() + row, keys_.begin() + last + 1);
            endRemoveRows();
            removed = true;
        }
        if (removed) reindexFrom(0);
    }

    void insertRun(int dest, std::vector<T> &target, const std::vector<Key> &targetKeys, int first, int end) {
        beginInsertRows({}, dest, dest + (end - first) - 1);
        items_.insert(items_.begin() + dest, std::make_move_iterator(target.begin() + first),
                      std::make_move_iterator(target.begin() + end));
        keys_.insert(keys_.begin() + dest, targetKeys.begin() + first, targetKeys.begin() + end);
        reindexFrom(dest);
        endInsertRows();
    }

    // Moves row `from` to stand before row `dest` (rows counted before the move).
    void moveRow(int from, int dest) {
        beginMoveRows({}, from, from, {}, dest);
        if (from < dest) {
            std::rotate(items_.begin() + from, items_.begin() + from + 1, items_.begin() + dest);
            std::rotate(keys_.begin() + from, keys_.begin() + from + 1, keys_.begin() + dest);
            for (int r = from; r < dest; ++r) rows_.insert(keys_[std::size_t(r)], r);
        } else {
            std::rotate(items_.begin() + dest, items_.begin() + from, items_.begin() + from + 1);
            std::rotate(keys_.begin() + dest, keys_.begin() + from, keys_.begin() + from + 1);
            for (int r = dest; r <= from; ++r) rows_.insert(keys_[std::size_t(r)], r);
        }
        endMoveRows();
    }

    KeyFn key_;
    DataFn data_;
    std::vector<T> items_;
    std::vector<Key> keys_;
    QHash<Key, int> rows_;  // key -> row
    bool updating_ = false;
    std::optional<QList<T>> pending_;
};

} // namespace framework
