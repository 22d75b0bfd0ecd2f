#pragma once
// The chat message record: read tolerantly from server and cache maps, where
// most values have several historical key names, and written back for the
// local store together with the local-only keys of the outbox. Records are
// immutable: every change builds a new one (copyWith, or toJson edited and
// read back with fromJson).

#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message_parts.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelto {

// A shared, never changed JSON value; equal when the values are equal.
class SharedJson {
public:
    SharedJson() = default;
    explicit SharedJson(Json v) : p_(std::make_shared<const Json>(std::move(v))) {}
    explicit operator bool() const { return static_cast<bool>(p_); }
    const Json &operator*() const { return *p_; }
    const Json *operator->() const { return p_.get(); }
    const Json *get() const { return p_.get(); }
    bool operator==(const SharedJson &o) const { return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_); }

private:
    std::shared_ptr<const Json> p_;
};

// The values copyWith may replace; an omitted one keeps the current value.
struct MessageChanges {
    std::optional<Json> attachmentMedia = std::nullopt;
    std::optional<QString> body = std::nullopt;
    std::optional<bool> isPinned = std::nullopt;
    std::optional<QString> lastSendError = std::nullopt;
    std::optional<QList<Reaction>> reactions = std::nullopt;
    std::optional<qint64> readPositionCount = std::nullopt;
    std::optional<QList<ReadReceipt>> readPositions = std::nullopt;
    std::optional<Json> rich = std::nullopt;
    std::optional<bool> seenByOthers = std::nullopt;
    std::optional<qint64> sendAttempts = std::nullopt;
    std::optional<QString> sendState = std::nullopt;
};

class Message {
public:
    Message() = default;
    Message(qint64 id, qint64 conversationId, qint64 senderId, QString senderName, QString senderAvatarUrl,
            QString body, QString createdAt, bool isMine, QString clientMsgId, QString sendState,
            qint64 replyToMessageId, Json replyTo);

    // Builds a message from a server or cache map; never fails. The sender's
    // decorations go to AvatarRings (see noteDecorations), so a page can be
    // read on any thread under a DecorationLog::Scope.
    static Message fromJson(const Json &m, qint64 fallbackConversationId = 0);
    // The map written to the local store, keys in a fixed order.
    Json toJson() const;
    // The JSON text of toJson (invalid UTF-8 in raw values is replaced).
    QString encode() const;
    std::string encodeUtf8() const;
    // A new record with the given values replaced, through toJson and fromJson.
    Message copyWith(const MessageChanges &changes) const;

    // Derived values, computed on every call.
    QString key() const;
    bool isPending() const { return sendState == u"pending"; }
    bool isFailed() const { return sendState == u"failed"; }
    bool inOutbox() const { return isMine && (isPending() || isFailed()); }
    bool hasAttachment() const;
    bool isImage() const;
    bool isVideo() const;
    bool isAudio() const;
    bool isGif() const { return mediaType == u"gif"; }
    bool isSticker() const { return mediaType == u"sticker"; }
    bool isLocation() const { return mediaType == u"location"; }
    bool isPackMedia() const { return isPackMediaRef(mediaType, attachmentUrl); }
    bool isCallLog() const { return source.startsWith(QLatin1String("call")); }
    bool isNotification() const { return source.startsWith(QLatin1String("notification")); }
    bool isInternalNote() const { return displayKind == u"internal_note"; }
    bool isAutoToClient() const { return displayKind == u"auto_to_client"; }
    bool isSystemLine() const { return isInternalNote() || isAutoToClient(); }
    bool isExternalSender() const { return displayKind == u"external"; }
    bool isLegacyMissing() const;
    // A copy of the rich payload, or none.
    std::optional<Json> rich() const;
    qint64 richRev() const;
    std::optional<ToolActivity> toolActivity() const { return ToolActivity::fromJson(toolActivityRaw); }
    QString attachmentPreviewUrl() const;
    QString aiRuntimeLabel() const;
    QString aiRuntimeDuration() const;

    bool operator==(const Message &) const = default;

    std::optional<qint64> localId;
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString senderName;
    QString senderAvatarUrl;
    QString body;
    QString source;
    QString createdAt;
    bool isMine = false;
    QString attachmentUrl;
    QString attachmentThumbnailUrl;
    QString attachmentPreview;
    QString attachmentPath;
    QString attachmentName;
    QString attachmentKind;
    QString attachmentMime;
    qint64 attachmentSize = 0;
    Json attachmentMediaRaw = Json::object();
    Json attachmentScanRaw = Json::object();
    QString mediaType;
    QString mediaId;
    QString mediaAlt;
    Json locationRaw = Json::object();
    qint64 replyToMessageId = 0;
    Json replyTo = Json::object();
    Json mentions = Json::array();
    QList<ReadReceipt> reads;
    qint64 readCount = 0;
    QList<ReadReceipt> readPositions;
    qint64 readPositionCount = 0;
    bool seenByOthers = false;
    QList<Reaction> reactions;
    Json notification = Json::object();
    Json socialPost = Json::object();
    Json toolActivityRaw;           // any value; null when none
    SharedJson richRaw;             // a map, or none
    Json aiRuntime = Json::object();
    bool isPinned = false;
    QString displayKind;
    Json displayLabels = Json::object();
    Json externalSender = Json::object();
    QString clientMsgId;
    QString sendState = QStringLiteral("sent");
    QString localAttachmentPath;
    qint64 sendAttempts = 0;
    QString lastSendError;
    bool deleted = false;
    QString deletedText;
    qint64 deleteAllUntil = 0;
    Json pretranslation = Json::object();
    Json legacyAttachment = Json::object();
    bool senderIsAgent = false;
};

} // namespace zelto
