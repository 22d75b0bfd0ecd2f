/*
 * Splits an area into lines of panels and works out the new split when panels are added, docked,
 * removed or resized. outer_ holds the share of each line and inner_ the shares of the panels
 * within each line; cols_ says whether the lines are columns or rows. The operations are const:
 * they edit copies of these lists and pass them to the constructor, which scales every list to sum
 * to 1. Panels are numbered line after line, and indexOf() and locate() convert between that
 * number and a line and position. eachRect() turns the shares into rectangles.
 */
#include "zelto/desktop/panel_arrangement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zelto {

using Weights = PanelArrangement::Weights;

QString dockSideName(DockSide side) {
    switch (side) {
    case DockSide::left: return QStringLiteral("DockSide.left");
    case DockSide::right: return QStringLiteral("DockSide.right");
    case DockSide::top: return QStringLiteral("DockSide.top");
    case DockSide::bottom: return QStringLiteral("DockSide.bottom");
    }
    return {};
}

namespace {

// fits() refuses panels below the fit sizes, while across() counts in the cell sizes, which are
// 1.5 larger.
constexpr double kFitWidth = 359.5;
constexpr double kFitHeight = 319.5;
constexpr double kCellWidth = 361;
constexpr double kCellHeight = 321;
// Twenty times the 0.000005 by which round5() can move a weight, so comparisons tolerate that
// rounding.
constexpr double kSame = 0.0001;

// Scales the weights to sum to 1: {1, 3} becomes {0.25, 0.75}. A single weight that is zero,
// negative or not finite discards all the proportions, so {2, 0} becomes {0.5, 0.5}.
Weights norm(Weights w) {
    double total = 0;
    for (double x : w) {
        if (!std::isfinite(x) || x <= 0) {
            total = 0;
            break;
        }
        total += x;
    }
    for (double &x : w) x = total > 0 ? x / total : 1.0 / double(w.size());
    return w;
}

bool leading(DockSide side) { return side == DockSide::left || side == DockSide::top; }

double round5(double w) { return std::round(w * 100000) / 100000; }

// Scales every weight by m / (m + 1) and puts 1 / (m + 1) at `at`.
Weights withNewShare(Weights w, qsizetype at) {
    // The sum stays 1 and the old weights keep their ratios: {0.5, 0.5} becomes three thirds.
    const double m = double(w.size());
    for (double &x : w) x *= m / (m + 1);
    w.insert(at, 1 / (m + 1));
    return w;
}

// Moves the boundary between `index` and its successor by `delta` pixels; the pair's total is
// kept, so the other weights don't change. With {0.5, 0.5}, 1000 usable, a delta of 600 and a
// minimum of 300, the first side stops at 700, giving {0.7, 0.3}.
Weights shift(Weights w, int index, double delta, double usable, double minimum) {
    if (index < 0 || index + 1 >= w.size() || usable <= 0) return w;
    const double a = w[index] * usable;
    const double b = w[index + 1] * usable;
    const double pair = a + b;
    // Below this the bounds of std::clamp would cross, which is undefined behaviour.
    if (pair < 2 * minimum) return w;
    const double moved = std::clamp(a + delta, minimum, pair - minimum);
    w[index] = moved / usable;
    w[index + 1] = (pair - moved) / usable;
    return w;
}

bool sameWeights(const Weights &a, const Weights &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) >= kSame) return false;
    return true;
}

// Counts whole cells each way; n cells need 361n - 1 of width, so 721 holds two and 720 only one.
void across(QSizeF size, int &x, int &y) {
    x = int(std::floor((size.width() + 1) / kCellWidth));
    y = int(std::floor((size.height() + 1) / kCellHeight));
}

} // namespace

PanelArrangement::PanelArrangement(bool cols, Weights outer, QList<Weights> inner) : cols_(cols) {
    // The lines are what the inner lists say; a line without panels holds one.
    if (inner.isEmpty()) inner = {{1}};
    for (Weights &line : inner)
        if (line.isEmpty()) line = {1};
    // Surplus line weights are cut and missing ones count as 1 before scaling: {2} for three lines
    // becomes {0.5, 0.25, 0.25}.
    outer.resize(inner.size(), 1);
    outer_ = norm(std::move(outer));
    for (Weights &line : inner) inner_.push_back(norm(std::move(line)));
}

