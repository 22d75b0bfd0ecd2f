#pragma once
// The back office's report pages: the report centre's list (through the
// offline snapshots), one report with its timeline, its files, the actions
// on it (a status, a confirmation, a reopening) and comments with files.
// Each call builds its request, sends it once and gives the reply map as it
// came. Failures are ApiException; an action or a comment that the server
// answers with "ok": false is a refusal and fails too (status 200, the
// server's `error` or `message`), so no caller reports it as done.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>

namespace zelto {

class ReportsApi {
public:
    ReportsApi() = delete;
    static constexpr std::chrono::milliseconds kPageTimeout{40000};
    static constexpr std::chrono::milliseconds kActTimeout{60000};
    static inline const QString kListPath = QStringLiteral("api/mobile/revave/v1/reports_page.php");
    static inline const QString kViewPath = QStringLiteral("api/mobile/revave/v1/report_view_page.php");
    static inline const QString kFilesPath = QStringLiteral("api/mobile/files.php");
    // The field name of every file part of a comment.
    static inline const QString kAttachmentField = QStringLiteral("comment_attachments[]");

    // A file to send: its local path and the name shown (the path's last
    // segment when empty).
    using LocalFile = QPair<QString, QString>;
    using OnCached = std::function<void(const Json &)>;

    // One page of a folder: `ui_lang`, `folder` (always), `q` (trimmed, when
    // not empty), `ftype` and `status` (when not empty), `page`. The stored
    // copy of the same query goes to `onCached` first, when given.
    static QCoro::Task<Json> list(QString folder, QString type, QString search, QString status, int page,
                                  OnCached onCached = {});
    static Json listQuery(const QString &folder, const QString &type, const QString &search, const QString &status,
                          int page);
    // One report's page.
    static QCoro::Task<Json> view(qint64 reportId);
    // The report's files (`items`).
    static QCoro::Task<Json> files(qint64 reportId);
    // An action: the JSON body `id`, `action`, then `extra`'s entries in order.
    static QCoro::Task<Json> act(qint64 reportId, QString action, Json extra = Json::object());
    // A comment with files, streamed from disk. A file that cannot be read
    // fails the call before anything is sent.
    static QCoro::Task<Json> comment(qint64 reportId, QString text, QList<LocalFile> files);
    // The address of a report file.
    static QString fileUrl(qint64 reportId, qint64 index);

    // The content type sent for a file name: by its extension, else
    // "application/octet-stream".
    static QString contentTypeFor(const QString &name);
};

} // namespace zelto
