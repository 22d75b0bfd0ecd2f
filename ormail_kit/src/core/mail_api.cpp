/*
 * Turns typed calls into requests on the client held by the app state, and turns the replies into
 * records. The public methods are plain functions that build a path and a query or body, then
 * return the task of a free coroutine given a pointer to the state, so the state must outlive each
 * running task. Plain requests go through getJson and postJson, reads with an offline copy through
 * getCached, and queued jobs through pollJob. Sending and switching mailboxes also deal with the
 * mail identity, which may change while a request waits.
 */
#include "ormail_kit/src/core/mail_api.h"

#include "ormail_kit/src/core/free.h"

#include "framework/clock.h"

namespace ormail_kit {

namespace {

// Each operation runs as a free coroutine over the process-wide state, so it
// never reaches back into a MailApi that its screen dropped meanwhile.

std::string str(const QString &s) { return s.toStdString(); }

// Path and query are taken by value so that the coroutine frame owns them; references to a
// caller's locals could dangle after the first suspension.
QCoro::Task<Json> getJson(AppState *st, QString path, Json query = Json::object(),
                          std::optional<Duration> timeout = {}) {
    GetOptions options;
    options.query = std::move(query);
    options.timeout = timeout;
    co_return co_await st->api().get(std::move(path), std::move(options));
}

QCoro::Task<Json> postJson(AppState *st, QString path, Json body = Json::object(),
                           std::optional<Duration> timeout = {}) {
    PostOptions options;
    options.json = std::move(body);
    options.timeout = timeout;
    co_return co_await st->api().post(std::move(path), std::move(options));
}

// Runs `task` and hands its reply to `read`.
template <typename R, typename F>
QCoro::Task<R> then(QCoro::Task<Json> task, F read) {
    // `read` was taken by value and so lives in the frame until the reply is there. If the request
    // throws, `read` is not run and the error passes to whoever awaits this task.
    const Json reply = co_await std::move(task);
    co_return read(reply);
}

template <typename T>
QCoro::Task<std::vector<T>> listOf(QCoro::Task<Json> task, const char *key) {
    // The reply is kept in a local so that it stays alive while recordsOf reads the list under
    // `key`.
    const Json reply = co_await std::move(task);
    co_return recordsOf<T>(reply, key);
}


// POST, then GET `jobPath`/<jobId> every 1.2 s while the reply says it is
// pending; polling stops (ApiError "ai_abandoned") once `keepPolling` says no.
QCoro::Task<Json> pollJob(AppState *st, QString path, QString jobPath, Json body, std::function<bool()> keepPolling = {}) {
    Json reply = co_await postJson(st, path, std::move(body));
    const Json &jobId = member(reply, "jobId");
    // A reply without a jobId was answered at once and is already the final result.
    if (jobId.is_null()) co_return reply;
    // The id is copied to text here because `jobId` refers into `reply`, which the loop overwrites
    // with each new answer.
    const QString job = _s(jobId);
    // The limit counts from the answer to the POST, not from its start. With pauses of 1200 ms in
    // 150000 ms there is room for about 125 GETs, fewer when the requests themselves take time.
    const framework::TimePoint deadline = framework::Clock::I().now() + MailApi::kJobLimit;
    for (;;) {
        // The deadline is looked at only between rounds, so a GET begun shortly before it may
        // still finish later and deliver its result.
        if (framework::Clock::I().now() >= deadline) throw ApiError(0, QStringLiteral("ai_timeout"));
        co_await framework::sleepFor(MailApi::kJobPause);
        // Asked after the pause and before the GET, so an asker who left during the pause costs no
        // further request. An empty function means polling goes on until the result or the
        // deadline.
        if (keepPolling && !keepPolling()) throw ApiError(0, QStringLiteral("ai_abandoned"));
        reply = co_await getJson(st, jobPath + job);
        // Only the boolean true keeps the loop going; a reply where "pending" is missing or of
        // another type counts as finished.
        if (!_b(member(reply, "pending"))) co_return reply;
    }
}

// The six texts go in even when empty. The draftUid is left out here, and saveDraft and schedule
// add it themselves when the draft has one.
Json draftBody(const MailDraft &d) {
    Json body{{"to", str(d.to)},       {"cc", str(d.cc)},     {"bcc", str(d.bcc)},
              {"subject", str(d.subject)}, {"body", str(d.body)}, {"bodyHtml", str(d.bodyHtml)}};
    return body;
}

QCoro::Task<Json> sendMail(AppState *st, MailDraft d, std::vector<MailUpload> files,
                           std::optional<MailIdentity> identity, platform::ProgressFn onProgress) {
    // The identity is fixed before anything is awaited, so both checks compare the state with the
    // same mailbox. A caller that captured one earlier, such as when the message was opened,
    // passes it in to cover that time as well.
    const MailIdentity id = identity ? *identity : st->captureMailIdentity();
    id.check(*st);
    platform::MultipartForm form;
    form.addField(QStringLiteral("to"), d.to);
    // Unlike draftBody, the form leaves out an empty cc, bcc or bodyHtml, while to, subject and
    // body are present even when empty.
    if (!d.cc.isEmpty()) form.addField(QStringLiteral("cc"), d.cc);
    if (!d.bcc.isEmpty()) form.addField(QStringLiteral("bcc"), d.bcc);
    form.addField(QStringLiteral("subject"), d.subject);
    form.addField(QStringLiteral("body"), d.body);
    if (!d.bodyHtml.isEmpty()) form.addField(QStringLiteral("bodyHtml"), d.bodyHtml);
    if (d.draftUid) form.addField(QStringLiteral("draftUid"), QString::number(*d.draftUid));
    for (const MailUpload &f : files) {
        // A path wins over bytes: with filePath set, `bytes` is ignored. Several files repeat the
        // same field name "files".
        if (f.filePath.isEmpty()) form.addFile(QStringLiteral("files"), f.bytes, f.fileName, f.contentType);
        else form.addFilePath(QStringLiteral("files"), f.filePath, f.fileName, f.contentType);
    }
    PostOptions options;
    options.form = std::move(form);
    options.timeout = MailApi::kSendTimeout;
    options.onSend = std::move(onProgress);
    // The second check closes the gap between building the form and the request leaving, in which
    // the active mailbox can change. The closure holds its own copy of the identity.
    options.beforeSend = [st, id] { id.check(*st); };
    co_return co_await st->api().post(QStringLiteral("send"), std::move(options));
}

QCoro::Task<void> switchTo(AppState *st, QString email) {
    // The change is opened before the request and closed on both the normal and the failing way
    // out; a way out without the closing call would leave the state in the middle of a change.
    st->beginMailIdentityChange();
    try {
        Json body = Json::object();
        body["email"] = str(email);
        co_await postJson(st, QStringLiteral("accounts/switch"), std::move(body));
        // The service's answer to the switch is not used; the profile is read again instead. A
        // refresh that gives no profile ends the change with false but does not throw, so the
        // caller's task still completes.
        const std::optional<Me> me = co_await st->refreshMe();
        st->endMailIdentityChange(me.has_value());
    } catch (...) {
        // The state is closed before the error goes on, so a caller that handles it already sees
        // the change ended.
        st->endMailIdentityChange(false);
        throw;
    }
}

QCoro::Task<MessagesPage> cachedPage(AppState *st, QString path, Json query) {
    const CachedResult got = co_await st->api().getCached(std::move(path), std::move(query));
    // The flag travels with the page so that a list can tell an offline copy from a live answer.
    co_return MessagesPage::fromJson(got.data, got.fromCache);
}

template <typename T>
QCoro::Task<T> cachedRead(AppState *st, QString path) {
    // The origin of the data is dropped here, so callers cannot tell a stored copy from a live
    // answer; serviceSettings exists for the one case that must.
    const CachedResult got = co_await st->api().getCached(std::move(path));
    co_return T::fromJson(got.data);
}

QCoro::Task<std::optional<Settings>> serviceSettings(AppState *st) {
    const CachedResult got = co_await st->api().getCached(QStringLiteral("settings"));
    if (got.fromCache) co_return std::nullopt;
    co_return Settings::fromJson(got.data);
}

// The document a save answers is the whole of the settings: it becomes the
// stored copy that an offline read finds, unless the mailbox or the session
// changed while the save ran.
QCoro::Task<Settings> keepSavedSettings(AppState *st, QCoro::Task<Json> saving) {
    // The scope is noted before the wait; reading it only afterwards would compare the new scope
    // with itself.
    const QString scope = st->cacheScope();
    const Json reply = co_await std::move(saving);
    // Parsing comes before the write, so a reply that makes fromJson throw does not replace the
    // stored copy.
    Settings saved = Settings::fromJson(reply);
    // The key is that of "settings" with an empty query, matching the read in settings(); another
    // key would leave that read with the older copy.
    if (st->cacheScope() == scope) st->cache().write(Api::cacheKey(QStringLiteral("settings"), Api::Query()), scope, reply);
    co_return saved;
}

QCoro::Task<std::map<QString, FolderCount>> folderCounts(AppState *st) {
    const CachedResult got = co_await st->api().getCached(QStringLiteral("counts"));
    std::map<QString, FolderCount> out;
    const Json &counts = member(got.data, "counts");
    // A missing or malformed "counts" gives an empty map rather than an error.
    if (counts.is_object())
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (auto c = FolderCount::from(it.value())) out[QString::fromStdString(it.key())] = *c;
    co_return out;
}

QCoro::Task<void> downloadTo(AppState *st, QString path, QString target, Json query, platform::ProgressFn progress) {
    co_await st->api().download(std::move(path), std::move(target), std::move(query), std::move(progress));
}

} // namespace

// ---- messages, threads and actions

QCoro::Task<MessagesPage> MailApi::messages(QString folder, int page, std::optional<QString> tab, bool fresh) {
    Json query{{"folder", str(folder)}};
    // The tab is sent only for the folder spelled exactly "INBOX"; for other folders a given tab
    // is silently dropped.
    if (tab && folder == QLatin1String("INBOX")) query["tab"] = str(*tab);
    query["page"] = page;
    query["size"] = kPageSize;
    if (fresh) query["fresh"] = 1;
    return cachedPage(&state_, QStringLiteral("messages"), std::move(query));
}

QCoro::Task<MailMessage> MailApi::message(qint64 uid, QString folder) {
    return then<MailMessage>(getJson(&state_, QStringLiteral("message/%1").arg(uid), Json{{"folder", str(folder)}}),
                             [](const Json &r) { return MailMessage::fromJson(r); });
}

QCoro::Task<std::vector<MailRow>> MailApi::thread(QString folder, QString subject) {
    return listOf<MailRow>(
        getJson(&state_, QStringLiteral("thread"), Json{{"folder", str(folder)}, {"subject", str(subject)}}), "messages");
}

QCoro::Task<std::vector<MailRow>> MailApi::search(QString q, QString folder) {
    return listOf<MailRow>(getJson(&state_, QStringLiteral("search"), Json{{"q", str(q)}, {"folder", str(folder)}}),
                           "messages");
}

QCoro::Task<std::map<QString, FolderCount>> MailApi::counts() { return folderCounts(&state_); }

QCoro::Task<Json> MailApi::action(qint64 uid, QString op, QString folder, std::optional<QString> dest) {
    Json body{{"uid", uid}, {"op", str(op)}, {"folder", str(folder)}};
    // "dest" is absent, not null, when no destination is given.
    if (dest) body["dest"] = str(*dest);
    return postJson(&state_, QStringLiteral("action"), std::move(body));
}

QCoro::Task<Json> MailApi::bulkAction(std::vector<qint64> uids, QString op, QString folder) {
    return postJson(&state_, QStringLiteral("action/bulk"), Json{{"uids", uids}, {"op", str(op)}, {"folder", str(folder)}});
}

QCoro::Task<Json> MailApi::share(qint64 uid, QString folder, int ttlHours, QString password) {
    Json body{{"uid", uid}, {"folder", str(folder)}, {"ttlHours", ttlHours}};
    // An empty password means none, so the key is left out rather than sent as an empty text.
    if (!password.isEmpty()) body["password"] = str(password);
    return postJson(&state_, QStringLiteral("share"), std::move(body));
}

QCoro::Task<AiResult> MailApi::ai(QString action, QString thread, std::optional<QString> instruction,
                                  std::optional<QString> target, Json refs, std::function<bool()> keepPolling) {
    Json body{{"action", str(action)}, {"thread", str(thread)}};
    if (instruction) body["instruction"] = str(*instruction);
    if (target) body["target"] = str(*target);
    // Anything but a non-empty array is left out of the body, including the default empty array.
    if (refs.is_array() && !refs.empty()) body["refs"] = std::move(refs);
    // The reader gets either the first reply or the last polled one, so immediate and queued
    // answers are read alike. The timeout and abandoned errors pass through unread.
    return then<AiResult>(pollJob(&state_, QStringLiteral("ai"), QStringLiteral("ai/job/"), std::move(body), std::move(keepPolling)),
                          [](const Json &r) { return AiResult::fromJson(r); });
}

// ---- folders

QCoro::Task<FoldersResult> MailApi::folders() { return cachedRead<FoldersResult>(&state_, QStringLiteral("folders")); }

QCoro::Task<Json> MailApi::createFolder(QString name, std::optional<QString> parent) {
    Json body{{"name", str(name)}};
    // Without a parent the key is left out, whereas moveFolder sends it as null.
    if (parent) body["parent"] = str(*parent);
    return postJson(&state_, QStringLiteral("folders"), std::move(body));
}

QCoro::Task<Json> MailApi::renameFolder(QString path, QString name) {
    return postJson(&state_, QStringLiteral("folders/rename"), Json{{"path", str(path)}, {"name", str(name)}});
}

QCoro::Task<Json> MailApi::moveFolder(QString path, std::optional<QString> parent) {
    // Both branches are spelled as Json because the conditional needs one type; the default-made
    // Json is the null.
    Json body{{"path", str(path)}, {"parent", parent ? Json(str(*parent)) : Json()}};
    return postJson(&state_, QStringLiteral("folders/move"), std::move(body));
}

QCoro::Task<Json> MailApi::deleteFolder(QString path) {
    return postJson(&state_, QStringLiteral("folders/delete"), Json{{"path", str(path)}});
}

QCoro::Task<Json> MailApi::folderColor(QString path, QString color) {
    return postJson(&state_, QStringLiteral("folders/color"), Json{{"path", str(path)}, {"color", str(color)}});
}

QCoro::Task<Json> MailApi::folderOrder(QStringList order) {
    // Starting from an explicit array makes an empty order go out as [] and not as null. The
    // sequence of the paths is the order being saved.
    Json list = Json::array();
    for (const QString &p : order) list.push_back(str(p));
    return postJson(&state_, QStringLiteral("folders/order"), Json{{"order", std::move(list)}});
}

// ---- drafts, sending and scheduled mail

QCoro::Task<std::optional<qint64>> MailApi::saveDraft(MailDraft draft) {
    Json body = draftBody(draft);
    if (draft.draftUid) body["draftUid"] = *draft.draftUid;
    return then<std::optional<qint64>>(postJson(&state_, QStringLiteral("draft"), std::move(body)),
                                       [](const Json &r) -> std::optional<qint64> {
                                           // A missing uid is told apart from a number before _i
                                           // runs, because _i would turn it into 0. A uid sent as
                                           // the text "42" still gives 42.
                                           const Json &uid = member(r, "draftUid");
                                           if (uid.is_null()) return std::nullopt;
                                           return _i(uid);
                                       });
}

QCoro::Task<Json> MailApi::send(MailDraft draft, std::vector<MailUpload> files, std::optional<MailIdentity> identity,
                                platform::ProgressFn onProgress) {
    return sendMail(&state_, std::move(draft), std::move(files), std::move(identity), std::move(onProgress));
}

// The count depends on the instant and not on its time zone: 00:00:01.500 UTC on 1 January 1970
// and 02:00:01.500 at UTC+2 that day both give 1500.
qint64 MailApi::fireAtOf(const QDateTime &when) { return when.toMSecsSinceEpoch(); }

QCoro::Task<Json> MailApi::schedule(MailDraft draft, QDateTime when) {
    // The body holds only the texts, the time and perhaps the draft's uid; there is no parameter
    // for files as in send().
    Json body = draftBody(draft);
    body["fireAt"] = fireAtOf(when);
    if (draft.draftUid) body["draftUid"] = *draft.draftUid;
    return postJson(&state_, QStringLiteral("schedule"), std::move(body));
}

QCoro::Task<std::vector<ScheduledSend>> MailApi::scheduled() {
    return listOf<ScheduledSend>(getJson(&state_, QStringLiteral("scheduled")), "scheduled");
}

QCoro::Task<Json> MailApi::sendScheduledNow(QString id) {
    return postJson(&state_, QStringLiteral("scheduled/send-now"), Json{{"id", str(id)}});
}

QCoro::Task<Json> MailApi::rescheduleScheduled(QString id, QDateTime when) {
    return postJson(&state_, QStringLiteral("scheduled/reschedule"), Json{{"id", str(id)}, {"fireAt", fireAtOf(when)}});
}

QCoro::Task<Json> MailApi::cancelScheduled(QString id) {
    return postJson(&state_, QStringLiteral("scheduled/cancel"), Json{{"id", str(id)}});
}

// ---- contacts and the assistant

QCoro::Task<std::vector<Contact>> MailApi::contacts(QString q) {
    return listOf<Contact>(getJson(&state_, QStringLiteral("contacts"), Json{{"q", str(q)}}), "contacts");
}

QCoro::Task<ContactsAll> MailApi::allContacts() { return cachedRead<ContactsAll>(&state_, QStringLiteral("contacts/all")); }

QCoro::Task<Contact> MailApi::saveContact(Json contact) {
    // The result is read from the reply's "contact", so callers get the record as the service
    // answered it, not the map they passed in.
    return then<Contact>(postJson(&state_, QStringLiteral("contacts/save"), std::move(contact)),
                         [](const Json &r) { return Contact::fromJson(_object(r, "contact")); });
}

QCoro::Task<Json> MailApi::deleteContact(QString email) {
    return postJson(&state_, QStringLiteral("contacts/delete"), Json{{"email", str(email)}});
}

QCoro::Task<Json> MailApi::chat(Json messages, std::function<bool()> keepPolling) {
    // Chat jobs have their own polling path but share the pause, the limit and the errors of
    // pollJob. The final reply is handed over as raw JSON.
    return pollJob(&state_, QStringLiteral("chat"), QStringLiteral("chat/job/"), Json{{"messages", std::move(messages)}},
                   std::move(keepPolling));
}

// ---- accounts, devices, settings and storage

QCoro::Task<std::vector<MailAccount>> MailApi::accounts() {
    return listOf<MailAccount>(getJson(&state_, QStringLiteral("accounts")), "accounts");
}

QCoro::Task<Json> MailApi::addAccount(QString email, QString password, std::optional<QString> imapHost,
                                      std::optional<QString> smtpHost) {
    Json body{{"email", str(email)}, {"password", str(password)}};
    // Hosts that are not given stay out of the body, so the service can tell "not given" from an
    // empty text.
    if (imapHost) body["imapHost"] = str(*imapHost);
    if (smtpHost) body["smtpHost"] = str(*smtpHost);
    return postJson(&state_, QStringLiteral("accounts/add"), std::move(body));
}

QCoro::Task<void> MailApi::switchAccount(QString email) { return switchTo(&state_, std::move(email)); }

QCoro::Task<Json> MailApi::removeAccount(QString email) { return FreeApi(state_).removeMailbox(std::move(email)); }

QCoro::Task<std::vector<DeviceSession>> MailApi::devices() {
    return listOf<DeviceSession>(getJson(&state_, QStringLiteral("auth/devices")), "devices");
}

QCoro::Task<Json> MailApi::revokeDevice(QString id) {
    // The id becomes part of the path, so it is percent-encoded: "a/b" goes as "a%2Fb" and stays
    // one segment. The body is an empty map.
    return postJson(&state_, QStringLiteral("auth/devices/%1/revoke").arg(QString::fromUtf8(QUrl::toPercentEncoding(id))));
}

QCoro::Task<Json> MailApi::changePassword(QString currentPassword, QString newPassword) {
    return postJson(&state_, QStringLiteral("password/change"),
                    Json{{"currentPassword", str(currentPassword)}, {"newPassword", str(newPassword)}});
}

QCoro::Task<Json> MailApi::deleteAccount(QString reason) {
    return postJson(&state_, QStringLiteral("account/delete"), Json{{"reason", str(reason)}});
}

QCoro::Task<Settings> MailApi::settings() { return cachedRead<Settings>(&state_, QStringLiteral("settings")); }

QCoro::Task<std::optional<Settings>> MailApi::settingsFromService() { return serviceSettings(&state_); }

QCoro::Task<Settings> MailApi::saveSettings(Json patch) {
    // The POST task is handed over whole, so storing the answer happens inside the same coroutine
    // and goes on even if this MailApi is dropped.
    return keepSavedSettings(&state_, postJson(&state_, QStringLiteral("settings"), std::move(patch)));
}

QCoro::Task<Json> MailApi::quota() { return getJson(&state_, QStringLiteral("quota")); }

QCoro::Task<Json> MailApi::backupPreview() {
    // The empty query is spelled out only to reach the timeout parameter, which allows 180 s here.
    return getJson(&state_, QStringLiteral("backup/preview"), Json::object(), kBackupTimeout);
}

// ---- calendar

QCoro::Task<CalEvent> MailApi::saveEvent(Json event) {
    // As with contacts, the caller gets the event from the reply, under "event", not the one it
    // sent.
    return then<CalEvent>(postJson(&state_, QStringLiteral("calendar/events"), std::move(event)),
                          [](const Json &r) { return CalEvent::fromJson(_object(r, "event")); });
}

QCoro::Task<Json> MailApi::deleteEvent(QString id) {
    return postJson(&state_, QStringLiteral("calendar/events/delete"), Json{{"id", str(id)}});
}

// ---- attachments

Json MailApi::attachmentQuery(const MailAttachment &a, const QString &folder, bool inline_, bool ack) {
    Json query{{"folder", str(folder)}, {"part", str(a.part)}, {"filename", str(a.filename)}};
    // The flags are sent as 1 or not at all; there is no 0 form.
    if (inline_) query["inline"] = 1;
    if (ack) query["ack"] = 1;
    return query;
}

QCoro::Task<void> MailApi::downloadAttachment(qint64 uid, MailAttachment attachment, QString folder, QString targetPath,
                                              bool ack, platform::ProgressFn onProgress) {
    // The uid goes into the path, while the folder and the part in the query pick out the
    // attachment. "inline" is not sent on this route, and "ack" only when asked for.
    return downloadTo(&state_, QStringLiteral("attachment/%1").arg(uid), std::move(targetPath),
                      attachmentQuery(attachment, folder, false, ack), std::move(onProgress));
}

} // namespace ormail_kit