PanelArrangement PanelArrangement::even(const QList<int> &shape, bool cols) {
    QList<Weights> inner;
    for (int n : shape) inner.push_back(Weights(std::max(n, 1), 1.0));
    return PanelArrangement(cols, Weights(inner.size(), 1.0), inner);
}

int PanelArrangement::capacityFor(QSizeF size) {
    int x = 0, y = 0;
    across(size, x, y);
    // A grid counts only when two cells fit both ways; otherwise the width alone decides, and the
    // result is at least 1 even if no cell fits.
    if (x >= 2 && y >= 2) return std::min(x * y, kMaxPanels);
    return std::clamp(x, 1, kMaxPanels);
}

PanelArrangement PanelArrangement::autoFor(int n, QSizeF size) {
    if (n <= 1) return even({1});
    int x = 0, y = 0;
    across(size, x, y);
    // Panels wrap only when they don't fit side by side and there is room for two cells both ways;
    // otherwise they share one line, however narrow they get.
    if (x < n && x > 1 && y > 1) {
        // One full column beside a column of two.
        if (n == 3) return even({1, 2}, true);
        // Rounds n / x up, but to no more lines than fit in height: 5 panels with x = 2 and y = 3
        // give 3 lines, and the remainder goes to the first ones, as {2, 2, 1}.
        const int rows = std::clamp((n + x - 1) / x, 2, std::max(y, 2));
        QList<int> shape;
        for (int r = 0; r < rows; ++r) shape << n / rows + (r < n % rows ? 1 : 0);
        return even(shape);
    }
    return even({n});
}

std::optional<PanelArrangement> PanelArrangement::fromJson(const Json &value) {
    if (!value.is_object()) return std::nullopt;
    const auto o = value.find("o");
    const auto i = value.find("i");
    if (o == value.end() || i == value.end() || !o->is_array() || !i->is_array()) return std::nullopt;
    if (o->empty() || o->size() != i->size()) return std::nullopt;
    // The type test comes first because get<double>() throws on a value that is not a number. The
    // weights need not sum to 1, as the constructor scales them.
    const auto positive = [](const Json &v) { return v.is_number() && v.get<double>() > 0 && std::isfinite(v.get<double>()); };
    Weights outer;
    for (const Json &w : *o) {
        if (!positive(w)) return std::nullopt;
        outer << w.get<double>();
    }
    QList<Weights> inner;
    for (const Json &line : *i) {
        if (!line.is_array() || line.empty()) return std::nullopt;
        Weights ws;
        for (const Json &w : line) {
            if (!positive(w)) return std::nullopt;
            ws << w.get<double>();
        }
        inner << ws;
    }
    const auto c = value.find("c");
    // A missing "c", or one other than the integer 1, means rows and does not reject the value.
    const bool cols = c != value.end() && c->is_number_integer() && c->get<long long>() == 1;
    PanelArrangement out(cols, outer, inner);
    if (out.count() > kMaxPanels) return std::nullopt;
    return out;
}

int PanelArrangement::count() const {
    int n = 0;
    for (const Weights &line : inner_) n += int(line.size());
    return n;
}

QList<int> PanelArrangement::shape() const {
    QList<int> out;
    for (const Weights &line : inner_) out << int(line.size());
    return out;
}

QString PanelArrangement::toString() const {
    QStringList parts;
    for (int n : shape()) parts << QString::number(n);
    return QStringLiteral("PanelArrangement(%1 [%2])").arg(cols_ ? u"cols" : u"rows", parts.join(QStringLiteral(", ")));
}

// Rounded weights may miss a sum of 1, as three thirds stored as 0.33333 do; fromJson() scales
// them again through the constructor.
PanelArrangement::Json PanelArrangement::toJson() const {
    Json o = Json::array();
    for (double w : outer_) o.push_back(round5(w));
    Json i = Json::array();
    for (const Weights &line : inner_) {
        Json l = Json::array();
        for (double w : line) l.push_back(round5(w));
        i.push_back(l);
    }
    return Json{{"c", cols_ ? 1 : 0}, {"o", o}, {"i", i}};
}

