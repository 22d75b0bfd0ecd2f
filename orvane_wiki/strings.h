#pragma once
// The texts of the help wiki in its seven languages; Japanese is the fallback
// for a language, and a key no table has is shown as itself.

#include <QMap>
#include <QString>
#include <QStringList>

namespace orvane_wiki {

// The languages with a text table, in their order: ja, pt, en, tl, zh, vi, es.
QStringList wikiUiLanguages();

class WikiStrings {
public:
    // The table of the normalised code, Japanese when there is none.
    explicit WikiStrings(const QString &code);

    const QString &lang() const { return lang_; }
    // The key's text (the Japanese one when this table lacks it, else the key),
    // with every "{name}" replaced by its value.
    QString t(const QString &key, const QMap<QString, QString> &values = {}) const;
    // The name of a tab ("tab_" + tab).
    QString tab(const QString &tab) const { return t(QStringLiteral("tab_") + tab); }

private:
    QString lang_;
};

} // namespace orvane_wiki
