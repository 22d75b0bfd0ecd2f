#pragma once
// The small records that live inside a message or are read from its raw
// maps, and the records of the gif and sticker catalog.

#include "zelto/core/models/json_read.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelto {

// One emoji on a message, merged over all users.
struct Reaction {
    QString emoji;
    qint64 count = 0;
    bool mine = false;
    QList<qint64> userIds;

    // "emoji", "count", "mine", "user_ids".
    Json toJson() const;
    bool operator==(const Reaction &) const = default;
};

// One reader entry of a message.
struct ReadReceipt {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;
    QString readAt;

    // "user_id"/"id", "name"/"user_name", "avatar_url"/"avatar", "read_at".
    static ReadReceipt fromJson(const Json &m);
    // "user_id", "name", "avatar_url", "read_at".
    Json toJson() const;
    bool operator==(const ReadReceipt &) const = default;
};

// One reader in the reply that lists who read a message.
struct MessageReader {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;
    QString readAt;

    static MessageReader fromJson(const Json &m);
    bool operator==(const MessageReader &) const = default;
};

struct ToolActivityItem {
    QString kind = QStringLiteral("tool");
    QString name = QStringLiteral("tool");
    QString label;
    QString status = QStringLiteral("completed");
    QString summary;

    static ToolActivityItem fromJson(const Json &m);
    bool operator==(const ToolActivityItem &) const = default;
};

// The tools an AI agent used while producing a reply.
struct ToolActivity {
    qint64 count = 0;
    QList<ToolActivityItem> items;

    // None for anything but a map with at least one item.
    static std::optional<ToolActivity> fromJson(const Json &v);
    bool operator==(const ToolActivity &) const = default;
};

// Media behind a previewed address that can be played.
struct LinkMedia {
    QString kind;
    QString provider;
    QString playUrl;
    QString openUrl;
    QString thumbnailUrl;
    bool hls = false;
    bool isShort = false;
    qint64 durationMs = 0;

    // None unless the value is a map with a non-empty "kind".
    static std::optional<LinkMedia> fromJson(const Json &v);
    bool operator==(const LinkMedia &) const = default;
};

// The preview of an address found in a message text.
struct LinkPreview {
    QString url;
    QString title;
    QString description;
    QString imageUrl;
    QString siteName;
    std::optional<LinkMedia> media;

    // Reads the reply's "preview" object; `requestedUrl` stands in for a
    // missing "url".
    static LinkPreview fromJson(const Json &preview, const QString &requestedUrl);
    bool operator==(const LinkPreview &) const = default;
};

// The server's processing of an uploaded video or audio file.
struct AttachmentMedia {
    QString status;
    QString posterUrl;
    QString playUrl;
    qint64 progress = 0;
    qint64 durationMs = 0;
    qint64 width = 0;
    qint64 height = 0;
    QList<int> waveform;  // bar heights 0..100

    // None for an empty map (or a value that is no map).
    static std::optional<AttachmentMedia> fromJson(const Json &m);
    bool preparing() const;
    bool ready() const;
    bool operator==(const AttachmentMedia &) const = default;
};

// One gif, sticker or emoji of the media catalog.
struct MediaItem {
    QString id;
    QString kind;
    QString alt;
    QString value;
    QString url;
    QString previewUrl;
    bool animated = false;
    bool favorite = false;

    static MediaItem fromJson(const Json &m, const QString &fallbackKind);
    MediaItem withFavorite(bool favorite) const;
    bool operator==(const MediaItem &) const = default;
};

// One category tab of the media catalog.
struct MediaCategory {
    QString id;
    QString icon;
    QString label;

    static MediaCategory fromJson(const Json &m);
    bool operator==(const MediaCategory &) const = default;
};

} // namespace zelto