namespace {

// Hands each panel's rectangle, in reading order, to `visit` until it returns
// false; whether every rectangle was visited.
template <typename Visit>
bool eachRect(bool cols, const Weights &outer, const QList<Weights> &inner, QSizeF size, Visit &&visit) {
    const double e = cols ? size.width() : size.height();
    const double f = cols ? size.height() : size.width();
    const qsizetype k = inner.size();
    double s = 0;
    for (qsizetype i = 0; i < k; ++i) {
        // Weights share what the gaps leave over. The last line takes the remainder instead, so
        // rounding errors don't leave a strip at the far edge; the last panel of a line does the
        // same below.
        const double a = i == k - 1 ? e - s : outer[i] * (e - double(k - 1) * PanelArrangement::kGap);
        const Weights &line = inner[i];
        const qsizetype m = line.size();
        double t = 0;
        for (qsizetype j = 0; j < m; ++j) {
            const double c = j == m - 1 ? f - t : line[j] * (f - double(m - 1) * PanelArrangement::kGap);
            if (!visit(cols ? QRectF(QPointF(s, t), QPointF(s + a, t + c)) : QRectF(QPointF(t, s), QPointF(t + c, s + a))))
                return false;
            t += c + PanelArrangement::kGap;
        }
        s += a + PanelArrangement::kGap;
    }
    return true;
}

} // namespace

QList<QRectF> PanelArrangement::rects(QSizeF size) const {
    QList<QRectF> out;
    out.reserve(count());
    eachRect(cols_, outer_, inner_, size, [&](const QRectF &r) {
        out << r;
        return true;
    });
    return out;
}

// The same rectangles, walked without a list; the first too small ends it.
bool PanelArrangement::fits(QSizeF size) const {
    return eachRect(cols_, outer_, inner_, size,
                    [](const QRectF &r) { return !(r.width() < kFitWidth || r.height() < kFitHeight); });
}

// Tries the gentlest change first: a share in the last line, then a new last line, then a fresh
// layout that drops the current weights. The new panel is last each time, so existing panels keep
// their numbers.
PanelArrangement PanelArrangement::append(QSizeF size) const {
    QList<Weights> inner = inner_;
    inner.last() = withNewShare(inner.last(), inner.last().size());
    PanelArrangement grown(cols_, outer_, inner);
    // Without a real size there is nothing to test against, so the first try stands.
    if (size.width() <= 0 || size.height() <= 0 || grown.fits(size)) return grown;
    const auto line = dockEdge(cols_ ? DockSide::right : DockSide::bottom);
    if (line && line->arrangement.fits(size)) return line->arrangement;
    return autoFor(count() + 1, size);
}

// Whether a panel docked on this side joins a line (left or right in rows, top or bottom in
// columns) or needs a line of its own.
bool PanelArrangement::sideInInner(DockSide side) const {
    const bool horizontal = side == DockSide::left || side == DockSide::right;
    return cols_ ? !horizontal : horizontal;
}

std::optional<PanelArrangement::Docked> PanelArrangement::dockEdge(DockSide side) const {
    if (sideInInner(side)) {
        // With several lines, a panel put inside one of them would not span the whole edge.
        if (inner_.size() != 1) return std::nullopt;
        const qsizetype m = inner_[0].size();
        const qsizetype at = leading(side) ? 0 : m;
        return Docked{PanelArrangement(cols_, {1.0}, {withNewShare(inner_[0], at)}), int(at)};
    }
    const qsizetype at = leading(side) ? 0 : inner_.size();
    QList<Weights> inner = inner_;
    inner.insert(at, Weights{1.0});
    // At the far edge the new panel comes after all the old ones, so its number is the old count.
    return Docked{PanelArrangement(cols_, withNewShare(outer_, at), inner), leading(side) ? 0 : count()};
}

// Turns a single line into one line per panel, keeping shares and numbering. It reads only
// inner_[0], so callers must check that there is just one line.
PanelArrangement PanelArrangement::transposed() const {
    QList<Weights> inner;
    for (qsizetype j = 0; j < inner_[0].size(); ++j) inner << Weights{1.0};
    return PanelArrangement(!cols_, inner_[0], inner);
}

