/*
 * Fetches one report, answers questions about it and posts its actions, as coroutines that must
 * survive their object being deleted while they wait. load() fetches page and files together and
 * stores them only if generation_ has not moved on. The actions copy what they need into a
 * callable and hand it to run(), which keeps busy_ set through the following reload, so no second
 * action starts against an outdated page. After each wait, members are touched only once a
 * QPointer shows the object is still there.
 */
#include "zelto/screens/reports/report_view_state.h"

#include "zelto/screens/reports/report_fields.h"
#include "zelto/api/ziziza_api.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include <QPointer>

namespace zelto {

using namespace report_ui;

namespace {


// The file list, or none when it could not be had: a report shows without its files.
QCoro::Task<Json> filesOrEmpty(qint64 id) {
    try {
        co_return co_await ReportsApi::files(id);
    } catch (...) {
        // An object without "items" gives load() an empty file list, so a failed files request
        // never becomes the page's error.
        co_return Json::object();
    }
}

// Text for the failure toast: the server's own message comes first, and the general wording for
// the error serves only when that message is empty.
QString failureText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message.isEmpty() ? apiErrorText(e) : e.message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return apiErrorText(error);
    }
}

} // namespace

// The type test is case-sensitive, the name test is not. The dot belongs to the ending, so
// "clip.MOV" is a video and a file named just "mp4" is not.
bool isReportVideoName(const QString &name, const QString &mime) {
    if (mime.startsWith(QLatin1String("video/"))) return true;
    const QString lower = name.toLower();
    for (const char *ext : {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi", ".3gp"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

QString cleanReportComment(const QString &text) {
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"));
    QString out = text;
    out.remove(br);
    // The ampersand goes first so that doubly escaped text is fully turned back: "&amp;lt;"
    // becomes "&lt;" here and "<" on the next step.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return out.trimmed();
}

ReportViewState::ReportViewState(qint64 reportId, QObject *parent) : QObject(parent), id_(reportId) {}

// The reference points into page_ or at the shared empty object; a load that stores a new page
// invalidates it, so don't hold it across a wait.
const Json &ReportViewState::r() const {
    static const Json empty = Json::object();
    if (!page_) return empty;
    const Json &report = field(*page_, "report");
    return report.is_object() ? report : empty;
}

bool ReportViewState::can(const char *flag) const { return page_ && asBool(field(field(*page_, "can"), flag)); }

QString ReportViewState::l(const char *key, const QString &pt, const QString &ja, const QString &en) const {
    if (page_) {
        const Json &value = field(field(*page_, "labels"), key);
        // A label holding the word "null" as text counts as missing, just like a JSON null.
        if (!value.is_null() && !(value.is_string() && value.get<std::string>() == "null")) return asStr(value);
    }
    return zelto::tr(pt, ja, en);
}

QCoro::Task<void> ReportViewState::load() {
    const quint64 generation = ++generation_;
    // Only a load without an earlier page counts as loading; a reload leaves the old page readable
    // meanwhile.
    loading_ = !page_.has_value();
    error_ = nullptr;
    emit changed();
    QPointer<ReportViewState> self(this);
    // Both tasks start here, before the first wait, so the requests overlap. The files are awaited
    // even when the page fails.
    auto view = ReportsApi::view(id_);
    auto files = filesOrEmpty(id_);
    std::optional<Json> reply;
    std::exception_ptr failure;
    try {
        reply = co_await std::move(view);
    } catch (...) {
        failure = std::current_exception();
    }
    Json fileReply = co_await std::move(files);
    // A reload that started later decides what is shown.
    if (!self || generation != generation_) co_return;
    if (reply) {
        page_ = std::move(reply);
        files_ = gyList(field(fileReply, "items"));
    } else {
        error_ = failure;
    }
    loading_ = false;
    emit changed();
}

QCoro::Task<bool> ReportViewState::run(Action action, QString successText) {
    if (busy_) co_return false;
    busy_ = true;
    emit changed();
    QPointer<ReportViewState> self(this);
    bool done = false;
    try {
        Json reply = co_await action();
        // Set before the toast and the reload, so nothing thrown after this point is reported as a
        // failed action.
        done = true;
        const Json &message = field(reply, "message");
        toast(message.is_null() ? successText : asStr(message));
        if (self) {
            auto reload = self->load();
            co_await std::move(reload);
        }
    } catch (...) {
        if (!done) toast(failureText(std::current_exception()));
    }
    if (self) {
        self->busy_ = false;
        emit self->changed();
    }
    co_return done;
}

QCoro::Task<bool> ReportViewState::setStatus(QString status, std::optional<QString> minutes, QString label) {
    Q_UNUSED(label);
    Json extra{{"status", status.toStdString()}};
    // No value leaves the key out, while an empty string is still sent as "".
    if (minutes) extra["resolution_minutes"] = minutes->toStdString();
    const qint64 id = id_;
    return run([id, extra]() { return ReportsApi::act(id, QStringLiteral("status"), extra); },
               zelto::tr("Status atualizado.", "ステータスを更新しました。", "Status updated."));
}

QCoro::Task<bool> ReportViewState::confirm() {
    const qint64 id = id_;
    return run([id]() { return ReportsApi::act(id, QStringLiteral("confirm")); },
               zelto::tr("Resolução confirmada.", "解決を確認しました。", "Resolution confirmed."));
}

QCoro::Task<bool> ReportViewState::reopen(QString reason) {
    const qint64 id = id_;
    return run([id, reason]() { return ReportsApi::act(id, QStringLiteral("reopen"), Json{{"reopen_reason", reason.toStdString()}}); },
               l("reopened", QStringLiteral("Reaberto"), QStringLiteral("再オープンしました"), QStringLiteral("Reopened")));
}

QCoro::Task<bool> ReportViewState::send(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && picked_.isEmpty()) co_return false;
    const qint64 id = id_;
    const QList<ReportsApi::LocalFile> files = picked_;
    QPointer<ReportViewState> self(this);
    auto sending = run([id, trimmed, files]() { return ReportsApi::comment(id, trimmed, files); },
                       l("saved", QStringLiteral("Comentário salvo."), QStringLiteral("コメントを保存しました。"),
                         QStringLiteral("Comment saved.")));
    const bool sent = co_await std::move(sending);
    // Only a comment the server took is cleared; after any failure the text
    // and the files stay for another try.
    if (sent && self) {
        self->picked_.clear();
        emit self->pickedChanged();
    }
    // False also when the state was deleted during the wait, even if the comment was sent.
    co_return sent && self;
}

void ReportViewState::addPicked(const ReportsApi::LocalFile &file) {
    picked_ << file;
    emit pickedChanged();
}

void ReportViewState::removePicked(int index) {
    if (index < 0 || index >= picked_.size()) return;
    picked_.removeAt(index);
    emit pickedChanged();
}

} // namespace zelto
