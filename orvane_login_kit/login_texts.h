#pragma once
// The texts of the social sign-in area in Portuguese, Japanese, Filipino and
// English (also the fallback for every other language).

#include "orvane_login_kit/providers.h"

#include <QString>

class QWidget;

namespace orvane_login_kit {

class OrvaneLoginTexts {
public:
    // The texts for the language of `context`'s locale; English without a context.
    static const OrvaneLoginTexts &of(const QWidget *context);
    // "pt" Portuguese, "ja" or "jp" Japanese, "fil" or "tl" Filipino (any
    // case), anything else English.
    static const OrvaneLoginTexts &forLanguage(const QString &code);

    // The text of key `key`, empty when the table has none.
    QString text(const char *key) const;
    // The text of "err_" + code, or of "err_failed" when there is none.
    QString error(const QString &code) const;

    QString orText() const { return text("or"); }
    QString soon() const { return text("soon"); }
    QString soonTitle() const { return text("soon_title"); }
    QString forgot() const { return text("forgot"); }
    QString label(OrvaneLoginProvider provider) const;
    QString title(OrvaneLoginProvider provider) const;

    // The table's language: "pt", "ja", "fil" or "en".
    const char *language() const { return language_; }

    struct Entry {
        const char *key;
        const char *text;  // UTF-8
    };

private:
    OrvaneLoginTexts(const char *language, const Entry *entries, int count)
        : language_(language), entries_(entries), count_(count) {}

    const char *language_;
    const Entry *entries_;
    int count_;
};

} // namespace orvane_login_kit
