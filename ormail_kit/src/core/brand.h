#pragma once
// The names, logo and colours of the mail product as the mail service
// describes them, with the built-in default, and the colour helpers that
// derive the weak and ink tints from an accent.

#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

// Each of red, green and blue moved from `a` towards `b` by `t`; opaque.
QColor _mix(const QColor &a, const QColor &b, double t);
// "#abc", "aabbcc" or "#aabbcc" as an opaque colour; `fallback` for none,
// empty text or anything else.
QColor _hex(const std::optional<QString> &text, const QColor &fallback);

struct Brand {
    static inline const QColor kDefaultAccent = QColor::fromRgba(0xFF142A44);

    QString appName = QStringLiteral("OrMail");
    QString name = QStringLiteral("Or");
    QString nameAccent = QStringLiteral("Mail");
    QString company = QStringLiteral("ORVANE");
    QString tagline = QStringLiteral("Seu e-mail Orvane, simples e seguro.");
    QString logo = QStringLiteral("/revave-mail-mark.png");
    QColor accent = kDefaultAccent;
    QColor accentWeak = QColor::fromRgba(0xFFE9F1F8);
    QColor accentInk = QColor::fromRgba(0xFF0D2138);
    QColor accent2 = QColor::fromRgba(0xFFD8A33B);

    // The brand of a "brand" map; throws std::invalid_argument when a field
    // is there but not text.
    static Brand fromJson(const Json &map);
    // The ten fields; colours as "#rrggbb" in lower case.
    Json toJson() const;
    // The same texts, re-tinted with `c`.
    Brand withAccent(const QColor &c) const;

    bool operator==(const Brand &) const = default;
};

} // namespace ormail_kit
