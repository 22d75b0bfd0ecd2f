#pragma once
// The state holders of the module screens, driven without a window: one
// kind's paged list (scope, search, paging, the loading and refusal states)
// and one record (its files, the ticket comment and report actions). Each
// screen makes its own and disposes it when it closes; after that no reply
// changes anything and nobody is told. Only the newest load of a holder may
// apply its outcome: an older one that answers late is dropped untouched.

#include "zelto/api/module_api.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

// An observable holder that stops notifying once disposed. Listeners are
// told after every change of state, in one call per change.
class SafeNotifier : public QObject {
    Q_OBJECT
public:
    explicit SafeNotifier(QObject *parent = nullptr);
    ~SafeNotifier() override;

    // Calls `fn` after every change until `context` is destroyed or this holder is disposed.
    void listen(QObject *context, std::function<void()> fn);
    // Stops every notification and releases the listeners; later replies change nothing.
    virtual void dispose();
    bool disposed() const { return disposed_; }

protected:
    // Tells the listeners, unless disposed.
    void notify();

private:
    std::unique_ptr<framework::Observable<quint64>> changes_;
    quint64 round_ = 0;
    bool disposed_ = false;
};

// A 401 or the client's authentication flag: the session-expiry flow handles it.
bool moduleIsUnauthorized(const std::exception_ptr &error);
// A 403 that is not an authentication failure.
bool moduleIsForbidden(const std::exception_ptr &error);

class ModuleListController : public SafeNotifier {
    Q_OBJECT
public:
    explicit ModuleListController(ModuleKind kind, QObject *parent = nullptr);

    // Shows `scope` from its first page.
    void open(const QString &scope);
    // The next page, appended; nothing while a load runs or without more pages.
    void loadMore();
    // Page 1 again; the rows shown stay until it answers. Finishes with that load.
    QCoro::Task<void> retry();
    // The trimmed text as the query, from the first page (the screen debounces).
    void search(const QString &text);
    // Another scope from its first page; the shown scope again does nothing while rows are shown.
    void changeScope(const QString &scope);

    ModuleKind kind() const { return kind_; }
    const QString &scope() const { return scope_; }
    const QString &query() const { return query_; }
    const QList<ModuleRow> &items() const { return items_; }
    qint64 page() const { return page_; }
    qint64 total() const { return total_; }
    bool hasMore() const { return hasMore_; }
    bool canManageAll() const { return canManageAll_; }
    bool canCreate() const { return canCreate_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString> &error() const { return error_; }
    bool forbidden() const { return forbidden_; }

private:
    void reset();
    QCoro::Task<void> fetch(qint64 page, bool append);

    ModuleKind kind_;
    QString scope_;
    QString query_;
    QList<ModuleRow> items_;
    qint64 page_ = 1;
    qint64 total_ = 0;
    bool hasMore_ = false;
    bool canManageAll_ = false;
    bool canCreate_ = false;
    bool loading_ = false;
    bool loadingMore_ = false;
    bool loaded_ = false;
    std::optional<QString> error_;
    bool forbidden_ = false;
    quint64 generation_ = 0;
};

class ModuleDetailController : public SafeNotifier {
    Q_OBJECT
public:
    ModuleDetailController(ModuleKind kind, qint64 id, QObject *parent = nullptr);

    // Loads the record, then its files. A silent load keeps the record shown
    // and changes nothing before it answers; a failed silent load keeps it too.
    QCoro::Task<void> open(bool silent = false);
    QCoro::Task<void> loadFiles();
    // Posts a ticket comment and appends it to the record. False when blank,
    // busy or refused (the text stays with the screen).
    QCoro::Task<bool> postTicketComment(QString text);
    // Confirms a report's resolution, or reopens it with a reason, then
    // reloads it silently. False when busy, without a reason to reopen, or refused.
    QCoro::Task<bool> confirmReport(QString reason, bool reopen);

    ModuleKind kind() const { return kind_; }
    qint64 id() const { return id_; }
    const std::optional<ModuleDetail> &detail() const { return detail_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    bool forbidden() const { return forbidden_; }
    bool notFound() const { return notFound_; }
    const QList<AttachmentEntry> &files() const { return files_; }
    bool filesLoading() const { return filesLoading_; }
    const std::optional<QString> &filesError() const { return filesError_; }
    bool busy() const { return busy_; }
    const std::optional<QString> &actionError() const { return actionError_; }
    // A comment was posted or a report confirmed or reopened; never goes back to false.
    bool changed() const { return changed_; }

private:
    // The state after a failed action, unless disposed; always false.
    bool failAction(const std::exception_ptr &error);

    ModuleKind kind_;
    qint64 id_;
    std::optional<ModuleDetail> detail_;
    bool loading_ = false;
    std::optional<QString> error_;
    bool forbidden_ = false;
    bool notFound_ = false;
    QList<AttachmentEntry> files_;
    bool filesLoading_ = false;
    std::optional<QString> filesError_;
    bool busy_ = false;
    std::optional<QString> actionError_;
    bool changed_ = false;
    // Loads of the record and of its files started; only the newest applies.
    quint64 generation_ = 0;
    quint64 filesGeneration_ = 0;
};

} // namespace zelto
