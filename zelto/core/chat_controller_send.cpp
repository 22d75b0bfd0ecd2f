// Sending: pending messages for texts, catalog media and files, the outbox
// that sends them one at a time with retries, the upload of one message
// (single multipart request or the upload in parts) and the preparation of
// files in the outbox folder.
//
// The outbox is the one thing here the server does not have yet: every new
// message is written as its outbox row, synced to disk, before it shows as
// pending, and a prepared file's row is rewritten before its temporary source
// goes. Until the server accepted a message or the user discarded it, the
// row, the message and its file stay, whatever the server answered.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/conversation_list.h"
#include "zelto/core/db.h"
#include "zelto/core/message_merge.h"
#include "zelto/core/net.h"
#include "zelto/core/outbox.h"
#include "zelto/core/previews.h"
#include "zelto/core/session.h"
#include "zelto/core/uploads.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace zelto {

// Composing builds messages with pendingBase and passes them to storeThenShow, which ends in a
// flush for texts and catalog media; files first go through a chain of gates that prepares them
// one by one. flushOutbox lets a single walkOutbox run, which hands the waiting messages in order
// to upload and stops when that returns false. Discarding works through cancelledIds_ and the
// cancel tokens, which the sending steps check again after their waits. Coroutines compare
// runGeneration_ after awaiting, so those of an earlier run leave the shared state alone.
Q_LOGGING_CATEGORY(lcOutbox, "zelto-outbox")

