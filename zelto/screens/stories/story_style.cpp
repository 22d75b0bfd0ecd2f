/*
 * Turns story data into what the screens show: localized texts for the posting time, the audience
 * and the time left, a font for each font key and a gradient for each background key. The
 * functions keep no state between calls and can be used in any order. Both time texts measure
 * against localNow(), and both background functions read kPalette, so the keys on offer and the
 * keys that resolve stay the same. An unknown key or audience gets a default instead of an error.
 */
#include "zelto/screens/stories/story_style.h"

#include "zelto/core/format.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelto {

namespace {

struct Palette {
    const char *key;
    QRgb first, second;
};
// The order here is the order storyBackgrounds() returns, and the colours are 0xAARRGGBB. The
// array's size has to follow the number of rows: with fewer rows than it says, the rest would have
// null keys.
constexpr std::array<Palette, 10> kPalette{{{"sunset", 0xFFF97316, 0xFFDB2777},
                                             {"ocean", 0xFF0EA5E9, 0xFF4F46E5},
                                             {"forest", 0xFF10B981, 0xFF0F766E},
                                             {"night", 0xFF1E293B, 0xFF4338CA},
                                             {"sakura", 0xFFF9A8D4, 0xFFF472B6},
                                             {"sun", 0xFFFACC15, 0xFFF97316},
                                             {"brand", 0xFF2563EB, 0xFF1E40AF},
                                             {"slate", 0xFF475569, 0xFF0F172A},
                                             {"grape", 0xFF7C3AED, 0xFFC026D3},
                                             {"mint", 0xFF2DD4BF, 0xFF0EA5E9}}};

// Takes the time from the framework's clock and in local time, so that dates compared with it lie
// in the same zone.
QDateTime localNow() { return framework::Clock::I().wallNow().toLocalTime(); }

} // namespace

QString storyTimeLabel(const std::optional<QDateTime> &at) {
    if (!at || !at->isValid()) return {};
    const QDateTime t = at->toLocalTime();
    const QString locale = AppLang::intlLocale();
    QString hm = formatSkeleton(t, locale, QStringLiteral("Hm"));
    // Used when the formatter has no result for the locale.
    if (hm.isEmpty()) hm = _pad(t.time().hour()) + u':' + _pad(t.time().minute());
    // Counts calendar dates, not spans of 24 hours: a story from 23:59 is "yesterday" two minutes
    // later. A time on a future date gives a negative count and reads as today.
    const qint64 days = t.date().daysTo(localNow().date());
    if (days < 1) return zelto::tr(QStringLiteral("Hoje às ") + hm, QStringLiteral("今日 ") + hm, QStringLiteral("Today at ") + hm);
    if (days == 1)
        return zelto::tr(QStringLiteral("Ontem às ") + hm, QStringLiteral("昨日 ") + hm, QStringLiteral("Yesterday at ") + hm);
    QString md = formatSkeleton(t, locale, QStringLiteral("MMMd"));
    // The fallback is day/month in every language: January 12 becomes "12/1".
    if (md.isEmpty()) md = QStringLiteral("%1/%2").arg(t.date().day()).arg(t.date().month());
    return zelto::tr(md + QStringLiteral(" às ") + hm, md + u' ' + hm, md + QStringLiteral(" at ") + hm);
}

QString storyAudienceLabel(const QString &audience, qint64 count) {
    const QString n = QString::number(count);
    if (audience == u"except")
        return zelto::tr(QStringLiteral("Meus contatos, exceto ") + n, QStringLiteral("連絡先（") + n + QStringLiteral("人を除く）"),
                         QStringLiteral("My contacts except ") + n);
    if (audience == u"only") {
        if (count == 1)
            return zelto::tr(QStringLiteral("Somente ") + n + QStringLiteral(" pessoa"), n + QStringLiteral("人のみ"),
                             QStringLiteral("Only ") + n + QStringLiteral(" person"));
        return zelto::tr(QStringLiteral("Somente ") + n + QStringLiteral(" pessoas"), n + QStringLiteral("人のみ"),
                         QStringLiteral("Only ") + n + QStringLiteral(" people"));
    }
    // Any other audience lands here, and the count is ignored.
    return zelto::tr("Meus contatos", "連絡先", "My contacts");
}

