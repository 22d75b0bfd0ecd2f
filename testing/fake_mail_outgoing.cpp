/*
 * Keeps drafts, records sent mails and adds scheduled ones to a list that FakeScheduledSends owns.
 * FakeMailOutgoing::answer first settles whether the request is one of its three POST paths, then
 * whether the mailbox may be written to, and only then reads the content. Checks come before
 * changes, so a refused send or schedule leaves its draft in place. An accepted one ends in
 * dropDraft, which also tells the owner through onDraftGone.
 */
#include "testing/fake_mail_outgoing.h"

#include "testing/fake_mail_folders.h"

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse refusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

QString textOf(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

void FakeMailOutgoing::dropDraft(qint64 uid) {
    drafts_.erase(uid);
    // Runs even when drafts_ held no such uid, since the owner may list drafts that were never
    // saved here. Calling an unset std::function would throw, hence the test.
    if (onDraftGone) onDraftGone(uid);
}

FakeSentMail FakeMailOutgoing::readSend(const RecordedRequest &request) {
    FakeSentMail mail;
    for (const RecordedPart &p : request.parts) {
        // A part counts as a file by its name or by having a file name, and only its size is kept.
        // A text field sent twice keeps the last value.
        if (p.name == QLatin1String("files") || !p.fileName.isEmpty()) mail.files.push_back({p.fileName, qint64(p.bytes.size())});
        else mail.fields[p.name] = QString::fromUtf8(p.bytes);
    }
    return mail;
}

std::optional<FakeResponse> FakeMailOutgoing::answer(const QString &path, const RecordedRequest &request, bool readOnly,
                                                     FakeScheduledSends &scheduled, qint64 nowMs) {
    if (request.method != QLatin1String("POST")) return std::nullopt;
    const bool draft = path == QLatin1String("draft");
    const bool send = path == QLatin1String("send");
    const bool schedule = path == QLatin1String("schedule");
    if (!draft && !send && !schedule) return std::nullopt;
    if (readOnly) return refusal(403, "read_only_mailbox", "");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (draft) {
        const Json given = body.value("draftUid", Json());
        // The counter moves only for a draft without an integer uid: the first gets 9001, the next
        // 9002. A passed uid replaces the whole draft kept under it.
        const qint64 uid = given.is_number_integer() ? given.get<qint64>() : nextDraftUid_++;
        Json kept = body;
        kept.erase("draftUid");
        drafts_[uid] = kept;
        return FakeResponse::json(Json{{"ok", true}, {"draftUid", uid}});
    }
    if (send) {
        FakeSentMail mail = readSend(request);
        if (mail.files.size() > size_t(kMaxFiles))
            return refusal(400, "attachment_count_limit", "Limit of 10 files per message");
        // Both limits are inclusive: 10 files pass and 11 do not; a file of exactly 26214400 bytes
        // passes.
        for (const FakeSentMail::File &f : mail.files)
            if (f.size > kMaxFileBytes) return refusal(400, "attachment_too_large", "");
        // Must come before the move below, which empties the fields.
        if (const auto it = mail.fields.find(QStringLiteral("draftUid")); it != mail.fields.end()) dropDraft(it->second.toLongLong());
        sent_.push_back(std::move(mail));
        return FakeResponse::json(Json{{"ok", true}, {"savedToSent", savedToSent_}});
    }
    const Json fireAt = body.value("fireAt", Json());
    if (!fireAt.is_number_integer()) return refusal(400, "invalid", "fireAt must be milliseconds since the epoch.");
    if (fireAt.get<qint64>() < nowMs) return refusal(400, "invalid_time", "The time is in the past.");
    const QString id = QStringLiteral("sch-new-%1").arg(++scheduledCount_);
    std::vector<Json> list = scheduled.sends();
    list.push_back(Json{{"id", id.toStdString()},
                        {"to", textOf(body, "to").toStdString()},
                        {"subject", textOf(body, "subject").toStdString()},
                        {"preview", textOf(body, "body").left(80).toStdString()},
                        {"fireAt", fireAt},
                        {"attachCount", 0}});
    // Earliest first; being stable, the sort puts the new mail after those already set for the
    // same time.
    std::stable_sort(list.begin(), list.end(),
                     [](const Json &a, const Json &b) { return a.value("fireAt", qint64(0)) < b.value("fireAt", qint64(0)); });
    scheduled.set(std::move(list));
    if (const Json uid = body.value("draftUid", Json()); uid.is_number_integer()) dropDraft(uid.get<qint64>());
    return FakeResponse::json(Json{{"ok", true}, {"id", id.toStdString()}});
}

} // namespace testing_support
