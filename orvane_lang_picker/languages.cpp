/*
 * Turns language codes into display entries and matches the device's language to a supported one.
 * The two jobs use separate rules: orvaneLanguage goes through the alias map and a fixed table,
 * while orvaneDeviceLanguage reduces both sides to a normal form and compares those. Entries keep
 * the caller's own spelling of the code, so callers can compare it directly with the codes they
 * passed in.
 */
#include "orvane_lang_picker/languages.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace orvane_lang_picker {

namespace {

struct Row {
    const char *key;
    const char *nativeName;
    const char *shortLabel;
    const char *flag;
};

// The key is what the aliases must lead to, and the flag is a code that paintFlag knows; the two
// may differ, as with pt and br. Names are UTF-8 and have to be read with fromUtf8.
const Row kTable[] = {
    {"jp", "日本語", "JP", "jp"},       {"pt", "Português", "PT", "br"}, {"en", "English", "EN", "us"},
    {"tl", "Tagalog", "TL", "ph"},      {"zh", "简体中文", "中文", "cn"}, {"vi", "Tiếng Việt", "VI", "vn"},
    {"es", "Español", "ES", "es"},      {"my", "မြန်မာ", "MY", "mm"},    {"bn", "বাংলা", "BN", "bd"},
};

// Built on the first call and then shared. Keys must be in lower case, because the lookup lowers
// the code first.
const QHash<QString, QString> &aliases() {
    static const QHash<QString, QString> map{
        {QStringLiteral("ja"), QStringLiteral("jp")},      {QStringLiteral("jpn"), QStringLiteral("jp")},
        {QStringLiteral("pt-br"), QStringLiteral("pt")},   {QStringLiteral("pt_br"), QStringLiteral("pt")},
        {QStringLiteral("br"), QStringLiteral("pt")},      {QStringLiteral("en-us"), QStringLiteral("en")},
        {QStringLiteral("en_us"), QStringLiteral("en")},   {QStringLiteral("fil"), QStringLiteral("tl")},
        {QStringLiteral("ph"), QStringLiteral("tl")},      {QStringLiteral("zh-hans"), QStringLiteral("zh")},
        {QStringLiteral("zh_cn"), QStringLiteral("zh")},   {QStringLiteral("zh-cn"), QStringLiteral("zh")},
        {QStringLiteral("vn"), QStringLiteral("vi")},
    };
    return map;
}

const Row *rowOf(const QString &key) {
    for (const Row &row : kTable)
        if (key == QLatin1String(row.key)) return &row;
    return nullptr;
}

} // namespace

OrvaneLanguage orvaneLanguage(const QString &code) {
    const QString plain = code.trimmed().toLower();
    // A code without an alias stands for itself, so one lookup serves both kinds.
    const Row *row = rowOf(aliases().value(plain, plain));
    if (!row) {
        const qsizetype cut = [&] {
            for (qsizetype i = 0; i < plain.size(); ++i)
                if (plain.at(i) == u'-' || plain.at(i) == u'_') return i;
            return qsizetype(-1);
        }();
        // Tried when the whole code is unknown: "en-GB" becomes "en-gb", is cut at index 2 and
        // finds the row of "en".
        if (cut >= 0) row = rowOf(plain.left(cut));
    }
    if (!row) return {code, code.toUpper(), code.toUpper(), QString()};
    return {code, QString::fromUtf8(row->nativeName), QString::fromUtf8(row->shortLabel), QString::fromLatin1(row->flag)};
}

QList<OrvaneLanguage> orvaneLanguages(const QStringList &codes) {
    QList<OrvaneLanguage> out;
    out.reserve(codes.size());
    for (const QString &code : codes) out << orvaneLanguage(code);
    return out;
}

} // namespace orvane_lang_picker

namespace orvane_lang_picker {

namespace {

// Both the wanted and the supported codes pass through here, so the forms need only agree with
// each other. "ja_JP" becomes "ja" and then "jp", the same as the supported "ja".
QString deviceNormalForm(const QString &code) {
    QString c = code.toLower();
    const qsizetype cut = c.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) c.truncate(cut);
    if (c == QLatin1String("ja") || c == QLatin1String("jp") || c == QLatin1String("jpn")) return QStringLiteral("jp");
    if (c == QLatin1String("fil") || c == QLatin1String("tl") || c == QLatin1String("ph")) return QStringLiteral("tl");
    if (c == QLatin1String("br")) return QStringLiteral("pt");
    return c;
}

} // namespace

QString orvaneDeviceLanguage(const QString &code) {
    const QString wanted = deviceNormalForm(code);
    // Returns the spelling of this list, not the normal form: "jpn" gives "ja", "tl-PH" gives
    // "fil", and "de" matches nothing and gives "en".
    for (const char *supported : {"ja", "pt", "en", "fil", "zh", "vi", "es"})
        if (deviceNormalForm(QString::fromLatin1(supported)) == wanted) return QString::fromLatin1(supported);
    return QStringLiteral("en");
}

// QLocale names the system locale as language and territory, such as pt_BR, which is cut to "pt".
QString orvaneDeviceLanguage() { return orvaneDeviceLanguage(QLocale::system().name()); }

} // namespace orvane_lang_picker