// A step of the preparation chain: done once it ran; its waiters resume on
// the next turn of the event loop.
struct ChatController::PrepareGate {
    // Stays true once set, so a coroutine that arrives late passes without suspending.
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void open() {
        // Set before the waiters are taken, so nobody can join a list that will not be resumed
        // again. The exchange empties the list, which makes a second open() harmless.
        done = true;
        for (auto h : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    struct Wait {
        // Shared ownership keeps the gate alive while someone waits on it, even after prepareTail_
        // has moved on.
        std::shared_ptr<PrepareGate> gate;
        // A null gate counts as open: the first attachment of a run has no predecessor to wait
        // for.
        bool await_ready() const noexcept { return !gate || gate->done; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

namespace {

// walkOutbox compares the reason with this text: only a flush carrying it resends messages the
// server called stale.
const QString kManual = QStringLiteral("manual");

Json idList(const QList<qint64> &ids) {
    Json out = Json::array();
    for (qint64 id : ids) out.push_back(id);
    return out;
}

QList<qint64> mentionIdsOf(const Message &m) {
    QList<qint64> out;
    // Malformed mentions yield an empty list, and ids that are not positive are dropped, so the
    // request does not carry them.
    if (!m.mentions.is_array()) return out;
    for (const Json &v : m.mentions) {
        const qint64 id = asInt(v);
        if (id > 0) out << id;
    }
    return out;
}

// The waveform bars of a voice note joined with ",", empty when it has none.
QString waveformText(const Message &m) {
    const Json &wave = json_fields::at(m.attachmentMediaRaw, "waveform");
    if (!wave.is_array() || wave.empty()) return {};
    QStringList bars;
    // Bars are limited to 0 to 100: the values 5, 130 and -4 become "5,100,0".
    for (const Json &v : wave) bars << QString::number(std::clamp<qint64>(asInt(v), 0, 100));
    return bars.join(u',');
}

// The fields every message action carries, in their order.
Json commonFields(const Message &m, bool resendConfirmed) {
    Json f = Json::object();
    f["conversation_id"] = m.conversationId;
    f["body"] = m.body.toStdString();
    // Optional fields are left out instead of being sent empty: a message that is no reply has no
    // reply field at all.
    if (m.replyToMessageId > 0) f["reply_to_message_id"] = m.replyToMessageId;
    f["client_msg_id"] = m.clientMsgId.toStdString();
    const QList<qint64> mentions = mentionIdsOf(m);
    if (!mentions.isEmpty()) {
        // The ids travel as JSON text such as "[4,9]", under two names with the same content.
        f["mentions"] = idList(mentions).dump();
        f["mention_user_ids"] = idList(mentions).dump();
    }
    if (const QString wave = waveformText(m); !wave.isEmpty()) f["audio_waveform"] = wave.toStdString();
    f["ui_lang"] = AppLang::apiLang().toStdString();
    if (resendConfirmed) f["resend_confirmed"] = 1;
    return f;
}

void removeCompanions(const QString &path) {
    for (const QString &p : {path, path + QStringLiteral(".compressed.mp4"), path + QStringLiteral(".compressed.mp4.done")}) {
        // A file that cannot be removed is logged and the remaining ones are still tried; names
        // that do not exist are passed over.
        if (QFileInfo::exists(p) && !QFile::remove(p)) {
            qCWarning(lcOutbox) << "cancelled file cleanup failed:" << p;
        }
    }
}

// A prepared copy of `clientId` in the outbox folder `dir`.
bool isPreparedCopy(const QString &path, const QString &dir, const QString &clientId) {
    // Both conditions matter: the folder excludes the user's own files, the prefix excludes copies
    // of other messages. cleanPath evens out spellings such as a trailing slash.
    const QFileInfo info(path);
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(dir) && info.fileName().startsWith(clientId);
}

// Thrown inside ensurePrepared to end a preparation; an empty text stands for the general copy
// error.
struct PrepareFailure {
    QString text;
};

} // namespace

void ChatController::installSending() {
    seams.flushOutbox = [this](QString reason) { return flushOutbox(std::move(reason)); };
}

void ChatController::clearSending() {
    flushing_ = false;
    flushAgain_ = false;
    // The tokens are cancelled before the map is cleared, since it holds the handles by which the
    // running requests can be stopped.
    for (const CancelHandle &token : std::as_const(uploadTokens_))
        if (token) token->cancel();
    uploadTokens_.clear();
    preparingIds_.clear();
    storingIds_.clear();
    // A new run starts its own chain. Coroutines still waiting hold their gates themselves, so
    // dropping the tail does not strand them.
    prepareTail_.reset();
    sendsBeingStored_ = 0;
    uploadStates.force({});
    uploadDetails.force({});
    uploadProgress.force({});
}

// ---- composing

QString ChatController::nowStamp() const { return japanStamp(framework::Clock::I().wallNow()); }

// Builds the message as JSON with its fields spelled out and reads it through Message::fromJson,
// so a pending message takes the same route as one from the server. Id 0 marks it as local; the
// client id is what later ties together its row, its upload and the server's answer.
Message ChatController::pendingBase(qint64 conversationId, const QString &body, const std::optional<Message> &reply) {
    const ChatUser user = me();
    Json m = Json::object();
    m["id"] = 0;
    m["conversation_id"] = conversationId;
    m["sender_id"] = user.id;
    m["sender_name"] = user.name.toStdString();
    m["sender_avatar_url"] = user.avatarUrl.toStdString();
    m["body"] = body.toStdString();
    m["source"] = "";
    m["created_at"] = nowStamp().toStdString();
    m["is_mine"] = true;
    for (const char *k : {"attachment_url", "attachment_thumbnail_url", "attachment_preview", "attachment_path",
                          "attachment_name", "attachment_kind", "attachment_mime"})
        m[k] = "";
    m["attachment_size_bytes"] = 0;
    m["attachment_media"] = Json::object();
    m["location"] = Json::object();
    m["media_type"] = "";
    m["media_id"] = "";
    m["media_alt"] = "";
    m["reply_to_message_id"] = reply ? reply->id : 0;
    // Carries a short quote of the answered message, so the pending copy can show it before the
    // server has replied.
    if (reply)
        m["reply_to"] = Json{{"id", reply->id},
                             {"sender_name", reply->senderName.toStdString()},
                             {"body", reply->body.toStdString()},
                             {"attachment_name", reply->attachmentName.toStdString()}};
    else
        m["reply_to"] = Json::object();
    m["mentions"] = Json::array();
    m["reads"] = Json::array();
    m["read_positions"] = Json::array();
    m["read_count"] = 0;
    m["read_position_count"] = 0;
    m["seen_by_others"] = false;
    m["reactions"] = Json::array();
    for (const char *k : {"notification", "social_post", "ai_runtime", "display_labels", "external_sender",
                          "pretranslation", "legacy_attachment"})
        m[k] = Json::object();
    m["_pinned"] = false;
    m["display_kind"] = "";
    m["client_msg_id"] = newClientId().toStdString();
    m["_send_state"] = "pending";
    m["_local_path"] = "";
    m["_attempts"] = 0;
    m["_error"] = "";
    m["deleted"] = false;
    m["deleted_text"] = "";
    m["delete_all_until"] = 0;
    m["sender_is_agent"] = false;
    return Message::fromJson(m, conversationId);
}

std::optional<Message> ChatController::takeReplyTarget(qint64 conversationId) {
    const auto it = replyTargets.find(conversationId);
    if (it == replyTargets.end()) return std::nullopt;
    // Copied before the erase, which destroys the entry. Since the target is removed here, a
    // second message sent right after is no longer a reply.
    Message target = *it;
    replyTargets.erase(it);
    replyTargetTaken.add(conversationId);
    return target;
}

void ChatController::sendText(qint64 conversationId, const QString &text, const QList<qint64> &mentions,
                              const QString &clientMsgId, ReplyTarget replyTarget) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    const std::optional<Message> reply =
        replyTarget == ReplyTarget::Take ? takeReplyTarget(conversationId) : std::nullopt;
    // A long text becomes several messages; the reply goes with the first of them.
    const QStringList parts = splitMessageBody(trimmed);
    QList<Message> messages;
    const Message first = pendingBase(conversationId, parts.first(), reply);
    const QString id = clientMsgId.isEmpty() ? first.clientMsgId : clientMsgId;
    // Non-empty only for a split text. Three parts then get the ids that ClientIds::partId derives
    // from `base` for 1, 2 and 3, while a single message keeps `id` as it is.
    const QString base = parts.size() > 1 ? id : QString();
    for (int i = 0; i < parts.size(); ++i) {
        Json m = (i == 0 ? first : pendingBase(conversationId, parts[i])).toJson();
        // Mentions go with the first part alone, so one text does not mention the same people
        // repeatedly.
        m["mentions"] = i == 0 ? idList(mentions) : Json::array();
        if (!base.isEmpty()) m["client_msg_id"] = ClientIds::partId(base, i + 1).toStdString();
        else m["client_msg_id"] = id.toStdString();
        messages << Message::fromJson(m, conversationId);
    }
    sendTyping(conversationId, false);
    // Detached: the call returns while the rows are still being written, and the messages appear
    // after that.
    framework::detach(storeThenShow(conversationId, std::move(messages), QStringLiteral("envio"), nullptr),
                      QStringLiteral("send text"));
}

void ChatController::sendMedia(qint64 conversationId, const MediaItem &item) {
    // Other kinds and items without an id are ignored silently, before the reply target is taken,
    // so it remains for the next message.
    if ((item.kind != QLatin1String("gif") && item.kind != QLatin1String("sticker")) || item.id.isEmpty()) return;
    const std::optional<Message> reply = takeReplyTarget(conversationId);
    Json m = pendingBase(conversationId, QString(), reply).toJson();
    m["media_type"] = item.kind.toStdString();
    m["media_id"] = item.id.toStdString();
    m["media_alt"] = item.alt.toStdString();
    // Gives the pending copy a picture to show; what upload sends to name the item is its media
    // id.
    m["attachment_url"] = item.url.toStdString();
    m["attachment_kind"] = "image";
    framework::detach(storeThenShow(conversationId, {Message::fromJson(m, conversationId)}, QStringLiteral("mídia"), nullptr),
                      QStringLiteral("send media"));
}

// The rows first: a message shows as pending only once its row is on disk,
// so no debounce, stop or crash can lose a message the user saw.
QCoro::Task<void> ChatController::storeThenShow(qint64 conversationId, QList<Message> messages, QString reason,
                                                std::shared_ptr<PrepareGate> stored) {
    const int run = runGeneration_;
    ++sendsBeingStored_;
    // The ids are entered together before the first await. A flush that starts during the writes
    // then stops at the first of these messages instead of sending one ahead of its row.
    for (const Message &m : messages) storingIds_.insert(m.clientMsgId);
    for (const Message &m : messages) {
        try {
            auto put = LocalDb::I().putOutboxMessage(conversationId, m);
            co_await std::move(put);
        } catch (...) {
            qCWarning(lcOutbox) << "outbox row of" << m.clientMsgId
                                << "not stored:" << framework::describeError(std::current_exception());
        }
    }
    if (run != runGeneration_) {
        // The waiting preparations must be released even though the run is over, or they would
        // stay suspended; they check the run themselves. The counter and the ids are not touched,
        // as clearSending has already reset them.
        if (stored) stored->open();
        co_return;  // stored: the next start sends it
    }
    --sendsBeingStored_;
    for (const Message &m : messages) storingIds_.remove(m.clientMsgId);
    showLocal(conversationId, messages);
    // Opened only after showLocal, because ensurePrepared looks the message up in the list.
    if (stored) stored->open();
    // Attachments pass an empty reason: they cannot go out before they are prepared, and
    // prepareInChain starts the flush itself.
    if (!reason.isEmpty()) startFlushOutbox(reason);
}

void ChatController::showLocal(qint64 conversationId, const QList<Message> &messages) {
    if (messages.isEmpty()) return;
    auto list = messagesFor(conversationId);
    // The insertion works on a copy that is published once at the end, so several messages appear
    // together.
    QList<Message> next = list->value();
    bool atEnd = true;
    for (const Message &m : messages) {
        // Waiting messages sort last; a later send never goes before an earlier one.
        qsizetype at = next.size();
        while (at > 0 && compareMessages(next[at - 1], m) > 0) --at;
        // A single insertion before the end makes the whole change `Other`; `Appended` promises
        // that what was there kept its place.
        atEnd = atEnd && at == next.size();
        next.insert(at, m);
    }
    publishMessages(conversationId, std::move(next), atEnd ? MessageListChange::Kind::Appended : MessageListChange::Kind::Other);
    schedulePersist(conversationId);
    if (auto c = conversation(conversationId)) {
        Conversation::Changes changes;
        changes.lastMessageAt = messages.last().createdAt;
        changes.lastMessagePreview = messagePreview(messages.last());
        upsertConversation(c->copyWith(changes));
    }
    // A provisional figure that shows at once; the next walkOutbox sets the count from the
    // messages it finds.
    outboxCount.set(outboxCount.value() + static_cast<int>(messages.size()));
}

// ---- attachments

QStringList ChatController::sendAttachments(qint64 conversationId, const QList<OutgoingAttachment> &attachments,
                                            QList<bool> *acceptedEach) {
    // The list stays parallel to `attachments`: an entry starts as false and turns true on
    // acceptance. A missing second file out of three gives true, false, true.
    if (acceptedEach) acceptedEach->clear();
    QList<Message> accepted;
    for (const OutgoingAttachment &a : attachments) {
        if (acceptedEach) acceptedEach->append(false);
        const QFileInfo info(a.path);
        // A vanished file or a folder is reported and skipped; the other attachments still go out.
        if (!info.exists() || !info.isFile()) {
            say(s(QStringLiteral("outbox_attachment_copy_failed")));
            continue;
        }
        const QString name = a.name.trimmed().isEmpty() ? info.fileName() : a.name.trimmed();
        // The type comes from the given name, then from the name on disk, then falls back to plain
        // bytes.
        QString mime = mimeForName(name).value_or(mimeForName(info.fileName()).value_or(QStringLiteral("application/octet-stream")));
        const qint64 size = info.size();
        const QString cls = attachmentClassOf(name, mime);
        // Images pass without a limit here since preparation may still shrink them; ensurePrepared
        // checks the limit for those it does not reduce.
        if (!mime.startsWith(QLatin1String("image/"))) {
            const qint64 limit = attachmentLimitBytes(cls, videoOriginalLimitBytes);
            if (size > limit) {
                say(tooLargeText(cls, limit));
                continue;
            }
        }
        mime = correctedMime(cls, name, mime);
        // The first accepted file takes the reply target. Rejected ones have left the loop by now,
        // so they do not use it up.
        Json m = pendingBase(conversationId, a.caption.trimmed(), accepted.isEmpty() ? takeReplyTarget(conversationId) : std::nullopt)
                     .toJson();
        m["attachment_name"] = name.toStdString();
        m["attachment_mime"] = mime.toStdString();
        m["attachment_kind"] = attachmentKindOf(mime).toStdString();
        m["attachment_size_bytes"] = size;
        // For now path and size describe the source; ensurePrepared replaces both once the copy in
        // the outbox folder exists.
        m["_local_path"] = info.absoluteFilePath().toStdString();
        if (!a.waveform.isEmpty()) {
            Json bars = Json::array();
            for (int v : a.waveform) bars.push_back(v);
            m["attachment_media"] = Json{{"kind", "audio"}, {"waveform", bars}, {"duration_ms", a.durationMs}};
        }
        const Message msg = Message::fromJson(m, conversationId);
        // Set before the message is stored or shown, so a flush cannot get hold of it while it
        // still points to the source.
        preparingIds_.insert(msg.clientMsgId);
        // Remembers that the source may be deleted after copying; without this entry it is left
        // where it is.
        if (a.temporary) temporaryIds_.insert(msg.clientMsgId);
        accepted << msg;
        if (acceptedEach) acceptedEach->last() = true;
    }
    if (accepted.isEmpty()) return {};

    // One `stored` gate serves the whole batch, while each attachment has a `done` gate of its
    // own.
    auto stored = std::make_shared<PrepareGate>();
    QStringList ids;
    for (const Message &m : accepted) {
        ids << m.clientMsgId;
        auto done = std::make_shared<PrepareGate>();
        // Links the chain: of two files the first waits for the old tail and the second for the
        // first one's gate, and the tail ends as the second one's gate.
        auto previous = std::exchange(prepareTail_, done);
        framework::detach(prepareInChain(previous, stored, done, m.clientMsgId, conversationId),
                          QStringLiteral("prepare attachment"));
    }
    framework::detach(storeThenShow(conversationId, std::move(accepted), QString(), stored),
                      QStringLiteral("send attachments"));
    return ids;
}

QCoro::Task<void> ChatController::prepareInChain(std::shared_ptr<PrepareGate> previous, std::shared_ptr<PrepareGate> stored,
                                                 std::shared_ptr<PrepareGate> done, QString clientId,
                                                 qint64 conversationId) {
    const int run = runGeneration_;
    PrepareGate::Wait afterPrevious{previous};  // named: see framework/task.h
    co_await afterPrevious;
    PrepareGate::Wait afterStored{stored};
    co_await afterStored;
    // After a change of run nothing is prepared, but the coroutine still goes on to open its gate.
    if (run == runGeneration_) {
        try {
            auto prepare = ensurePrepared(clientId, conversationId, std::nullopt);
            co_await std::move(prepare);
        } catch (...) {
            qCDebug(lcOutbox) << "preparation of" << clientId << "failed:" << framework::describeError(std::current_exception());
        }
    }
    // Opened after success, failure and a change of run alike; the next attachment in the chain
    // would otherwise wait for good.
    done->open();
    if (run != runGeneration_) co_return;
    // The id has to go before the flush starts, because walkOutbox stops at a message that is
    // still being prepared.
    preparingIds_.remove(clientId);
    startFlushOutbox(QStringLiteral("anexo"));
}

QCoro::Task<std::optional<QString>> ChatController::sendAttachment(qint64 conversationId, QString path, QString name,
                                                                   QList<int> waveform, qint64 durationMs) {
    OutgoingAttachment a;
    a.path = path;
    a.name = name;
    a.waveform = waveform;
    a.durationMs = durationMs;
    const QStringList ids = sendAttachments(conversationId, {a});
    if (ids.isEmpty()) co_return std::nullopt;
    // No await lies between sendAttachments and this line, so the tail is still this attachment's
    // gate. The id is returned even if the preparation failed; the failure shows on the message.
    PrepareGate::Wait prepared{prepareTail_};
    co_await prepared;
    co_return ids.first();
}

QString ChatController::outboxDir() {
    // The remembered path is checked again on each call, so a folder removed meanwhile is created
    // anew.
    if (!outboxPath_.isEmpty() && QFileInfo(outboxPath_).isDir()) return outboxPath_;
    const QString dir = QDir(platform::AppPaths::applicationSupport()).filePath(QStringLiteral("outbox"));
    if (!QDir().mkpath(dir)) qCWarning(lcOutbox) << "outbox folder not created:" << dir;
    // Attachments waiting here are private, so only the owner may enter, read or write the folder.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    outboxPath_ = dir;
    return dir;
}

std::optional<Message> ChatController::findLocal(qint64 conversationId, const QString &clientId) const {
    const auto it = messageLists_.find(conversationId);
    if (it == messageLists_.end()) return std::nullopt;
    // Limited to ids below 1: the server's copy can carry the same client id and must not be taken
    // for the pending one.
    for (const Message &m : it->second->value())
        if (m.id < 1 && m.clientMsgId == clientId) return m;
    return std::nullopt;
}

// Returns the message in a state that can be uploaded. An empty result means there is nothing to
// send now: it is unknown, discarded, could not be prepared, or the run has ended. A failed
// preparation is marked on the message here, so callers need not report it.
QCoro::Task<std::optional<Message>> ChatController::ensurePrepared(QString clientId, qint64 conversationId,
                                                                   std::optional<Message> fallback) {
    const int run = runGeneration_;
    // The listed message comes before the fallback; upload passes its own copy for the case that
    // the list does not hold it.
    std::optional<Message> found = findLocal(conversationId, clientId);
    if (!found) found = fallback;
    if (!found) co_return std::nullopt;
    Message m = *found;
    if (m.localAttachmentPath.isEmpty()) co_return m;
    const QString dir = outboxDir();
    // Makes the call repeatable: a retry finds the copy of an earlier attempt and neither copies
    // nor shrinks the file again.
    if (isPreparedCopy(m.localAttachmentPath, dir, clientId)) co_return m;
    if (cancelledIds_.contains(clientId)) co_return std::nullopt;

    const QString source = m.localAttachmentPath;
    std::optional<QString> failure;
    QString prepared;
    try {
        const QFileInfo src(source);
        if (!src.exists()) throw PrepareFailure{};
        QString name = m.attachmentName.isEmpty() ? src.fileName() : m.attachmentName;
        QString mime = !m.attachmentMime.isEmpty()
                           ? m.attachmentMime
                           : mimeForName(name).value_or(QStringLiteral("application/octet-stream"));
        qint64 size = src.size();
        const QString photoTarget = QDir(dir).filePath(clientId + QStringLiteral(".jpg"));
        QFile::remove(photoTarget);  // a leftover of an attempt that did not finish
        auto photo = preparePhotoUpload(source, photoTarget, mime);
        const std::optional<QString> reduced = co_await std::move(photo);
        if (run != runGeneration_) co_return std::nullopt;
        // The reduced picture is a JPEG, so name, type and size must follow: "trip.png" becomes
        // "trip.jpg", and a name with nothing before its extension becomes "image.jpg".
        if (reduced) {
            const QString baseName = QFileInfo(name).completeBaseName();
            name = (baseName.isEmpty() ? QStringLiteral("image") : baseName) + QStringLiteral(".jpg");
            size = QFileInfo(*reduced).size();
            mime = QStringLiteral("image/jpeg");
            prepared = *reduced;
        } else {
            const QString cls = attachmentClassOf(name, mime);
            if (cls == QLatin1String("video")) {
                // The server may have changed the limit for videos since it was last read. If the
                // question fails, the last known value decides.
                try {
                    auto policy = Api::I().chat(QStringLiteral("media_policy"));
                    const Json reply = co_await std::move(policy);
                    if (json_fields::has(reply, "video_original_limit_bytes"))
                        videoOriginalLimitBytes = asInt(reply["video_original_limit_bytes"], videoOriginalLimitBytes);
                } catch (...) {
                    qCDebug(lcOutbox) << "media policy unavailable:" << framework::describeError(std::current_exception());
                }
                if (run != runGeneration_) co_return std::nullopt;
            }
            // Applied to the final type and the current limit; this is also where images that were
            // not reduced are measured.
            const qint64 limit = attachmentLimitBytes(cls, videoOriginalLimitBytes);
            if (size > limit) throw PrepareFailure{tooLargeText(cls, limit)};
            // The client id in front lets isPreparedCopy recognise the file later and keeps equal
            // names of different messages apart; fileName() strips folders from the given name.
            prepared = QDir(dir).filePath(clientId + u'-' + QFileInfo(name).fileName());
            if (!copyFileSafely(source, prepared)) throw PrepareFailure{};
        }
        // A discard during the copying knew only the source path, so the new copy has to be
        // removed here.
        if (cancelledIds_.contains(clientId)) {
            QFile::remove(prepared);
            co_return std::nullopt;
        }
        Message copy = m;
        copy.attachmentName = name;
        copy.attachmentMime = mime;
        copy.attachmentSize = size;
        copy.localAttachmentPath = prepared;
        // The list gets the new path first; a retry that looks the message up from here on finds
        // the prepared copy.
        replaceLocal(conversationId, clientId, [copy](const Message &) { return copy; });
        // The row names the prepared copy before its temporary source goes.
        if (copy.inOutbox()) {
            auto put = LocalDb::I().putOutboxMessage(conversationId, copy);
            co_await std::move(put);
        }
        // remove() is true only for an id that was entered as temporary, so a file the user picked
        // from their own folders is not deleted.
        if (temporaryIds_.remove(clientId)) QFile::remove(source);
        if (cancelledIds_.contains(clientId)) {
            QFile::remove(prepared);
            co_return std::nullopt;
        }
        co_return copy;
    } catch (const PrepareFailure &f) {
        failure = f.text;
    } catch (...) {
        qCWarning(lcOutbox) << "preparation of" << clientId << "failed:" << framework::describeError(std::current_exception());
        failure = QString();
    }
    // The run may have ended during the failed attempt, and the message is then not marked.
    if (run != runGeneration_) co_return std::nullopt;
    const QString text = failure->isEmpty() ? s(QStringLiteral("outbox_attachment_copy_failed")) : *failure;
    // Passes the attempts unchanged: a preparation that failed does not count as a try at sending.
    markFailed(conversationId, clientId, m.sendAttempts, text);
    co_return std::nullopt;
}

// ---- the outbox

QCoro::Task<void> ChatController::flushOutbox(QString reason, bool force) {
    // Nobody signed in, or the store not yet claimed for this user: nothing of it is sent.
    if (Session::I().token().isEmpty() || !cacheClaimed_) co_return;
    // One walk at a time keeps the order of the messages. However many requests arrive during it,
    // they lead to a single further walk.
    if (flushing_) {
        flushAgain_ = true;
        co_return;
    }
    flushAgain_ = false;
    flushing_ = true;
    const int run = runGeneration_;
    // The exception is held back so that the flags are reset first; leaving with flushing_ set
    // would block later flushes.
    std::exception_ptr error;
    try {
        auto walk = walkOutbox(reason, force, run);
        co_await std::move(walk);
    } catch (...) {
        error = std::current_exception();
    }
    // After a change of run the flags belong to the new one and may already guard its own walk.
    if (run == runGeneration_) {
        flushing_ = false;
        if (flushAgain_) {
            flushAgain_ = false;
            framework::detach(flushOutbox(QStringLiteral("queued while uploading")), QStringLiteral("outbox"));
        }
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> ChatController::walkOutbox(QString reason, bool force, int run) {
    // The rows on disk come first, so for a client id found in both places the stored version is
    // the one sent.
    auto read = LocalDb::I().outbox();
    const QList<Message> rows = co_await std::move(read);
    if (run != runGeneration_) co_return;
    QList<Message> waiting;
    QSet<QString> seen;
    for (const Message &m : rows)
        if (!m.clientMsgId.isEmpty() && !seen.contains(m.clientMsgId)) {
            seen.insert(m.clientMsgId);
            waiting << m;
        }
    // Adds the user's waiting or failed messages that have no row, such as one whose write did not
    // succeed.
    for (const auto &[id, list] : messageLists_)
        for (const Message &m : list->value())
            if (m.isMine && (m.isPending() || m.isFailed()) && !m.clientMsgId.isEmpty() && !seen.contains(m.clientMsgId)) {
                seen.insert(m.clientMsgId);
                waiting << m;
            }
    // Rows and listed messages were gathered from two places; sorting restores the order of the
    // conversation, and equal ones keep their relative place.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Message &a, const Message &b) { return compareMessages(a, b) < 0; });
    outboxCount.set(static_cast<int>(waiting.size()));
    if (waiting.isEmpty()) co_return;
    // Offline, the walk ends with a retry on the timer. A forced flush tries anyway, in case the
    // reported state is wrong.
    if (!Net::I().online().value() && !force) {
        scheduleRetry();
        co_return;
    }
    for (const Message &m : waiting) {
        // Later messages wait behind one still being stored or prepared; its end starts a new run.
        if (storingIds_.contains(m.clientMsgId) || preparingIds_.contains(m.clientMsgId)) break;
        if (cancelledIds_.contains(m.clientMsgId)) continue;
        const bool stale = staleIds_.contains(m.clientMsgId);
        // A message the server called stale waits for the user; automatic flushes pass over it and
        // go on with the next.
        if (stale && reason != kManual) continue;
        // upload changes and merges into the message list, so the stored messages have to be in it
        // first.
        auto load = ensureLoaded(m.conversationId);
        co_await std::move(load);
        if (run != runGeneration_) co_return;
        // The second argument tells the server that the user asked for this stale message by hand.
        auto send = upload(m, reason == kManual && stale);
        const bool goOn = co_await std::move(send);
        if (run != runGeneration_) co_return;
        // False means the trouble may pass. The walk stops here so that later messages do not
        // overtake this one, and the timer tries again.
        if (!goOn) {
            scheduleRetry();
            break;
        }
    }
    // Counted again from disk, since sent and discarded messages have lost their rows during the
    // walk.
    auto recount = LocalDb::I().outbox();
    const QList<Message> left = co_await std::move(recount);
    if (run == runGeneration_) outboxCount.set(static_cast<int>(left.size()));
}

void ChatController::scheduleRetry() {
    // A retry already scheduled stays as it is: further failures neither postpone it nor raise the
    // attempt number that sets the delay.
    if (retryTimer.isActive()) return;
    retryTimer.setCallback([this] { startFlushOutbox(QStringLiteral("retry")); });
    retryTimer.start(outboxRetryDelay(retryAttempt_));
    ++retryAttempt_;
}

QCoro::Task<void> ChatController::retryNow() {
    // Goes out even when the device is reported offline and includes stale messages; awaiting it
    // lets the caller see the end and a possible exception.
    auto run = flushOutbox(kManual, true);
    co_await std::move(run);
}

QCoro::Task<void> ChatController::discardPending(Message message) {
    const QString cid = message.clientMsgId;
    const qint64 conv = message.conversationId;
    // Entered before the token is cancelled: the interrupted upload then finds its id here and
    // ends quietly instead of marking the message as failed.
    cancelledIds_.insert(cid);
    if (const CancelHandle token = uploadTokens_.value(cid)) token->cancel();
    if (hasMessageList(conv)) {
        auto list = messagesFor(conv);
        QList<Message> next = list->value();
        const QString key = message.key();
        next.removeIf([&key](const Message &m) { return m.key() == key; });
        list->force(std::move(next));
    }
    try {
        // The row goes before the file. A stop in between leaves at most an unused file, not a row
        // that names a missing one.
        auto remove = LocalDb::I().deleteByClientId(cid);
        co_await std::move(remove);
    } catch (...) {
        qCWarning(lcOutbox) << "outbox row of" << cid << "not removed:" << framework::describeError(std::current_exception());
    }
    const QString path = message.localAttachmentPath;
    if (temporaryIds_.remove(cid) && !path.isEmpty()) QFile::remove(path);
    // Only a name starting with the client id belongs to the outbox; an original that was never
    // copied stays where it is.
    if (!path.isEmpty() && QFileInfo(path).fileName().startsWith(cid)) removeCompanions(path);
    schedulePersist(conv);
}

void ChatController::cancelUpload(const QString &clientId) {
    std::optional<Message> last;
    for (const auto &[id, list] : messageLists_)
        for (const Message &m : list->value())
            if (m.isMine && m.clientMsgId == clientId && (m.isPending() || m.isFailed())) last = m;
    // Started after the loops because discardPending replaces the list they are walking through.
    if (last) framework::detach(discardPending(*last), QStringLiteral("discard"));
}

// ---- sending one message

void ChatController::replaceLocal(qint64 conversationId, const QString &clientId,
                                  const std::function<Message(Message)> &change) {
    // A conversation without a list is left so; asking messagesFor would be pointless, as there is
    // no local copy to change.
    if (!hasMessageList(conversationId)) return;
    auto list = messagesFor(conversationId);
    QList<Message> next = list->value();
    // Views can use the position only if exactly one message changed, so several matches are
    // published as `Other`. Without a match nothing is published or stored.
    qsizetype changed = 0, at = -1;
    for (qsizetype i = 0; i < next.size(); ++i)
        if (Message &m = next[i]; m.id < 1 && m.clientMsgId == clientId) {
            m = change(m);
            ++changed;
            at = i;
        }
    if (!changed) return;
    publishMessages(conversationId, std::move(next),
                    changed == 1 ? MessageListChange::Kind::Replaced : MessageListChange::Kind::Other, at);
    schedulePersist(conversationId);
}

void ChatController::markFailed(qint64 conversationId, const QString &clientId, qint64 attempts, const QString &error) {
    // Goes through replaceLocal, so only the local copy is touched, and a message discarded
    // meanwhile is not brought back.
    replaceLocal(conversationId, clientId, [attempts, error](Message m) {
        m.sendState = QStringLiteral("failed");
        m.sendAttempts = attempts;
        m.lastSendError = error;
        return m;
    });
}

void ChatController::setUploadProgress(const QString &clientId, std::optional<double> fraction) {
    if (clientId.isEmpty()) return;
    QMap<QString, double> next = uploadProgress.value();
    // No fraction means the bar goes away; an id without one causes no update.
    if (!fraction) {
        if (!next.remove(clientId)) return;
    } else {
        // Steps below one percent are not published: after 0.50 a 0.505 is skipped and 0.52
        // passes. The comparison is with the last published value, so small steps add up, and a
        // finished upload passes regardless.
        if (const auto it = next.constFind(clientId); it != next.constEnd() && std::abs(*fraction - *it) < 0.01 && *fraction < 1.0)
            return;
        next.insert(clientId, std::clamp(*fraction, 0.0, 1.0));
    }
    uploadProgress.force(std::move(next));
}

void ChatController::finishUpload(const QString &clientId) {
    uploadTokens_.remove(clientId);
    // The maps are published only if they held the id, which spares the views empty updates when a
    // plain text is done.
    if (uploadStates.value().contains(clientId)) {
        auto next = uploadStates.value();
        next.remove(clientId);
        uploadStates.force(std::move(next));
    }
    if (uploadDetails.value().contains(clientId)) {
        auto next = uploadDetails.value();
        next.remove(clientId);
        uploadDetails.force(std::move(next));
    }
    setUploadProgress(clientId, std::nullopt);
}

// Sends one message and says whether the walk may go on. True covers more than success: a message
// that was discarded, refused for good or could not be prepared does not hold up the next one.
// False is left for failures that may pass.
QCoro::Task<bool> ChatController::upload(Message message, bool resendConfirmed) {
    const QString cid = message.clientMsgId;
    const qint64 conv = message.conversationId;
    const int run = runGeneration_;
    if (cancelledIds_.contains(cid)) co_return true;
    Message m = message;
    if (!m.localAttachmentPath.isEmpty()) {
        auto prepare = ensurePrepared(cid, conv, m);
        const std::optional<Message> prepared = co_await std::move(prepare);
        if (run != runGeneration_ || !prepared) co_return true;
        m = *prepared;
    }
    // discardPending finds the running request through this map, so the token has to be entered
    // before the first request starts.
    CancelHandle token = uploadTokens_.value(cid);
    if (!token) {
        token = std::make_shared<CancelToken>();
        uploadTokens_.insert(cid, token);
    }
    // Counted before sending: after two attempts the message shows as pending with 3, and a
    // failure below records the same 3.
    const qint64 attempt = m.sendAttempts + 1;
    replaceLocal(conv, cid, [attempt](Message x) {
        x.sendState = QStringLiteral("pending");
        x.sendAttempts = attempt;
        return x;
    });

    // Reply means the answer is processed further down, Done that the case was settled on the
    // spot. Refused is a 2xx answer saying no, Permanent a problem with the file or a stalled
    // upload, and Transient the starting assumption for everything else.
    enum class Outcome { Reply, Done, Refused, Permanent, Transient };
    Outcome outcome = Outcome::Reply;
    Json reply;
    QString failureText;
    std::optional<ApiException> apiFailure;
    try {
        Json fields = commonFields(m, resendConfirmed);
        if (!m.mediaId.isEmpty()) {
            fields["media_id"] = m.mediaId.toStdString();
            auto call = Api::I().chat(QStringLiteral("send_media"), fields, std::nullopt, token);
            reply = co_await std::move(call);
        } else if (!m.localAttachmentPath.isEmpty()) {
            if (cancelledIds_.contains(cid)) {
                outcome = Outcome::Done;
            } else {
                auto states = uploadStates.value();
                states.insert(cid, QStringLiteral("uploading"));
                uploadStates.force(std::move(states));
                const QFileInfo file(m.localAttachmentPath);
                // A missing file gets its own text at once. Done keeps the general failure
                // handling from overwriting it and lets the walk go on.
                if (!file.exists()) {
                    markFailed(conv, cid, attempt, s(QStringLiteral("outbox_attachment_missing")));
                    outcome = Outcome::Done;
                } else {
                    // Opened once as a test, so that an unreadable file ends as Permanent; as a
                    // failed request it would be retried over and over.
                    QFile probe(m.localAttachmentPath);
                    if (!probe.open(QIODevice::ReadOnly))
                        throw UnreadableAttachment(("cannot read " + m.attachmentName).toStdString());
                    probe.close();
                    const qint64 size = file.size();
                    // A file of exactly kSingleUploadMaxBytes still goes in one request; one byte
                    // more takes the route in parts.
                    if (size <= kSingleUploadMaxBytes) {
                        MultipartForm form;
                        form.addField(QStringLiteral("action"), QStringLiteral("send_attachment"));
                        for (auto it = fields.begin(); it != fields.end(); ++it)
                            form.addField(QString::fromStdString(it.key()), Api::formText(it.value()));
                        // Conversation and text are sent a second time under these names, beside
                        // conversation_id and body from the common fields.
                        form.addField(QStringLiteral("chat_id"), QString::number(conv));
                        form.addField(QStringLiteral("message"), m.body);
                        form.addField(QStringLiteral("attachment_name"), m.attachmentName);
                        form.addFilePath(QStringLiteral("file"), m.localAttachmentPath, m.attachmentName,
                                         m.attachmentMime.isEmpty() ? QStringLiteral("application/octet-stream")
                                                                    : m.attachmentMime);
                        ApiMultipartOptions options;
                        options.cancelToken = token;
                        // The id is captured by value since the callback is used while the
                        // coroutine is suspended. A total below 1 counts as 0, which avoids a
                        // division by zero.
                        options.onSend = [this, cid](qint64 sent, qint64 total) {
                            setUploadProgress(cid, total < 1 ? 0.0 : static_cast<double>(sent) / static_cast<double>(total));
                        };
                        auto call = Api::I().chatMultipart(QStringLiteral("send_attachment"), std::move(form), options);
                        reply = co_await std::move(call);
                    } else {
                        auto parts = uploadInParts(m, m.localAttachmentPath, size, token);
                        reply = co_await std::move(parts);
                    }
                    if (run == runGeneration_) setUploadProgress(cid, std::nullopt);
                }
            }
        } else {
            fields["chat_id"] = conv;
            fields["message"] = m.body.toStdString();
            auto call = Api::I().chat(QStringLiteral("send_message"), fields, std::nullopt, token);
            reply = co_await std::move(call);
        }
        // A 2xx answer can still refuse the message.
        if (outcome == Outcome::Reply && reply.is_object() && json_fields::has(reply, "ok") && !asBool(reply["ok"], true)) {
            outcome = Outcome::Refused;
            const Json &text = json_fields::at(reply, "message");
            // On success `message` holds the message object, so it serves as an error text only
            // when it is a string.
            apiFailure = ApiException(200, text.is_string() ? asStr(text) : QString(), reply);
        }
    } catch (const ApiException &e) {
        apiFailure = e;
        // Provisional: the status is judged below, where isPermanentRefusal can still let the walk
        // go on.
        outcome = Outcome::Transient;
    } catch (const UnreadableAttachment &e) {
        failureText = QString::fromUtf8(e.what());
        outcome = Outcome::Permanent;
    } catch (const UploadStalled &e) {
        failureText = QString::fromUtf8(e.what());
        outcome = Outcome::Permanent;
    } catch (...) {
        failureText = framework::describeError(std::current_exception());
        outcome = Outcome::Transient;
    }
    if (run != runGeneration_) co_return true;  // stopped meanwhile: the row stays for the next start
    // The discard has already removed the message and its row, so neither a failure nor an answer
    // is applied to it.
    if (cancelledIds_.contains(cid)) {
        finishUpload(cid);
        co_return true;
    }
    if (outcome == Outcome::Done) {
        finishUpload(cid);
        co_return true;
    }
    if (outcome != Outcome::Reply) {
        setUploadProgress(cid, std::nullopt);
        bool goOn = outcome != Outcome::Transient;
        if (apiFailure) {
            const ApiException &e = *apiFailure;
            qCWarning(lcOutbox).noquote() << "zelto-outbox FAILED" << cid << "HTTP" << e.status << ":" << e.message
                                          << QString::fromStdString(e.body.dump());
            QString text = e.message;
            // A refusal without a text shows its code, and without a code the general message, so
            // the user sees some reason.
            if (text.isEmpty() && outcome == Outcome::Refused)
                text = e.code().isEmpty() ? s(QStringLiteral("outbox_failed")) : e.code();
            markFailed(conv, cid, attempt, text);
            // From now on automatic walks skip this message until it is sent or the user retries
            // by hand.
            if (e.code() == QLatin1String("stale_outbox")) staleIds_.insert(cid);
            // A status that repeating cannot change frees the way for later messages; any other
            // keeps them waiting for the retry.
            goOn = outcome == Outcome::Refused || isPermanentRefusal(e.status);
        } else {
            qCWarning(lcOutbox).noquote() << "zelto-outbox FAILED" << cid << ":" << failureText;
            markFailed(conv, cid, attempt, failureText);
        }
        finishUpload(cid);
        co_return goOn;
    }

    // The server has the message.
    QList<Message> received;
    // The answer may hold several messages or a single object; a non-empty list takes precedence.
    // Neither of the two leaves `received` empty.
    const Json &list = json_fields::at(reply, "messages");
    if (list.is_array() && !list.empty()) {
        for (const Json &x : list)
            if (x.is_object()) received << Message::fromJson(x, conv);
    } else if (const Json &one = json_fields::at(reply, "message"); one.is_object()) {
        received << Message::fromJson(one, conv);
    }
    if (const Json &c = json_fields::at(reply, "conversation"); c.is_object() && !c.empty())
        upsertConversation(Conversation::fromJson(c), true);
    // The answer's copy of a reply keeps the quote the pending copy showed.
    for (Message &x : received)
        if (x.clientMsgId == cid || (x.clientMsgId.isEmpty() && received.size() == 1)) keepLocalReply(x, m);
    if (!received.isEmpty()) {
        if (hasMessageList(conv)) {
            auto mine = messagesFor(conv);
            QList<Message> next = mine->value();
            // The local copy with its id below 1 is taken out first, so that the merged server
            // copy stands in its place.
            next.removeIf([&cid](const Message &x) { return x.id < 1 && x.clientMsgId == cid; });
            mine->force(std::move(next));
        }
        mergeMessages(conv, received, false, cid);
        schedulePersist(conv);
    } else {
        // The server accepted the message without returning it, so the local copy stays in the
        // list, marked as sent.
        replaceLocal(conv, cid, [](Message x) {
            x.sendState = QStringLiteral("sent");
            return x;
        });
    }
    if (!m.localAttachmentPath.isEmpty()) {
        // `m` is the message after ensurePrepared, so this path is the copy in the outbox folder
        // and not the user's original.
        for (const QString &p : {m.localAttachmentPath, m.localAttachmentPath + QStringLiteral(".compressed.mp4"),
                                 m.localAttachmentPath + QStringLiteral(".compressed.mp4.done")}) {
            if (QFileInfo::exists(p) && !QFile::remove(p)) break;
        }
    }
    try {
        auto remove = LocalDb::I().deleteByClientId(cid);
        co_await std::move(remove);
    } catch (...) {
        qCWarning(lcOutbox) << "outbox row of" << cid << "not removed:" << framework::describeError(std::current_exception());
    }
    staleIds_.remove(cid);
    // A success shows the connection works, so the next failure starts again with the first delay.
    retryAttempt_ = 0;
    // Concerns a website chat assigned to someone other than the user; the claim is detached and
    // cannot delay the next message.
    if (const auto c = conversation(conv); c && c->isSite() && c->assignedUserId != me().id && seams.claimAfterSend)
        framework::detach(seams.claimAfterSend(conv), QStringLiteral("claim after send"));
    finishUpload(cid);
    co_return true;
}

// Announces the file, sends it in pieces from the offset the server names, and closes with a
// request that creates the message. The returned JSON is handled by upload like the answer to a
// single request. Failures leave as exceptions whose type decides there whether the message is
// tried again.
QCoro::Task<Json> ChatController::uploadInParts(Message message, QString file, qint64 size, CancelHandle token) {
    const QString cid = message.clientMsgId;
    Json begin = Json::object();
    begin["conversation_id"] = message.conversationId;
    begin["client_msg_id"] = cid.toStdString();
    begin["name"] = message.attachmentName.toStdString();
    begin["size"] = size;
    begin["mime"] = message.attachmentMime.toStdString();
    begin["ui_lang"] = AppLang::apiLang().toStdString();
    auto beginCall = Api::I().chat(QStringLiteral("upload_begin"), begin, std::nullopt, token);
    const Json started = co_await std::move(beginCall);
    // An upload completed earlier is answered with its message right away, so no bytes are sent a
    // second time.
    if (asBool(json_fields::at(started, "done")) && json_fields::at(started, "message").is_object()) co_return started;

    const QString uploadId = asStr(json_fields::at(started, "upload_id"));
    // Without a chunk_size the default applies. One that is given but below 1 is an error, since
    // pieces of that size would not move the upload forward.
    const qint64 chunk = json_fields::has(started, "chunk_size") ? readOffset(started["chunk_size"], 0) : kDefaultChunkBytes;
    if (chunk < 1) throw UploadStalled("the server gave a chunk size of " + std::to_string(chunk));
    // Keeps offsets from the server within the file: with a size of 100, a reported 120 becomes
    // 100 and -5 becomes 0.
    const auto clampOffset = [size](qint64 v) { return std::clamp<qint64>(v, 0, size); };
    // An offset above 0 continues an interrupted upload, and the progress starts from there too.
    qint64 received = clampOffset(readOffset(json_fields::at(started, "received"), 0));
    setUploadProgress(cid, static_cast<double>(received) / static_cast<double>(size));

    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) throw UnreadableAttachment(("cannot read " + message.attachmentName).toStdString());
    // Told the offset after each round: the server may repeat an offset or go back, and the loop
    // condition alone would not end then.
    ChunkProgressGuard guard(received);
    while (received < size) {
        // Left by exception because there is no answer to return; upload sees the cancelled id
        // before it looks at the failure.
        if (cancelledIds_.contains(cid)) throw ApiException(0, QStringLiteral("cancelled"), Json{{"error", "cancelled"}});
        // The last piece is shorter: a size of 100 with chunks of 40 gives 40, 40 and 20.
        const qint64 n = std::min(chunk, size - received);
        QByteArray bytes;
        if (source.seek(received)) bytes = source.read(n);
        // Fewer bytes than asked for mean the file shrank or became unreadable; sending them would
        // shift what follows.
        if (bytes.size() != n) throw UnreadableAttachment(("cannot read " + message.attachmentName).toStdString());
        MultipartForm form;
        form.addField(QStringLiteral("action"), QStringLiteral("upload_chunk"));
        form.addField(QStringLiteral("upload_id"), uploadId);
        form.addField(QStringLiteral("offset"), QString::number(received));
        form.addFile(QStringLiteral("chunk"), bytes, QStringLiteral("part.bin"), QStringLiteral("application/octet-stream"));
        bytes.clear();
        ApiMultipartOptions options;
        options.cancelToken = token;
        // A copy of this round's start, because `received` changes later. With a base of 40, 10
        // bytes sent and a size of 100 the bar shows 0.5.
        const qint64 base = received;
        options.onSend = [this, cid, base, size](qint64 sent, qint64) {
            setUploadProgress(cid, static_cast<double>(sent + base) / static_cast<double>(size));
        };
        std::optional<qint64> resync;
        try {
            auto call = Api::I().chatMultipart(QStringLiteral("upload_chunk"), std::move(form), options);
            const Json answer = co_await std::move(call);
            // An answer without an offset counts as acceptance of the whole piece.
            received = clampOffset(readOffset(json_fields::at(answer, "received"), received + n));
        } catch (const ApiException &e) {
            // A 409 that names an offset is no failure but a correction: the loop continues from
            // the server's position. Other errors go up to upload.
            if (e.status != 409 || !json_fields::has(e.body, "received")) throw;
            resync = clampOffset(readOffset(e.body["received"], 0));
        }
        // After a correction no progress is published here; the next piece reports from the new
        // position.
        if (resync) received = *resync;
        else setUploadProgress(cid, static_cast<double>(received) / static_cast<double>(size));
        guard.after(received);
    }
    source.close();
    if (cancelledIds_.contains(cid)) throw ApiException(0, QStringLiteral("cancelled"), Json{{"error", "cancelled"}});

    Json finish = Json::object();
    finish["upload_id"] = uploadId.toStdString();
    // Text, reply and mentions travel with this last request; the conversation and the client id
    // were given at the beginning.
    finish["body"] = message.body.toStdString();
    if (message.replyToMessageId > 0) finish["reply_to_message_id"] = message.replyToMessageId;
    const QList<qint64> mentions = mentionIdsOf(message);
    if (!mentions.isEmpty()) {
        finish["mentions"] = idList(mentions).dump();
        finish["mention_user_ids"] = idList(mentions).dump();
    }
    finish["ui_lang"] = AppLang::apiLang().toStdString();
    auto finishCall = Api::I().chat(QStringLiteral("upload_finish"), finish, kUploadFinishTimeout, token);
    co_return co_await std::move(finishCall);
}

} // namespace zelto
