/*
 * Turns release notes JSON into plain values, orders them, merges two sets and writes them back.
 * Bytes go through parse to WhatsNewData::fromJson, which hands each object down to the release,
 * item and text readers. A reader that returns nullopt drops only its own entry, and the reading
 * goes on. Reading and merging both end in the same sort, so either result lists the highest
 * version first.
 */
#include "orvane_whats_new/whats_new_data.h"

#include "framework/json_parse.h"

#include <algorithm>

namespace orvane_whats_new {

namespace {

// Any value as text: strings as they are, numbers and booleans as written, null as empty.
QString textOf(const Json &j) {
    if (j.is_string()) return QString::fromStdString(j.get<std::string>());
    // Objects and arrays count as empty too, so a release whose version is {} is dropped as if it
    // had none.
    if (j.is_null() || j.is_object() || j.is_array()) return {};
    return QString::fromStdString(j.dump());
}

// A missing key and a value that is no object both give the shared null, so callers need no checks
// of their own. The reference otherwise points into j and is good only as long as j is.
const Json &member(const Json &j, const char *key) {
    static const Json kNull;
    if (!j.is_object()) return kNull;
    const auto it = j.find(key);
    return it == j.end() ? kNull : *it;
}

// "v1.4.0+7" is cut at the plus, split at the dots and stripped to digits, giving 1, 4, 0. A part
// with no digits, or with a number too large for qint64, counts as 0.
QList<qint64> versionParts(const QString &version) {
    QList<qint64> out;
    for (const QString &part : version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : part)
            if (c >= u'0' && c <= u'9') digits += c;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        out << (ok ? n : 0);
    }
    return out;
}

// A missing or unknown type falls to Improved, so the item is kept.
WhatsNewType typeOf(const Json &j) {
    const QString t = textOf(j).toLower().trimmed();
    if (t == u"new" || t == u"added" || t == u"novo") return WhatsNewType::Added;
    if (t == u"fixed" || t == u"fix" || t == u"corrigido") return WhatsNewType::Fixed;
    return WhatsNewType::Improved;
}

} // namespace

