/*
 * Reads reports and their files from the back office and sends actions and comments on them,
 * handing each request to the shared Api. The list, view and files calls return the reply as it
 * comes, while act and comment pass theirs through refusedOrReply, which turns a refusal into an
 * ApiException. Viewing, acting and commenting share one path and differ in method and body.
 */
#include "zelto/api/reports_api.h"

#include "zelto/core/api.h"
#include "zelto/core/attachment_prep.h"
#include "zelto/core/config.h"
#include "zelto/l10n/tr.h"

#include <QFile>
#include <QFileInfo>

namespace zelto {

namespace {

Json withLang() { return Api::I().langQuery(); }

// A 2xx reply that says "ok": false is the server refusing the step.
Json refusedOrReply(Json reply) {
    const auto ok = reply.find("ok");
    // Only a boolean false is a refusal. A reply without "ok", or with 0 or "false" there, is
    // returned unchanged.
    if (ok != reply.end() && ok->is_boolean() && !ok->get<bool>()) {
        QString message = asStr(reply.value("message", Json())).trimmed();
        if (message.isEmpty()) message = asStr(reply.value("error", Json())).trimmed();
        throw ApiException(200, message, reply);
    }
    return reply;
}

} // namespace

Json ReportsApi::listQuery(const QString &folder, const QString &type, const QString &search, const QString &status,
                           int page) {
    Json query = withLang();
    // The folder is sent even when empty; search, type and status are left out when they have no
    // text.
    query["folder"] = folder.toStdString();
    if (const QString q = search.trimmed(); !q.isEmpty()) query["q"] = q.toStdString();
    if (!type.isEmpty()) query["ftype"] = type.toStdString();
    if (!status.isEmpty()) query["status"] = status.toStdString();
    query["page"] = QString::number(page).toStdString();
    return query;
}

// Not a coroutine itself, so the query, with the language of that moment, is built before the task
// is returned.
QCoro::Task<Json> ReportsApi::list(QString folder, QString type, QString search, QString status, int page,
                                   OnCached onCached) {
    return Api::I().revaveGetCached(kListPath, std::move(onCached), listQuery(folder, type, search, status, page),
                                    kPageTimeout);
}

QCoro::Task<Json> ReportsApi::view(qint64 reportId) {
    Api::GetOptions options;
    options.query = withLang();
    options.query["id"] = QString::number(reportId).toStdString();
    options.timeout = kPageTimeout;
    return Api::I().revaveGet(kViewPath, std::move(options));
}

QCoro::Task<Json> ReportsApi::files(qint64 reportId) {
    Api::GetOptions options;
    options.query = Json{{"kind", "report"}, {"id", QString::number(reportId).toStdString()}};
    return Api::I().revaveGet(kFilesPath, std::move(options));
}

QCoro::Task<Json> ReportsApi::act(qint64 reportId, QString action, Json extra) {
    Json body{{"id", reportId}, {"action", action.toStdString()}};
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    Api::PostOptions options;
    options.json = std::move(body);
    options.query = withLang();
    options.timeout = kActTimeout;
    auto post = Api::I().revavePost(kViewPath, std::move(options));
    co_return refusedOrReply(co_await std::move(post));
}

QString ReportsApi::contentTypeFor(const QString &name) {
    return mimeForName(name).value_or(QStringLiteral("application/octet-stream"));
}

QCoro::Task<Json> ReportsApi::comment(qint64 reportId, QString text, QList<LocalFile> files) {
    MultipartForm form;
    form.addField(QStringLiteral("action"), QStringLiteral("comment"));
    form.addField(QStringLiteral("id"), QString::number(reportId));
    form.addField(QStringLiteral("comment_text"), text);
    // The multipart call takes only a path and a form, so the language travels as a field instead
    // of in the query.
    form.addField(QStringLiteral("ui_lang"), asStr(withLang().value("ui_lang", Json())));
    for (const LocalFile &file : files) {
        const QFileInfo info(file.first);
        QString name = file.second.isEmpty() ? info.fileName() : file.second;
        // Checked before anything goes out: a file gone or unreadable fails the comment.
        QFile probe(file.first);
        // isFile turns away folders, and opening tests the read permission. The probe closes at
        // the end of each round, before the form is sent.
        if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
            throw ApiException(0, zelto::tr("Não foi possível ler o arquivo %1.", "ファイル %1 を読み込めませんでした。",
                                            "Could not read the file %1.")
                                      .arg(name));
        // Files share one field name, so the list may hold several, or none for a comment of text
        // alone.
        form.addFilePath(kAttachmentField, file.first, name, contentTypeFor(name));
    }
    auto post = Api::I().revaveMultipart(kViewPath, std::move(form));
    co_return refusedOrReply(co_await std::move(post));
}

QString ReportsApi::fileUrl(qint64 reportId, qint64 index) {
    // Report 5 with index 0 gives "kind=report&id=5&att=0".
    return AppConfig::revave(QStringLiteral("api/mobile/file.php?kind=report&id=%1&att=%2").arg(reportId).arg(index));
}

} // namespace zelto
