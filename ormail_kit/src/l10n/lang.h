#pragma once
// The kit's language-code rules: the seven languages, a code reduced to one
// of them, the device's language and the code the back office accepts.

#include <QString>
#include <QStringList>

#include <optional>

namespace ormail_kit {

class QLang {
public:
    // ja, pt, en, fil, zh, vi, es: the order wherever they are listed.
    static const QStringList &codes();
    // One of the seven, or none ("JA-jp" → ja, "tl" → fil, "de-DE" → none).
    static std::optional<QString> normalize(const std::optional<QString> &code);
    // The device's main language as one of the seven (en for any other).
    static QString device();
    // Only ja, pt and en stay; every other code gives en.
    static QString saasCode(const QString &code);
    // The language part of a locale name with withdrawn codes replaced ("in_ID" → id).
    static QString languageOf(const QString &locale);
};

} // namespace ormail_kit
