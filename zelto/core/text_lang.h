#pragma once
// A guess at the language of a message text, from its letters and a few very
// common words, so that automatic translation skips texts already in the
// target language, code, links and texts too short to judge.

#include <QString>

namespace zelto {

struct TextLangInfo {
    // "ja", "pt", "en", "latin" (other Latin-script text), "mixed", or empty
    // when there are too few letters to judge.
    QString lang;
    bool operator==(const TextLangInfo &) const = default;
};

TextLangInfo detectTextLangInfo(const QString &text);
QString detectTextLang(const QString &text);

// The text with code, links, e-mail addresses, mentions, paths and file
// names each replaced by one blank.
QString stripNonProse(const QString &text);

// Whether translating the text into `target` ("jp" counts as "ja") is worth
// doing without being asked.
bool worthAutoTranslate(const QString &text, const QString &target);

} // namespace zelto
