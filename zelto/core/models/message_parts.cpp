/*
 * Reads the small records of messages, link previews and the media catalog from JSON maps, falling
 * back to defaults where keys are missing. Readers that return an optional give none when the part
 * that makes the record useful is absent, so callers need not test for hollow records. Reaction
 * and ReadReceipt are also written back, because Message::toJson stores them.
 */
#include "zelto/core/models/message_parts.h"

#include <algorithm>

namespace zelto {


using json_fields::at;
using json_fields::firstPresent;

Json Reaction::toJson() const {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json ids = Json::array();
    for (const qint64 id : userIds) ids.push_back(id);
    return Json{{"emoji", utf8(emoji)}, {"count", count}, {"mine", mine}, {"user_ids", std::move(ids)}};
}

// Where two names are accepted, toJson writes the first, so stored receipts read back unchanged.
ReadReceipt ReadReceipt::fromJson(const Json &m) {
    ReadReceipt r;
    r.userId = asInt(firstPresent(m, {"user_id", "id"}));
    r.name = asStr(firstPresent(m, {"name", "user_name"}));
    r.avatarUrl = asStr(firstPresent(m, {"avatar_url", "avatar"}));
    r.readAt = asStr(at(m, "read_at"));
    return r;
}

Json ReadReceipt::toJson() const {
    return Json{{"user_id", userId}, {"name", utf8(name)}, {"avatar_url", utf8(avatarUrl)}, {"read_at", utf8(readAt)}};
}

MessageReader MessageReader::fromJson(const Json &m) {
    MessageReader r;
    r.userId = asInt(at(m, "user_id"));
    r.name = asStr(at(m, "name"));
    r.avatarUrl = asStr(at(m, "avatar_url"));
    r.readAt = asStr(at(m, "read_at"));
    return r;
}

ToolActivityItem ToolActivityItem::fromJson(const Json &m) {
    ToolActivityItem item;
    // The item's own initial value is passed as the fallback, which keeps the defaults in the
    // struct alone.
    item.kind = asStr(at(m, "kind"), item.kind);
    item.name = asStr(at(m, "name"), item.name);
    item.label = asStr(at(m, "label"));
    item.status = asStr(at(m, "status"), item.status);
    item.summary = asStr(at(m, "summary"));
    return item;
}

std::optional<ToolActivity> ToolActivity::fromJson(const Json &v) {
    const Json &m = asMap(v);
    if (m.empty()) return std::nullopt;
    ToolActivity a;
    for (const Json &e : asList(at(m, "items")))
        if (e.is_object()) a.items.push_back(ToolActivityItem::fromJson(e));
    if (a.items.isEmpty()) return std::nullopt;
    a.count = asInt(at(m, "count"));
    // A stated count of at least 1 wins even when it differs from the list: count 5 with two items
    // stays 5, while count 0 becomes 2.
    if (a.count < 1) a.count = a.items.size();
    return a;
}

std::optional<LinkMedia> LinkMedia::fromJson(const Json &v) {
    const Json &m = asMap(v);
    LinkMedia media;
    media.kind = asStr(at(m, "kind"));
    // Without a kind the remaining keys are not looked at.
    if (media.kind.isEmpty()) return std::nullopt;
    media.provider = asStr(at(m, "provider"));
    media.playUrl = asStr(at(m, "play_url"));
    media.openUrl = asStr(at(m, "open_url"));
    media.thumbnailUrl = asStr(at(m, "thumbnail_url"));
    media.hls = asBool(at(m, "hls"));
    media.isShort = asBool(at(m, "is_short"));
    media.durationMs = asInt(at(m, "duration_ms"));
    return media;
}

LinkPreview LinkPreview::fromJson(const Json &preview, const QString &requestedUrl) {
    LinkPreview p;
    p.url = asStr(at(preview, "url"), requestedUrl);
    p.title = asStr(at(preview, "title"));
    p.description = asStr(at(preview, "description"));
    p.imageUrl = asStr(at(preview, "image_url"));
    p.siteName = asStr(at(preview, "site_name"));
    // Missing or unusable media leaves this field unset and the rest of the preview intact.
    p.media = LinkMedia::fromJson(at(preview, "media"));
    return p;
}

std::optional<AttachmentMedia> AttachmentMedia::fromJson(const Json &m) {
    if (!m.is_object() || m.empty()) return std::nullopt;
    AttachmentMedia a;
    a.status = asStr(at(m, "status"));
    a.posterUrl = asStr(at(m, "poster_url"));
    a.playUrl = asStr(at(m, "play_url"));
    a.progress = asInt(at(m, "progress"));
    a.durationMs = asInt(at(m, "duration_ms"));
    a.width = asInt(at(m, "width"));
    a.height = asInt(at(m, "height"));
    const Json &wave = at(m, "waveform");
    if (wave.is_array()) {
        a.waveform.reserve(qsizetype(wave.size()));
        // Clamped while still 64 bits wide, so a huge value cannot overflow the int: 140 becomes
        // 100 and -5 becomes 0. Every entry yields a bar, which keeps the bars in step with the
        // source.
        for (const Json &e : wave) a.waveform.push_back(int(std::clamp<qint64>(asInt(e, 0), 0, 100)));
    }
    return a;
}

// Any other status, including an empty one, is neither preparing nor ready, so the two are not
// opposites.
bool AttachmentMedia::preparing() const { return status == u"queued" || status == u"processing"; }

bool AttachmentMedia::ready() const { return status == u"ready"; }

MediaItem MediaItem::fromJson(const Json &m, const QString &fallbackKind) {
    MediaItem item;
    item.id = asStr(at(m, "id")).trimmed();
    item.kind = asStr(at(m, "kind"), fallbackKind);
    item.alt = asStr(at(m, "alt"));
    item.value = asStr(at(m, "value"));
    item.url = asStr(at(m, "url"));
    item.previewUrl = asStr(at(m, "preview_url"));
    item.animated = asBool(at(m, "animated"));
    item.favorite = asBool(at(m, "favorite"));
    return item;
}

// The item itself stays unchanged; the caller must store the returned copy.
MediaItem MediaItem::withFavorite(bool fav) const {
    MediaItem copy = *this;
    copy.favorite = fav;
    return copy;
}

MediaCategory MediaCategory::fromJson(const Json &m) {
    // Filled by position, so the values must follow the field order id, icon, label.
    return MediaCategory{asStr(at(m, "id")), asStr(at(m, "icon")), asStr(at(m, "label"))};
}

} // namespace zelto
