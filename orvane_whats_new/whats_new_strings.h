#pragma once
// The kit's own texts in its seven languages ("ja", "pt", "en", "tl", "zh",
// "vi", "es"); a language without a table, and a key missing from a table,
// read Japanese.

#include "orvane_whats_new/whats_new_data.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orvane_whats_new {

class WhatsNewStrings {
public:
    // The normalised code when the kit has its table, else "ja".
    explicit WhatsNewStrings(const QString &code);

    QString lang;

    // The text of `key` with each {name} replaced by its value; a key no
    // table holds reads as itself.
    QString t(const QString &key, const QList<QPair<QString, QString>> &values = {}) const;
    // The label of the month band of a release date ("2026-03-…"): the
    // "older" text when the date does not start with a year and a month.
    QString month(const std::optional<QString> &date) const;
    // The word of an item's type.
    QString type(WhatsNewType type) const;

    static const QStringList &languages();
};

} // namespace orvane_whats_new