QString whenUntil(const QDateTime &t) {
    // Whole hours are cut off, not rounded: 90 minutes left gives 90 / 60 = 1, "in 1 h", and 59
    // min 59 s stays "in 59 min".
    const qint64 minutes = localNow().msecsTo(t) / 60000;  // toward zero
    if (minutes >= 60) {
        const QString h = QString::number(minutes / 60);
        return zelto::tr(QStringLiteral("em ") + h + QStringLiteral(" h"), h + QStringLiteral("時間後"), QStringLiteral("in ") + h + QStringLiteral(" h"));
    }
    // The lower bound covers both the last minute, where 30 s divides to 0, and a time already
    // passed, where the value is zero or negative.
    const QString m = QString::number(std::clamp<qint64>(minutes, 1, 59));
    return zelto::tr(QStringLiteral("em ") + m + QStringLiteral(" min"), m + QStringLiteral("分後"), QStringLiteral("in ") + m + QStringLiteral(" min"));
}

// Starts from the default look, white, weight 700 and the size as asked, and lets each known key
// change parts of it. "sans" has no branch, so it keeps the application's default family, as an
// unknown key does.
StoryTextStyle storyTextStyle(const QString &key, double size, std::optional<QColor> color) {
    StoryTextStyle style;
    style.color = color.value_or(QColor(Qt::white));
    QFont &f = style.font;
    QStringList families;
    int weight = 700;
    double px = size;
    if (key == u"serif") {
        families = {"serif", "Georgia", "Times New Roman", "Noto Serif", "Noto Serif CJK JP", "Yu Mincho", "Hiragino Mincho ProN", "serif"};
        weight = 600;
    } else if (key == u"mono") {
        families = {"monospace", "Consolas", "Menlo", "Courier New", "Noto Sans Mono", "DejaVu Sans Mono", "monospace"};
        px = size * 0.92;
        weight = 600;
    } else if (key == u"script") {
        families = {"Segoe Script", "Snell Roundhand", "Brush Script MT", "Noto Serif", "cursive"};
        px = size * 1.05;
        weight = 300;
        f.setItalic(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    } else if (key == u"bold") {
        px = size * 1.08;
        weight = 900;
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        style.lineHeight = 1.15;
    }
    if (!families.isEmpty()) f.setFamilies(families);
    f.setWeight(QFont::Weight(weight));
    // QFont takes whole pixels and refuses values below 1, hence the rounding and the floor.
    // fontSize keeps the exact figure: "script" at 22 sets the font to 23 pixels and fontSize to
    // 23.1.
    f.setPixelSize(std::max(1, int(std::round(px))));
    style.fontSize = px;
    return style;
}

// The end points are in the coordinates of `rect`, so pass the same rectangle that is then filled.
QLinearGradient StoryGradient::over(const QRectF &rect) const {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, first);
    g.setColorAt(1, second);
    return g;
}

const QStringList &storyBackgrounds() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList keys = [] {
        QStringList out;
        for (const Palette &p : kPalette) out << QString::fromLatin1(p.key);
        return out;
    }();
    return keys;
}

StoryGradient storyGradient(const QString &bg) {
    for (const Palette &p : kPalette)
        if (bg == QLatin1String(p.key)) return {QColor::fromRgba(p.first), QColor::fromRgba(p.second)};
    // The same two colours as the "brand" row of kPalette; change them together.
    return {QColor::fromRgba(0xFF2563EB), QColor::fromRgba(0xFF1E40AF)};
}

QString storyFontLabel(const QString &font) {
    if (font == u"serif") return zelto::tr("Clássica", "クラシック", "Classic");
    if (font == u"mono") return zelto::tr("Máquina", "タイプ", "Typewriter");
    if (font == u"script") return zelto::tr("Leve", "ライト", "Light");
    if (font == u"bold") return zelto::tr("Forte", "太字", "Bold");
    // Covers "sans" and any unknown key, matching the default look in storyTextStyle().
    return zelto::tr("Padrão", "標準", "Standard");
}

} // namespace zelto
