#pragma once
// The chat server's side of sending, for tests, benchmarks and the
// devserver: "send_message", "send_media", "send_attachment", "upload_begin",
// "upload_chunk", "upload_finish" and "media_policy". It stores each message
// once per client id, as the real server does (a repeated client id gets the
// stored copy back), and answers with its server copy. A reply carries the
// replied message's "reply_to" ({id, sender_name, body, attachment_name}), and
// an uploaded file is served back at its "attachment_url" (fileAt()).

#include "testing/fake_server.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

class FakeChatSends {
public:
    struct Stored {
        Json message;          // the server copy
        QString clientId;
        QByteArray bytes;      // the file, for attachments
    };
    struct Upload {
        QString clientId;
        qint64 conversationId = 0;
        QString name;
        QString mime;
        qint64 size = 0;
        QByteArray bytes;
    };

    static const QStringList &actions();

    // The answer to one of actions(); none for any other request.
    std::optional<FakeResponse> answer(const RecordedRequest &request);

    // A request's field: its form field, else its multipart text part.
    static QString field(const RecordedRequest &request, const QString &name);

    // Called first for each send action; an answer given here is sent
    // instead (a refusal, a drop, a delay).
    std::function<std::optional<FakeResponse>(const QString &action, const RecordedRequest &request)> intercept;
    // Seconds after sending during which a message may still be deleted for
    // everyone ("delete_all_until"); none leaves the field out.
    std::optional<qint64> deleteWindowSeconds;
    // Called with the server copy of each newly stored message.
    std::function<void(const Json &message)> onCreated;
    // The message `messageId` of conversation `conversationId` as the client
    // was given it, for the "reply_to" of a reply; none when unknown. Messages
    // stored here are found without it.
    std::function<std::optional<Json>(qint64 conversationId, qint64 messageId)> findMessage;

    // The "reply_to" of a reply to `message`: {id, sender_name, body, attachment_name}.
    static Json replyToOf(const Json &message);
    // The stored message whose file lies at `path` (an "attachment_url" of
    // this server, decoded as a request path is); none for any other path.
    const Stored *fileAt(const QString &path) const;

    qint64 chunkSize = 8388608;
    std::optional<qint64> videoLimitBytes;  // media_policy's video_original_limit_bytes
    qint64 senderId = 7;
    QString senderName = QStringLiteral("Aiko");

    const std::vector<Stored> &stored() const { return stored_; }
    // How many times a request carried a client id the server already held.
    int repeats() const { return repeats_; }
    const QHash<QString, Upload> &uploads() const { return uploads_; }
    qint64 nextId() const { return nextId_; }
    void setNextId(qint64 id) { nextId_ = id; }

private:
    Json store(qint64 conversationId, const QString &clientId, const Json &fields, QByteArray bytes);
    std::optional<Json> find(const QString &clientId) const;
    // "reply_to_message_id" and "reply_to" of a reply sent into `conversationId`.
    void addReplyTo(Json &fields, const RecordedRequest &request, qint64 conversationId) const;

    std::vector<Stored> stored_;
    QHash<QString, std::size_t> byClientId_;
    QHash<QString, std::size_t> byFilePath_;
    QHash<QString, Upload> uploads_;
    qint64 nextId_ = 1000;
    int repeats_ = 0;
    int uploadSeq_ = 0;
};

} // namespace testing_support