// Parts compare as numbers, so "1.10" is above "1.9", though as text it would sort below. "1.2"
// and "1.2.0" give 0.
int compareVersions(const QString &a, const QString &b) {
    const QList<qint64> pa = versionParts(a), pb = versionParts(b);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

WhatsNewText WhatsNewText::fromJson(const Json &j) {
    WhatsNewText out;
    if (j.is_string()) {
        out.values.append({QStringLiteral("ja"), textOf(j)});
    } else if (j.is_object()) {
        for (const auto &[code, value] : j.items()) {
            // Blank translations are left out, so resolve falls back to another language instead
            // of returning an empty text.
            const QString text = textOf(value).trimmed();
            if (!text.isEmpty()) out.values.append({normalizeLang(QString::fromStdString(code)), text});
        }
    }
    return out;
}

QString WhatsNewText::resolve(const QString &lang) const {
    // The codes read from a map were normalised in fromJson, so the wanted one must be normalised
    // too for the comparison to match.
    const QString wanted = normalizeLang(lang);
    for (const auto &[code, text] : values)
        if (code == wanted) return text;
    for (const auto &[code, text] : values)
        if (code == u"ja") return text;
    return values.isEmpty() ? QString() : values.first().second;
}

std::optional<WhatsNewItem> WhatsNewItem::fromJson(const Json &j) {
    WhatsNewItem item;
    item.type = typeOf(member(j, "type"));
    item.text = WhatsNewText::fromJson(member(j, "text"));
    if (item.text.isEmpty()) return std::nullopt;
    if (const Json &title = member(j, "title"); !title.is_null()) item.title = WhatsNewText::fromJson(title);
    item.image = textOf(member(j, "image")).trimmed();
    return item;
}

std::optional<WhatsNewRelease> WhatsNewRelease::fromJson(const Json &j) {
    WhatsNewRelease release;
    release.version = textOf(member(j, "version")).trimmed();
    if (release.version.isEmpty()) return std::nullopt;
    release.date = textOf(member(j, "date")).trimmed();
    if (const Json &items = member(j, "items"); items.is_array())
        for (const Json &i : items)
            if (i.is_object())
                if (auto item = WhatsNewItem::fromJson(i)) release.items << *item;
    // The order of the enum values decides: Added, Improved, Fixed. Being stable, the sort turns
    // fixed A, new B, fixed C into B, A, C.
    std::stable_sort(release.items.begin(), release.items.end(),
                     [](const WhatsNewItem &a, const WhatsNewItem &b) { return a.type < b.type; });
    return release;
}

namespace {
// The test is "greater than", hence descending. Versions that compare equal, such as "1.2" and
// "1.2.0", keep the order they came in.
void sortNewestFirst(QList<WhatsNewRelease> &releases) {
    std::stable_sort(releases.begin(), releases.end(), [](const WhatsNewRelease &a, const WhatsNewRelease &b) {
        return compareVersions(a.version, b.version) > 0;
    });
}
} // namespace

WhatsNewData WhatsNewData::fromJson(const Json &j) {
    WhatsNewData data;
    data.app = textOf(member(j, "app"));
    if (const Json &releases = member(j, "releases"); releases.is_array())
        for (const Json &r : releases)
            if (r.is_object())
                if (auto release = WhatsNewRelease::fromJson(r)) data.releases << *release;
    sortNewestFirst(data.releases);
    return data;
}

WhatsNewData WhatsNewData::parse(const QByteArray &text) {
    const Json j = framework::parseOutsideJson<Json>(text.constBegin(), text.constEnd());
    if (j.is_discarded()) return {};
    return fromJson(j);
}

WhatsNewData WhatsNewData::mergedWith(const WhatsNewData &other) const {
    if (other.releases.isEmpty()) return *this;
    QList<WhatsNewRelease> merged = releases;
    for (const WhatsNewRelease &release : other.releases) {
        if (release.items.isEmpty()) continue;
        // Matches the exact text, not compareVersions, so "1.2" and "1.2.0" stay two releases.
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const WhatsNewRelease &r) { return r.version == release.version; });
        // The whole release is replaced, date included; the two item lists are not joined.
        if (same != merged.end()) *same = release;
        else merged << release;
    }
    // New releases were appended at the end, so the order has to be restored.
    sortNewestFirst(merged);
    return WhatsNewData{app.isEmpty() ? other.app : app, merged};
}

Json WhatsNewText::toJson() const {
    Json out = Json::object();
    for (const auto &[code, text] : values) out[code.toStdString()] = text.toStdString();
    return out;
}

Json WhatsNewItem::toJson() const {
    Json out = Json::object();
    // These are words typeOf understands, so a written item reads back with the same type.
    out["type"] = type == WhatsNewType::Added ? "new" : type == WhatsNewType::Fixed ? "fixed" : "improved";
    if (title) out["title"] = title->toJson();
    out["text"] = text.toJson();
    if (!image.isEmpty()) out["image"] = image.toStdString();
    return out;
}

Json WhatsNewRelease::toJson() const {
    Json out = Json::object();
    out["version"] = version.toStdString();
    if (!date.isEmpty()) out["date"] = date.toStdString();
    Json list = Json::array();
    for (const WhatsNewItem &item : items) list.push_back(item.toJson());
    out["items"] = list;
    return out;
}

Json WhatsNewData::toJson() const {
    Json list = Json::array();
    for (const WhatsNewRelease &release : releases) list.push_back(release.toJson());
    // Each inner pair starts with a string, so nlohmann builds an object from the list and not an
    // array.
    return Json{{"format", "orvane-whats-new/1"}, {"app", app.toStdString()}, {"releases", list}};
}

QSet<QString> languagesOf(const QList<WhatsNewRelease> &releases) {
    QSet<QString> out;
    for (const WhatsNewRelease &release : releases)
        for (const WhatsNewItem &item : release.items)
            for (const auto &entry : item.text.values) out.insert(entry.first);
    return out;
}

} // namespace orvane_whats_new
