/*
 * Prepares text labels for painting and keeps them, so that font setup, eliding and layout are
 * done once per combination of text, style and width. `get` looks up a key built from those inputs
 * and, on a miss, builds the label with `aiLabelFont` and stores it. `aiHex` separately turns a
 * hex colour string into an opaque ARGB value.
 */
#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

QFont aiLabelFont(double size, int weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return font;
}

std::shared_ptr<const AiLabel> AiLabelCache::get(const QString &text, const AiLabelStyle &style, double maxWidth) {
    // "Ok" at size 12 with no colour or weight and width 80 gives "Ok|12|null|null|80". Numbers
    // keep six significant digits, so widths 123.4561 and 123.4562 share one entry.
    const QString key = text + QLatin1Char('|') + QString::number(style.size) + QLatin1Char('|') +
                        (style.colour ? QString::number(*style.colour) : QStringLiteral("null")) + QLatin1Char('|') +
                        (style.weight ? QString::number(*style.weight) : QStringLiteral("null")) + QLatin1Char('|') +
                        QString::number(maxWidth);
    if (const auto it = map_.constFind(key); it != map_.constEnd())
        return *it;
    // The whole map is emptied at once, but labels that callers still hold stay alive through
    // their shared pointers. Checking before the insert lets the map reach `kCap` + 1 entries.
    if (map_.size() > kCap)
        map_.clear();
    auto label = std::make_shared<AiLabel>();
    label->font = aiLabelFont(style.size, style.weight.value_or(400));
    label->colour = style.colour ? QColor::fromRgba(*style.colour) : QColor(Qt::white);
    const QFontMetricsF metrics(label->font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
    label->text.setText(shown);
    label->text.setTextFormat(Qt::PlainText);
    label->text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out ahead of painting; drawing with a different font would force the layout to
    // be redone.
    label->text.prepare(QTransform(), label->font);
    label->size = QSizeF(metrics.horizontalAdvance(shown), metrics.height());
    map_.insert(key, label);
    return label;
}

quint32 aiHex(const QString &text) {
    QString rest = text;
    const int hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    bool ok = false;
    const uint value = rest.toUInt(&ok, 16);
    // The length check rejects short forms such as "#FFF", which parse as hex but get the fallback
    // colour; "#1E90FF" gives 0xFF1E90FF.
    if (rest.size() != 6 || !ok)
        return 0xFF94A3B8;
    return 0xFF000000u | value;
}

} // namespace orvane_sales_design_tv
