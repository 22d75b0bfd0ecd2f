#pragma once
// Single-line text layouts for the office's labels and tags, cached by text,
// size, colour, weight and width, and the office's tolerant colour reader.
// The cache empties itself whole when it grows past its cap.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <memory>
#include <optional>

namespace orvane_sales_design_tv {

struct AiLabelStyle {
    AiLabelStyle(double size = 13, std::optional<quint32> colour = std::nullopt, std::optional<int> weight = 700)
        : size(size), colour(colour), weight(weight) {}
    double size;
    std::optional<quint32> colour;  // ARGB; none: white
    std::optional<int> weight;      // none: regular
};

// One laid-out line: drawn with QPainter::drawStaticText in its font and colour.
struct AiLabel {
    QStaticText text;
    QFont font;
    QColor colour;
    QSizeF size;  // width and height of the line as laid out
};

// The office's label font: Inter with the Japanese fallbacks, at `size`
// logical pixels and `weight` (100 to 900).
QFont aiLabelFont(double size, int weight);

class AiLabelCache {
public:
    static constexpr int kCap = 400;

    // The layout of `text` in `style`, cut to `maxWidth` with "…".
    std::shared_ptr<const AiLabel> get(const QString &text, const AiLabelStyle &style, double maxWidth);
    // Releases every layout.
    void dispose() { map_.clear(); }
    int size() const { return int(map_.size()); }

private:
    QHash<QString, std::shared_ptr<const AiLabel>> map_;
};

// The opaque colour of a six-digit hexadecimal text (its first "#" dropped);
// slate grey 0xFF94A3B8 for anything else.
quint32 aiHex(const QString &text);

} // namespace orvane_sales_design_tv
