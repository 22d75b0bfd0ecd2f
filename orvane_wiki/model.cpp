/*
 * Turns decoded JSON into the wiki's value records from the outside in: the index and topic
 * readers hand each nested object to the card, block and news readers. Members are looked up
 * through member(), which answers a shared null for whatever is absent, so the helpers above it
 * test types instead of catching exceptions. The records copy their text out, so the JSON may be
 * discarded afterwards. Filtering and counting then work on the finished records alone.
 */
#include "orvane_wiki/model.h"

namespace orvane_wiki {

namespace {

// The result refers into j, or to one null shared by all calls, so it must not outlive j. Testing
// for an object first lets lookups be chained: a member of a missing member is null again.
const Json &member(const Json &j, const char *name) {
    static const Json kNull;
    if (!j.is_object()) return kNull;
    const auto it = j.find(name);
    return it == j.end() ? kNull : *it;
}

// A number or boolean becomes its JSON spelling, so a version sent as 3 reads as "3". Null gives
// the empty text.
QString textOf(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

QString textAt(const Json &j, const char *name) { return textOf(member(j, name)); }

// Stricter than textAt(): a number gives nothing here, while an empty string still counts as
// present.
std::optional<QString> optionalText(const Json &j, const char *name) {
    const Json &v = member(j, name);
    if (!v.is_string()) return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

QStringList strings(const Json &j, const char *name) {
    const Json &v = member(j, name);
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json &e : v) out << (e.is_string() ? textOf(e) : QString::fromStdString(e.dump()));
    return out;
}

template <typename F>
void eachObject(const Json &j, const char *name, F &&read) {
    const Json &v = member(j, name);
    if (!v.is_array()) return;
    for (const Json &e : v)
        if (e.is_object()) read(e);
}

} // namespace

QString normalizeLang(const std::optional<QString> &code) {
    // "pt_BR" goes through "pt-br" to "pt". The aliases are compared after the region is cut, so
    // "fil-PH" also ends as "tl".
    QString c = code.value_or(QString()).toLower();
    c.replace(QLatin1Char('_'), QLatin1Char('-'));
    c = c.section(QLatin1Char('-'), 0, 0).trimmed();
    if (c == u"jp") return QStringLiteral("ja");
    if (c == u"fil") return QStringLiteral("tl");
    return c;
}

WikiTopicCard WikiTopicCard::fromJson(const Json &j) {
    WikiTopicCard c;
    c.slug = textAt(j, "slug");
    c.title = textAt(j, "title");
    c.summary = textAt(j, "summary");
    c.tab = textAt(j, "tab");
    // Applies to a missing, null or empty tab alike, so matches() and countFor() find such cards
    // under "screens".
    if (c.tab.isEmpty()) c.tab = QStringLiteral("screens");
    c.screen = textAt(j, "screen");
    c.topic = textAt(j, "topic");
    c.roles = strings(j, "roles");
    c.platforms = strings(j, "platforms");
    if (auto thumb = optionalText(j, "thumb"); thumb && thumb->startsWith(QLatin1String("https://"))) c.thumb = thumb;
    c.snippet = optionalText(j, "snippet");
    c.updatedAt = textAt(j, "updated_at");
    return c;
}

bool WikiTopicCard::matches(const QString &platform, const QString &role, const std::optional<QString> &wantedTab,
                            const QString &wantedTopic) const {
    if (wantedTab && !wantedTab->isEmpty() && tab != *wantedTab) return false;
    // Unlike roles and platforms, a card without a topic does not pass a wanted topic.
    if (!wantedTopic.isEmpty() && topic != wantedTopic) return false;
    if (!role.isEmpty() && !roles.isEmpty() && !roles.contains(role)) return false;
    if (!platform.isEmpty() && !platforms.isEmpty() && !platforms.contains(platform)) return false;
    return true;
}

WikiBlock WikiBlock::fromJson(const Json &j) {
    WikiBlock b;
    b.kind = textAt(j, "t");
    b.text = textAt(j, "text");
    const Json &level = member(j, "l");
    // The type test guards get(), and anything but an integer, such as "3" or 3.5, leaves the
    // default of 2.
    if (level.is_number_integer()) b.level = static_cast<int>(level.get<qint64>());
    const Json &number = member(j, "n");
    if (number.is_number_integer()) b.number = number.get<qint64>();
    b.src = optionalText(j, "src");
    return b;
}

WikiTopic WikiTopic::fromJson(const Json &j) {
    WikiTopic t;
    // The card's members lie beside "blocks" in the same object, so both are read from j.
    t.card = WikiTopicCard::fromJson(j);
    eachObject(j, "blocks", [&t](const Json &e) { t.blocks << WikiBlock::fromJson(e); });
    return t;
}

QStringList WikiTopic::images() const {
    QStringList out;
    for (const WikiBlock &b : blocks)
        if (b.kind == u"img" && b.src) out << *b.src;
    return out;
}

WikiIndex WikiIndex::fromJson(const Json &j) {
    WikiIndex index;
    const Json &fallback = member(j, "lang_fallback");
    index.langFallback = fallback.is_boolean() && fallback.get<bool>();
    eachObject(j, "topics", [&index](const Json &e) { index.topics << WikiTopicCard::fromJson(e); });
    eachObject(j, "news", [&index](const Json &e) {
        WikiNewsRelease release{textAt(e, "version"), textAt(e, "date"), {}};
        eachObject(e, "items", [&release](const Json &i) {
            release.items << WikiNewsItem{textAt(i, "type"), textAt(i, "text"), optionalText(i, "image")};
        });
        index.news << release;
    });
    // Without "facets" this is null, and the three reads from it below yield empty lists.
    const Json &facets = member(j, "facets");
    eachObject(facets, "screens", [&index](const Json &e) {
        index.screens << WikiFacet{textAt(e, "id"), optionalText(e, "label")};
    });
    index.roles = strings(facets, "roles");
    index.platforms = strings(facets, "platforms");
    return index;
}

int WikiIndex::countFor(const QString &tab) const {
    // Releases are kept apart from the topics, so a topic card whose tab is "news" is not counted.
    if (tab == u"news") return static_cast<int>(news.size());
    return static_cast<int>(std::count_if(topics.begin(), topics.end(), [&tab](const WikiTopicCard &c) { return c.tab == tab; }));
}

} // namespace orvane_wiki
