#pragma once
// The release notes document ("orvane-whats-new/1"): releases newest first,
// each with its items ordered by type; texts in several languages.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include "orvane_wiki/model.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace orvane_whats_new {

using Json = nlohmann::ordered_json;

// The language codes of the kits are normalised alike.
using orvane_wiki::normalizeLang;

// Compares the dotted numbers before any "+"; only the digits of each part
// count, a missing part is 0. Below, at or above zero.
int compareVersions(const QString &a, const QString &b);

enum class WhatsNewType { Added = 0, Improved = 1, Fixed = 2 };

struct WhatsNewText {
    QList<QPair<QString, QString>> values;  // language code -> text, in the document's order

    // A string is the Japanese text; a map gives one text per language.
    static WhatsNewText fromJson(const Json &j);
    bool isEmpty() const { return values.isEmpty(); }
    // The text of the language, else the Japanese one, else the first, else empty.
    QString resolve(const QString &lang) const;
    Json toJson() const;
};

struct WhatsNewItem {
    WhatsNewType type = WhatsNewType::Improved;
    WhatsNewText text;
    std::optional<WhatsNewText> title;
    QString image;  // empty: none

    // None for an item whose text has no language.
    static std::optional<WhatsNewItem> fromJson(const Json &j);
    // "type" ("new", "improved", "fixed"), "title" when there is one, "text", "image" when there is one.
    Json toJson() const;
};

struct WhatsNewRelease {
    QString version;  // never empty
    QString date;     // empty: none
    QList<WhatsNewItem> items;

    // None for a release without a version.
    static std::optional<WhatsNewRelease> fromJson(const Json &j);
    Json toJson() const;
};

struct WhatsNewData {
    QString app;
    QList<WhatsNewRelease> releases;  // newest first

    static WhatsNewData fromJson(const Json &j);
    // Any decoding error gives the empty document.
    static WhatsNewData parse(const QByteArray &text);
    // `other` over this: each of its releases with items replaces the one of
    // the same version text; a release of `other` without items changes nothing.
    WhatsNewData mergedWith(const WhatsNewData &other) const;
    Json toJson() const;
};

// The set of language codes of the items' texts (not their titles).
QSet<QString> languagesOf(const QList<WhatsNewRelease> &releases);

} // namespace orvane_whats_new
