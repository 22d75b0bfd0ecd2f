/*
 * Turns the JSON of stories, their authors and viewers into objects. A StoryItem keeps the record
 * as received and its getters read the fields on demand, so setStory() changes what they answer in
 * one step. Two things are held apart from the record: `seen`, copied once at construction, and
 * the decoded preview, which setStory() throws away.
 */
#include "zelto/api/story_records.h"

#include <cmath>

namespace zelto {

namespace {
const Json &storyField(const Json &m, std::string_view key) { return json_fields::at(m, key); }
} // namespace

std::optional<QDateTime> readStoryTime(const QString &text) {
    QString t = text.trimmed();
    // Ten characters are a bare date such as "2026-01-15"; anything shorter cannot hold one. The
    // separator tested next is therefore at index 10.
    if (t.size() < 10) return std::nullopt;
    // The date and the time may be parted by a space instead of a "T".
    if (t.size() > 10 && t.at(10) == u' ') t[10] = u'T';
    auto parsed = parseIsoDateTime(t);
    if (!parsed || !parsed->isValid()) return std::nullopt;
    return parsed->toLocalTime();
}

// Accepts an id as a number or as text: 42, 42.9 and " 42 " all give 42. Text with other
// characters, such as "42a", and other kinds of value give 0.
qint64 readStoryUserId(const Json &v) {
    if (v.is_number_integer()) return v.is_number_unsigned() ? qint64(v.get<quint64>()) : v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The limit lies just below the largest qint64, about 9.22e18, because converting a double
        // out of range is undefined. It also shuts out infinity and NaN.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(std::trunc(d)) : 0;
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

StoryViewerPreview StoryViewerPreview::fromJson(const Json &m) {
    return {readStoryUserId(storyField(m, "user_id")), asStr(storyField(m, "name")), asStr(storyField(m, "avatar_url"))};
}

// Anything but an object becomes an empty one, so the getters can rely on an object.
StoryItem::StoryItem(Json story) : story_(story.is_object() ? std::move(story) : Json::object()) {
    seen = asBool(storyField(story_, "seen"));
}

std::shared_ptr<StoryItem> StoryItem::make(qint64 id, bool seen) {
    auto item = std::make_shared<StoryItem>(Json{{"id", id}});
    item->seen = seen;
    return item;
}

// `seen` is left as it is: a story already viewed here does not turn unseen because a newer record
// arrives. The preview is dropped, or thumbBytes() would go on returning the old picture.
void StoryItem::setStory(Json story) {
    story_ = story.is_object() ? std::move(story) : Json::object();
    thumb_.reset();
    thumbDecoded_ = false;
}

qint64 StoryItem::id() const { return asInt(storyField(story_, "id")); }
QString StoryItem::kind() const { return asStr(storyField(story_, "kind")); }
QString StoryItem::status() const { return asStr(storyField(story_, "status")); }
bool StoryItem::processing() const { return status() == u"processing"; }

// Tells whether the story can be shown now. Besides the server's "ready", a local file is enough
// while the story is sent or processed, and a text story needs no media while it is being sent.
bool StoryItem::ready() const {
    const QString s = status();
    if (s == u"ready") return true;
    if (hasLocal() && (s == u"processing" || s == u"sending")) return true;
    return kind() == u"text" && s == u"sending";
}

bool StoryItem::mine() const { return asBool(storyField(story_, "mine")); }
QString StoryItem::mediaUrl() const { return asStr(storyField(story_, "media_url")); }
QString StoryItem::posterUrl() const { return asStr(storyField(story_, "poster_url")); }
QString StoryItem::text() const { return asStr(storyField(story_, "text")); }
QString StoryItem::bg() const { return asStr(storyField(story_, "bg")); }
QString StoryItem::font() const { return asStr(storyField(story_, "font")); }
qint64 StoryItem::durationMs() const { return asInt(storyField(story_, "duration_ms")); }
std::optional<QDateTime> StoryItem::createdAt() const { return readStoryTime(asStr(storyField(story_, "created_at"))); }
std::optional<QDateTime> StoryItem::expiresAt() const { return readStoryTime(asStr(storyField(story_, "expires_at"))); }
qint64 StoryItem::views() const { return asInt(storyField(story_, "views")); }
bool StoryItem::viewersPublic() const { return asBool(storyField(story_, "viewers_public")); }

QString StoryItem::audience() const {
    const QString a = asStr(storyField(story_, "audience"));
    // A record without an audience counts as visible to all.
    return a.isEmpty() ? QStringLiteral("all") : a;
}

qint64 StoryItem::audienceCount() const { return asInt(storyField(story_, "audience_count")); }

QList<StoryViewerPreview> StoryItem::viewersPreview() const {
    QList<StoryViewerPreview> out;
    for (const Json &entry : asList(storyField(story_, "viewers_preview")))
        if (entry.is_object()) out << StoryViewerPreview::fromJson(entry);
    return out;
}

// Decodes on the first call and returns a reference to the stored result, which the next
// setStory() empties.
const std::optional<QByteArray> &StoryItem::thumbBytes() const {
    if (thumbDecoded_) return thumb_;
    // Set before decoding, so a missing or broken preview is not tried again on each call.
    thumbDecoded_ = true;
    const QString thumb = asStr(storyField(story_, "thumb"));
    static const QString marker = QStringLiteral("base64,");
    const qsizetype at = thumb.indexOf(marker);
    // Something must stand before the marker, as in a data URI. In "data:image/png;base64,AAAA"
    // the marker is at 15 and is 7 long, so the data starts at 22.
    if (at > 0) {
        // Aborting on errors yields no preview instead of a damaged one.
        auto decoded = QByteArray::fromBase64Encoding(thumb.mid(at + marker.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) thumb_ = std::move(*decoded);
    }
    return thumb_;
}

QString StoryItem::textOriginal() const {
    // Decided by the presence of the field, not its content: an original that is there but empty
    // is not replaced by text().
    return json_fields::has(story_, "text_original") ? asStr(storyField(story_, "text_original")) : text();
}
QString StoryItem::textLang() const { return asStr(storyField(story_, "text_lang")); }
bool StoryItem::textI18n() const { return asBool(storyField(story_, "text_i18n")); }
bool StoryItem::translated() const { return asBool(storyField(story_, "translated")); }

StoryAuthor StoryAuthor::fromJson(const Json &m) {
    StoryAuthor a;
    a.userId = asInt(storyField(m, "user_id"));
    a.name = asStr(storyField(m, "name"));
    a.avatarUrl = asStr(storyField(m, "avatar_url"));
    a.mine = asBool(storyField(m, "mine"));
    // Entries that are not objects are skipped; otherwise they would become stories without an id.
    for (const Json &entry : asList(storyField(m, "stories")))
        if (entry.is_object()) a.stories << std::make_shared<StoryItem>(entry);
    return a;
}

int StoryAuthor::unseen() const {
    int n = 0;
    for (const StoryItemPtr &s : stories) n += s->seen ? 0 : 1;
    return n;
}

// None for an author without stories, and also when the latest story's time cannot be read.
std::optional<QDateTime> StoryAuthor::latestAt() const {
    const StoryItemPtr last = latest();
    return last ? last->createdAt() : std::nullopt;
}

} // namespace zelto
