#pragma once
// One report without the window: its page and files (loaded side by side;
// only the newest load applies), the permission flags and labels it
// carries, and the actions on it. Every action goes through run(): one at a
// time under the busy flag, its outcome toasted, the page reloaded after a
// success. A comment keeps the picked files until the server took it.

#include "zelto/api/reports_api.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zelto {

// True for a "video/" type, or a name ending in a video extension.
bool isReportVideoName(const QString &name, const QString &mime = {});
// A timeline comment as shown: line-break tags removed, the four entities
// turned back, trimmed.
QString cleanReportComment(const QString &text);

class ReportViewState : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<Json>()>;

    explicit ReportViewState(qint64 reportId, QObject *parent = nullptr);

    qint64 reportId() const { return id_; }
    // The page and the files again; an older load's replies are dropped.
    QCoro::Task<void> load();
    // Runs one action under the busy flag; toasts the reply's `message`, else
    // `successText`, then reloads; toasts the failure otherwise. True when
    // the action itself succeeded. Refused (false) while another runs.
    QCoro::Task<bool> run(Action action, QString successText);
    // The three report actions, once their dialogs answered.
    QCoro::Task<bool> setStatus(QString status, std::optional<QString> minutes, QString label);
    QCoro::Task<bool> confirm();
    QCoro::Task<bool> reopen(QString reason);
    // Sends the comment (trimmed) with the picked files; true when the
    // server took it (the picked files are then cleared, and the caller
    // clears its field). Nothing is sent when both are empty.
    QCoro::Task<bool> send(QString text);

    void addPicked(const ReportsApi::LocalFile &file);
    void removePicked(int index);
    const QList<ReportsApi::LocalFile> &picked() const { return picked_; }

    const std::optional<Json> &pageData() const { return page_; }
    const QList<Json> &files() const { return files_; }
    const std::exception_ptr &error() const { return error_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }

    // The page's `report` and `can` maps (empty when absent), one flag.
    const Json &r() const;
    bool can(const char *flag) const;
    // The page's label for `key` when present (an empty one stays empty),
    // else the built-in text.
    QString l(const char *key, const QString &pt, const QString &ja, const QString &en) const;

signals:
    void changed();
    // The picked files changed.
    void pickedChanged();

private:
    qint64 id_;
    std::optional<Json> page_;
    QList<Json> files_;
    std::exception_ptr error_;
    bool loading_ = true;
    bool busy_ = false;
    QList<ReportsApi::LocalFile> picked_;
    quint64 generation_ = 0;
};

} // namespace zelto
