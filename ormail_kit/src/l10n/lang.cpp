/*
 * Reduces locale names and loose language codes to the seven languages the kit has texts for. L's
 * constructor runs languageOf() first and normalize() on its result, and falls back to English
 * when that is not in codes().
 */
#include "ormail_kit/src/l10n/lang.h"

#include "orvane_lang_picker/languages.h"

#include <QLocale>
#include <QRegularExpression>

namespace ormail_kit {

const QStringList &QLang::codes() {
    // The order is part of the data: L::t() uses a code's position here as its column in the text
    // tables, where English is column 2.
    static const QStringList all{QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("fil"),
                                 QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};
    return all;
}

QString QLang::languageOf(const QString &locale) {
    QString lang = locale.trimmed().toLower();
    const qsizetype cut = lang.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) lang.truncate(cut);
    // Withdrawn ISO 639 codes are mapped to their present ones, so "in_ID" gives "id".
    if (lang == QLatin1String("in")) return QStringLiteral("id");
    if (lang == QLatin1String("iw")) return QStringLiteral("he");
    if (lang == QLatin1String("ji")) return QStringLiteral("yi");
    if (lang == QLatin1String("jw")) return QStringLiteral("jv");
    if (lang == QLatin1String("mo")) return QStringLiteral("ro");
    return lang;
}

std::optional<QString> QLang::normalize(const std::optional<QString> &code) {
    if (!code || code->isEmpty()) return std::nullopt;
    const QString c = code->toLower();
    // The prefix tests accept a region or script, so "fil-PH" gives "fil"; "tl" and "jp" must
    // match whole.
    if (c == QLatin1String("tl") || c.startsWith(QLatin1String("fil"))) return QStringLiteral("fil");
    if (c == QLatin1String("jp") || c.startsWith(QLatin1String("ja"))) return QStringLiteral("ja");
    if (c.startsWith(QLatin1String("pt"))) return QStringLiteral("pt");
    if (c.startsWith(QLatin1String("zh"))) return QStringLiteral("zh");
    QString head = c;
    const qsizetype cut = head.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) head.truncate(cut);
    if (codes().contains(head)) return head;
    return std::nullopt;
}

QString QLang::device() {
    return orvane_lang_picker::orvaneDeviceLanguage(languageOf(QLocale::system().name()));
}

QString QLang::saasCode(const QString &code) {
    // The match is exact: "pt-BR" would give "en", so pass a normalized code.
    if (code == QLatin1String("ja") || code == QLatin1String("pt") || code == QLatin1String("en")) return code;
    return QStringLiteral("en");
}

} // namespace ormail_kit
