/*
 * Turns the service's brand JSON into texts and colours, and back. Missing texts get defaults, and
 * colours that are missing or unreadable fall back to a default accent or to shades mixed from the
 * accent. The same mixing rebuilds the shades when another accent is chosen, so both routes share
 * the two mix constants.
 */
#include "ormail_kit/src/core/brand.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ormail_kit {

namespace {

// Takes channels from 0 to 1 and returns 0 to 255: from 0 towards 1 with t = 0.88 is 224.4,
// rounded to 224.
int channelTowards(double a, double b, double t) {
    const double v = std::round(255.0 * a + 255.0 * (b - a) * t);
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// A text member: none when missing or null; throws when it is something else.
std::optional<QString> brandText(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("brand field is not text: ") + key);
    return QString::fromStdString(it->get<std::string>());
}

// Each channel is padded to two digits, so 5 is written "05"; alpha is not written.
QString hexOf(const QColor &c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kBlack = QColor::fromRgba(0xFF000000);
constexpr double kWeakMix = 0.88;
constexpr double kInkMix = 0.10;

} // namespace

// A t of 0 gives `a` and 1 gives `b`; the result is opaque whatever alpha the inputs had.
QColor _mix(const QColor &a, const QColor &b, double t) {
    return QColor(channelTowards(a.redF(), b.redF(), t), channelTowards(a.greenF(), b.greenF(), t),
                  channelTowards(a.blueF(), b.blueF(), t));
}

QColor _hex(const std::optional<QString> &text, const QColor &fallback) {
    QString s = text.value_or(QString());
    s.remove(QLatin1Char('#'));
    s = s.trimmed();
    if (s.isEmpty()) return fallback;
    // Short form doubles each digit: "0af" becomes "00aaff".
    if (s.size() == 3) s = QString(2, s[0]) + QString(2, s[1]) + QString(2, s[2]);
    bool ok = false;
    const uint value = s.toUInt(&ok, 16);
    // The length is checked as well, since "12345" is a valid number but no colour.
    if (!ok || s.size() != 6) return fallback;
    // The parsed value has no alpha bits, so full opacity is added here.
    return QColor::fromRgba(0xFF000000u | value);
}

Brand Brand::fromJson(const Json &map) {
    if (!map.is_object()) throw std::invalid_argument("brand is not a map");
    Brand b;
    // The accent must be set before the shades below, whose fallbacks are mixed from it.
    b.accent = _hex(brandText(map, "accent"), kDefaultAccent);
    b.appName = brandText(map, "appName").value_or(QStringLiteral("OrMail"));
    b.name = brandText(map, "name").value_or(QStringLiteral("Or"));
    b.nameAccent = brandText(map, "nameAccent").value_or(QStringLiteral("Mail"));
    b.company = brandText(map, "company").value_or(QStringLiteral("ORVANE"));
    b.tagline = brandText(map, "tagline").value_or(QString());
    b.logo = brandText(map, "logo").value_or(QStringLiteral("/revave-mail-mark.png"));
    const QString weak = brandText(map, "accentWeak").value_or(QString());
    const QString ink = brandText(map, "accentInk").value_or(QString());
    const QString second = brandText(map, "accent2").value_or(QString());
    const QColor weakMix = _mix(b.accent, kWhite, kWeakMix);
    const QColor inkMix = _mix(b.accent, kBlack, kInkMix);
    // An empty or unreadable shade ends at the same mix. For a black accent that is 224 in each
    // channel, "#e0e0e0", while the ink shade stays black.
    b.accentWeak = weak.isEmpty() ? weakMix : _hex(weak, weakMix);
    b.accentInk = ink.isEmpty() ? inkMix : _hex(ink, inkMix);
    b.accent2 = second.isEmpty() ? b.accent : _hex(second, b.accent);
    return b;
}

// Writes the shades as resolved, so reading this back takes them as given colours instead of
// mixing them anew.
Json Brand::toJson() const {
    return Json{{"appName", appName.toStdString()},   {"name", name.toStdString()},
                {"nameAccent", nameAccent.toStdString()}, {"company", company.toStdString()},
                {"tagline", tagline.toStdString()},   {"logo", logo.toStdString()},
                {"accent", hexOf(accent).toStdString()}, {"accentWeak", hexOf(accentWeak).toStdString()},
                {"accentInk", hexOf(accentInk).toStdString()}, {"accent2", hexOf(accent2).toStdString()}};
}

// Texts and logo are kept, but all four colours are replaced, including shades the service had
// supplied.
Brand Brand::withAccent(const QColor &c) const {
    Brand b = *this;
    // Rebuilding from the RGB value drops any transparency of the chosen colour.
    b.accent = QColor::fromRgb(c.rgba());
    b.accentWeak = _mix(c, kWhite, kWeakMix);
    b.accentInk = _mix(c, kBlack, kInkMix);
    b.accent2 = b.accent;
    return b;
}

} // namespace ormail_kit
