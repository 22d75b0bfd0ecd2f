#pragma once
// The languages the system can show or translate into: one fixed table of
// native names, short labels and flag codes, and the lookup that turns any
// language code a caller passes into an entry of it.

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane_lang_picker {

struct OrvaneLanguage {
    QString code;        // exactly as the caller passed it
    QString nativeName;  // the language's name in that language
    QString shortLabel;  // two or so characters
    QString flagCode;    // the flag drawn for it (lower case); empty for none
    bool operator==(const OrvaneLanguage &) const = default;
};

// The entry for `code`: through the aliases ("ja" is Japanese, "fil"
// Filipino, "pt-br" Portuguese), then by the part before "-" or "_"; a code
// the table does not know gives its upper-cased self as name and label and
// no flag.
OrvaneLanguage orvaneLanguage(const QString &code);
// One entry per code, in the order given.
QList<OrvaneLanguage> orvaneLanguages(const QStringList &codes);
// The device's language as one of ja, pt, en, fil, zh, vi, es: codes are
// compared by their part before "-" or "_" (lower case, with jp and jpn as
// ja, tl and ph as fil, br as pt); "en" for any other.
QString orvaneDeviceLanguage(const QString &code);
// The same for the system locale's language.
QString orvaneDeviceLanguage();

} // namespace orvane_lang_picker
