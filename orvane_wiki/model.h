#pragma once
// The records of the help wiki: what every client call returns, the guide's
// index with its facets and release notes, topic cards, topics and their
// blocks. All are read tolerantly from decoded JSON: a missing or mistyped
// member yields an empty text, an empty list or nothing, never a failure.

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace orvane_wiki {

using Json = nlohmann::ordered_json;

// Lower case, "_" read as "-", the part before the first "-", trimmed;
// "jp" becomes "ja" and "fil" becomes "tl". Nothing is the empty text.
QString normalizeLang(const std::optional<QString> &code);

// A client result and whether it came from the cache (or the local search)
// because the server did not answer with success.
template <typename T>
struct WikiLoad {
    T data;
    bool stale = false;
};

struct WikiFacet {
    QString id;
    std::optional<QString> label;
};

struct WikiNewsItem {
    QString type;  // "new", "improved", "fixed"; others are shown as improved
    QString text;
    std::optional<QString> image;
};

struct WikiNewsRelease {
    QString version;
    QString date;
    QList<WikiNewsItem> items;
};

struct WikiTopicCard {
    QString slug;
    QString title;
    QString summary;
    QString tab;     // "screens" when the answer gives none
    QString screen;  // only the local search reads it
    QString topic;   // the host screen the topic belongs to
    QStringList roles;      // empty: every role
    QStringList platforms;  // empty: every platform
    std::optional<QString> thumb;    // only https addresses
    std::optional<QString> snippet;  // a search excerpt
    QString updatedAt;

    static WikiTopicCard fromJson(const Json &j);
    // The filter test of the tab lists and the local search; an empty text is
    // no filter, and so is an absent tab.
    bool matches(const QString &platform, const QString &role, const std::optional<QString> &tab,
                 const QString &topic) const;
};

struct WikiBlock {
    QString kind;  // "h", "li", "note", "img"; anything else is a paragraph
    QString text;
    int level = 2;
    std::optional<qint64> number;
    std::optional<QString> src;

    static WikiBlock fromJson(const Json &j);
};

struct WikiTopic {
    WikiTopicCard card;
    QList<WikiBlock> blocks;

    static WikiTopic fromJson(const Json &j);
    // The address of every image block that has one, in block order.
    QStringList images() const;
};

struct WikiIndex {
    bool langFallback = false;  // the guide is shown in Japanese for want of the user's language
    QList<WikiTopicCard> topics;
    QList<WikiNewsRelease> news;
    QList<WikiFacet> screens;
    QStringList roles;
    QStringList platforms;

    static WikiIndex fromJson(const Json &j);
    // Releases for "news", else the topics of that tab; filters play no part.
    int countFor(const QString &tab) const;
    bool isEmpty() const { return topics.isEmpty() && news.isEmpty(); }
};

// The tabs of the guide, in their order.
inline const QStringList &wikiTabs() {
    static const QStringList tabs = {QStringLiteral("start"), QStringLiteral("screens"), QStringLiteral("faq"),
                                     QStringLiteral("problems"), QStringLiteral("news")};
    return tabs;
}

} // namespace orvane_wiki
