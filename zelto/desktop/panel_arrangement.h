#pragma once
// The shape of the desktop's panel grid: rows of panels, or columns of them,
// each line and each panel with its share of the space. Panel k is the k-th
// open panel in reading order (line by line, inside a line from its start).
// An immutable value: every operation gives a new arrangement. It is also the
// stored form of the user's grid (toJson / fromJson). Sizes are logical
// pixels; neighbouring lines and panels are one pixel apart (the divider).

#include <nlohmann/json.hpp>

#include <QHashFunctions>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zelto {

enum class DockSide { left, right, top, bottom };
// "DockSide.left", ...
QString dockSideName(DockSide side);

class PanelArrangement {
public:
    using Weights = QList<double>;
    using Json = nlohmann::ordered_json;

    static constexpr int kMaxPanels = 6;
    static constexpr double kGap = 1;
    static constexpr double kMinWidth = 360;
    static constexpr double kMinHeight = 320;

    // A new panel and where it landed in reading order.
    struct Docked;
    struct Place {
        int line = 0;
        int position = 0;
        bool operator==(const Place &) const = default;
    };

    // Every weight list is normalised: positive finite weights to a sum of 1,
    // any other list to equal weights. An empty `outer` gives one panel.
    PanelArrangement(bool cols, Weights outer, QList<Weights> inner);
    PanelArrangement() : PanelArrangement(false, {1}, {{1}}) {}

    // One line per entry of `shape` holding that many panels, all equal.
    static PanelArrangement even(const QList<int> &shape, bool cols = false);
    // The default arrangement for `n` panels in a grid of `size`.
    static PanelArrangement autoFor(int n, QSizeF size);
    // How many panels a grid of `size` can show, 1 to 6.
    static int capacityFor(QSizeF size);
    // The stored form read back; none for anything of the wrong shape.
    static std::optional<PanelArrangement> fromJson(const Json &value);

    bool cols() const { return cols_; }
    const Weights &outer() const { return outer_; }
    const QList<Weights> &inner() const { return inner_; }
    int count() const;
    QList<int> shape() const;
    // "PanelArrangement(rows [2, 1])"
    QString toString() const;
    // {"c": 0 or 1, "o": [...], "i": [[...], ...]}, weights to 5 decimals.
    Json toJson() const;

    // One rectangle per panel in reading order.
    QList<QRectF> rects(QSizeF size) const;
    // Whether every panel gets at least the minimum panel size.
    bool fits(QSizeF size) const;
    // One more panel at the end: in the last line when it fits, else in a
    // new trailing line, else the default arrangement for one more.
    PanelArrangement append(QSizeF size) const;
    // A new panel along a side of the whole grid; none when that side runs
    // along lines of a grid with more than one.
    std::optional<Docked> dockEdge(DockSide side) const;
    // A new panel against `side` of panel `target`.
    Docked dock(int target, DockSide side) const;
    // Without panel `index`; none for the last panel.
    std::optional<PanelArrangement> remove(int index) const;
    // `line` none: the lines even; else the panels of that line.
    PanelArrangement equalized(std::optional<int> line = std::nullopt) const;
    // Moves the divider after panel `index` of `line` by `delta` pixels.
    PanelArrangement resizeInner(int line, int index, QSizeF size, double delta) const;
    // Moves the divider after line `index` by `delta` pixels.
    PanelArrangement resizeOuter(int index, QSizeF size, double delta) const;
    int indexOf(int line, int position) const;
    // Throws std::out_of_range for an index at or past count().
    Place locate(int index) const;

    // Weights within 0.0001 count as equal.
    bool operator==(const PanelArrangement &other) const;

private:
    bool sideInInner(DockSide side) const;
    PanelArrangement transposed() const;

    bool cols_;
    Weights outer_;
    QList<Weights> inner_;
};

struct PanelArrangement::Docked {
    PanelArrangement arrangement;
    int index = 0;
};

// Equal arrangements hash alike: only the orientation and the shape count.
size_t qHash(const PanelArrangement &a, size_t seed = 0) noexcept;

} // namespace zelto