PanelArrangement::Docked PanelArrangement::dock(int target, DockSide side) const {
    // Turning the line makes `side` an inner side, so this recurses once. Docking on top of panel
    // 1 in a row of two gives two columns, the second split in half, and the new panel is number
    // 1.
    if (!sideInInner(side) && inner_.size() == 1) return transposed().dock(target, side);
    const Place at = locate(target);
    if (sideInInner(side)) {
        QList<Weights> inner = inner_;
        Weights &line = inner[at.line];
        // The target gives up half of its share and the others keep theirs: docking right of the
        // first in {0.6, 0.4} gives {0.3, 0.3, 0.4}.
        line[at.position] /= 2;
        const int inserted = leading(side) ? at.position : at.position + 1;
        line.insert(inserted, line[at.position]);
        PanelArrangement out(cols_, outer_, inner);
        return Docked{out, out.indexOf(at.line, inserted)};
    }
    // Here the new panel gets a whole line next to the target's line, which gives up half of its
    // share.
    Weights outer = outer_;
    outer[at.line] /= 2;
    const int inserted = leading(side) ? at.line : at.line + 1;
    outer.insert(inserted, outer[at.line]);
    QList<Weights> inner = inner_;
    inner.insert(inserted, Weights{1.0});
    PanelArrangement out(cols_, outer, inner);
    return Docked{out, out.indexOf(inserted, 0)};
}

std::optional<PanelArrangement> PanelArrangement::remove(int index) const {
    if (count() <= 1) return std::nullopt;
    const Place at = locate(index);
    Weights outer = outer_;
    QList<Weights> inner = inner_;
    // A line must not stay behind empty, since the constructor would put a panel back into it.
    if (inner[at.line].size() == 1) {
        outer.removeAt(at.line);
        inner.removeAt(at.line);
    } else {
        inner[at.line].removeAt(at.position);
    }
    // The constructor spreads the freed share in proportion: {0.5, 0.3, 0.2} without its first
    // becomes {0.6, 0.4}.
    return PanelArrangement(cols_, outer, inner);
}

// Without a line, the lines become equal but the shares inside them stay; with one, only that
// line's panels are evened out. A line out of range changes nothing.
PanelArrangement PanelArrangement::equalized(std::optional<int> line) const {
    if (!line) return PanelArrangement(cols_, Weights(outer_.size(), 1.0), inner_);
    QList<Weights> inner = inner_;
    if (*line >= 0 && *line < inner.size()) inner[*line] = Weights(inner[*line].size(), 1.0);
    return PanelArrangement(cols_, outer_, inner);
}

PanelArrangement PanelArrangement::resizeInner(int line, int index, QSizeF size, double delta) const {
    // `line` is used as a subscript below, so it is checked here; shift() checks `index`.
    if (line < 0 || line >= inner_.size()) return *this;
    const double extent = cols_ ? size.height() : size.width();
    const double usable = extent - double(inner_[line].size() - 1) * kGap;
    QList<Weights> inner = inner_;
    inner[line] = shift(inner[line], index, delta, usable, cols_ ? kMinHeight : kMinWidth);
    return PanelArrangement(cols_, outer_, inner);
}

PanelArrangement PanelArrangement::resizeOuter(int index, QSizeF size, double delta) const {
    const double extent = cols_ ? size.width() : size.height();
    const double usable = extent - double(inner_.size() - 1) * kGap;
    return PanelArrangement(cols_, shift(outer_, index, delta, usable, cols_ ? kMinWidth : kMinHeight), inner_);
}

int PanelArrangement::indexOf(int line, int position) const {
    int n = 0;
    for (int i = 0; i < line && i < inner_.size(); ++i) n += int(inner_[i].size());
    return n + position;
}

PanelArrangement::Place PanelArrangement::locate(int index) const {
    if (index >= 0) {
        int left = index;
        for (int i = 0; i < inner_.size(); ++i) {
            if (left < inner_[i].size()) return {i, left};
            left -= int(inner_[i].size());
        }
    }
    throw std::out_of_range(QStringLiteral("panel %1 is not in %2").arg(index).arg(toString()).toStdString());
}

bool PanelArrangement::operator==(const PanelArrangement &other) const {
    if (cols_ != other.cols_ || !sameWeights(outer_, other.outer_) || inner_.size() != other.inner_.size()) return false;
    for (qsizetype i = 0; i < inner_.size(); ++i)
        if (!sameWeights(inner_[i], other.inner_[i])) return false;
    return true;
}

size_t qHash(const PanelArrangement &a, size_t seed) noexcept {
    // Equality tolerates small weight differences, so the weights stay out of the hash; otherwise
    // equal arrangements could hash differently. Those that differ only in weights collide.
    return qHashMulti(seed, a.cols(), a.shape());
}

} // namespace zelto
