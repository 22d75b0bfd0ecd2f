#pragma once
// The small shared pieces that label and style stories: when a story was
// posted, who may see it, when it disappears, the text styles and the
// background gradients of text stories, and the names of the story fonts.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

// "Today at 09:30", "Yesterday at 23:59", "Jan 12 at 08:00" in the current
// language; empty for none.
QString storyTimeLabel(const std::optional<QDateTime> &t);
// "My contacts", "My contacts except 3", "Only 1 person", "Only 4 people".
QString storyAudienceLabel(const QString &audience, qint64 count);
// "in 3 h" or "in 12 min" until `t` (a time passed counts as 1 min).
QString whenUntil(const QDateTime &t);

struct StoryTextStyle {
    QFont font;            // family, fallbacks, pixel size, weight, italic, spacing
    double fontSize = 0;   // in pixels, as asked for the font key
    double lineHeight = 1.3;
    QColor color = Qt::white;
};
// The style of a text story's font key at `size` pixels.
StoryTextStyle storyTextStyle(const QString &font, double size, std::optional<QColor> color = std::nullopt);

struct StoryGradient {
    QColor first, second;
    // Top-left to bottom-right over `rect`.
    QLinearGradient over(const QRectF &rect) const;
};
// The background keys in the order the composer offers them.
const QStringList &storyBackgrounds();
// The gradient of a `bg` key; "brand" for any other key.
StoryGradient storyGradient(const QString &bg);
// The font button's name for a font key.
QString storyFontLabel(const QString &font);

} // namespace zelto
