/*
 * Runs the loads and actions behind the module screens and reports each change of state through
 * one shared notifier. A load sets its flags, notifies, takes a new generation number, waits for
 * the server and applies the reply only if the holder still exists, is not disposed and has
 * started no newer load. Failures become flags and a text for the screen, except authentication
 * failures, which leave no text. Actions on a record use busy_ as a lock, and a confirmed or
 * reopened report is loaded again before its action ends.
 */
#include "zelto/screens/modules/module_controllers.h"

#include "zelto/core/api.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

// ---- notifier

SafeNotifier::SafeNotifier(QObject *parent)
    : QObject(parent), changes_(std::make_unique<framework::Observable<quint64>>(0)) {}

SafeNotifier::~SafeNotifier() { disposed_ = true; }

void SafeNotifier::listen(QObject *context, std::function<void()> fn) {
    if (disposed_ || !changes_) return;
    changes_->listen(context, [fn = std::move(fn)](const quint64 &) { fn(); });
}

void SafeNotifier::dispose() {
    disposed_ = true;
    changes_.reset();
}

void SafeNotifier::notify() {
    if (disposed_ || !changes_) return;
    // The number only has to differ from the one before, so that each call counts as a change of
    // the observed value.
    changes_->set(++round_);
}

namespace {

// The status and authentication flag of a failed request; none for other failures.
struct FailureKind {
    // -1 matches none of the statuses tested below, so a failure without a status is neither
    // unauthorized, forbidden nor not found.
    int status = -1;
    bool authFailure = false;
};

FailureKind failureKind(const std::exception_ptr &error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null has to leave here.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return {e.status, e.authFailure};
    } catch (...) {
        return {};
    }
}

} // namespace

bool moduleIsUnauthorized(const std::exception_ptr &error) {
    const FailureKind f = failureKind(error);
    return f.status == 401 || f.authFailure;
}

bool moduleIsForbidden(const std::exception_ptr &error) {
    const FailureKind f = failureKind(error);
    // A 403 with the authentication flag counts as unauthorized only, so the two tests are never
    // both true.
    return f.status == 403 && !f.authFailure;
}

namespace {

bool isNotFound(const std::exception_ptr &error) { return failureKind(error).status == 404; }

} // namespace

// ---- list

ModuleListController::ModuleListController(ModuleKind kind, QObject *parent) : SafeNotifier(parent), kind_(kind) {}

// Leaves loading_ true, which blocks loadMore(); the callers start fetch(1, false) right after,
// and that load clears it. Scope, query and permissions stay.
void ModuleListController::reset() {
    items_.clear();
    page_ = 1;
    total_ = 0;
    hasMore_ = false;
    loading_ = true;
    loadingMore_ = false;
    error_.reset();
    forbidden_ = false;
    notify();
}

QCoro::Task<void> ModuleListController::fetch(qint64 page, bool append) {
    const quint64 generation = ++generation_;
    // The holder can be destroyed during the wait, so the pointer is tested before any member is
    // read.
    QPointer<ModuleListController> self(this);
    std::optional<ModuleListPage> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::fetchList(kind_, int(page), query_, scope_);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load owns the flags; a closed screen wants nothing.
    if (!self || disposed() || generation != generation_) co_return;
    if (reply) {
        if (append) items_ += reply->items;
        else items_ = reply->items;
        // The server's page number is kept, so after a reply for page 2 loadMore() asks for 3. A
        // failed load leaves it, and the same page is asked for again.
        page_ = reply->page;
        total_ = reply->total;
        hasMore_ = reply->hasMore;
        canManageAll_ = reply->canManageAll;
        canCreate_ = reply->canCreate;
        error_.reset();
        forbidden_ = false;
        loaded_ = true;
    } else if (!moduleIsUnauthorized(failure)) {
        forbidden_ = moduleIsForbidden(failure);
        error_ = moduleErrorText(failure);
    }
    // Both flags go whichever load this was: a retry() can overtake a loadMore(), whose own reply
    // is then dropped without clearing loadingMore_.
    loading_ = false;
    loadingMore_ = false;
    notify();
}

void ModuleListController::open(const QString &scope) {
    scope_ = scope;
    reset();
    framework::detach(fetch(1, false));
}

void ModuleListController::loadMore() {
    if (!hasMore_ || loading_ || loadingMore_) return;
    loadingMore_ = true;
    error_.reset();
    notify();
    framework::detach(fetch(page_ + 1, true));
}

QCoro::Task<void> ModuleListController::retry() {
    // With rows on show loading_ stays false, so they are not replaced by a loading state.
    loading_ = items_.isEmpty();
    error_.reset();
    forbidden_ = false;
    notify();
    return fetch(1, false);
}

void ModuleListController::search(const QString &text) {
    query_ = text.trimmed();
    reset();
    framework::detach(fetch(1, false));
}

void ModuleListController::changeScope(const QString &scope) {
    // Without rows the same scope loads again, so choosing it once more works as a retry after an
    // empty or failed load.
    if (scope == scope_ && !items_.isEmpty()) return;
    scope_ = scope;
    reset();
    framework::detach(fetch(1, false));
}

// ---- detail

ModuleDetailController::ModuleDetailController(ModuleKind kind, qint64 id, QObject *parent)
    : SafeNotifier(parent), kind_(kind), id_(id) {}

QCoro::Task<void> ModuleDetailController::open(bool silent) {
    if (!silent) {
        loading_ = true;
        error_.reset();
        forbidden_ = false;
        notFound_ = false;
        notify();
    }
    // Loads overlap (a pull-to-refresh during a reload, a reload after an
    // action): only the newest applies, so an older record never comes back.
    const quint64 generation = ++generation_;
    QPointer<ModuleDetailController> self(this);
    std::optional<ModuleDetail> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::fetchDetail(kind_, id_);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed() || generation != generation_) co_return;
    if (reply) {
        detail_ = std::move(*reply);
        error_.reset();
        // Cleared by a silent load too, since it may have overtaken a visible one that set the
        // flag and will now be dropped.
        loading_ = false;
        notify();
        // Not awaited: whoever waits for open() goes on once the record is there, while the files
        // report through their own flags.
        framework::detach(loadFiles());
        co_return;
    }
    loading_ = false;
    if (!moduleIsUnauthorized(failure)) {
        forbidden_ = moduleIsForbidden(failure);
        notFound_ = isNotFound(failure);
        error_ = moduleErrorText(failure);
        if (!silent) detail_.reset();
    }
    notify();
}

QCoro::Task<void> ModuleDetailController::loadFiles() {
    filesLoading_ = true;
    filesError_.reset();
    notify();
    const quint64 generation = ++filesGeneration_;
    QPointer<ModuleDetailController> self(this);
    std::optional<QList<AttachmentEntry>> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::fetchFiles(kind_, id_);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed() || generation != filesGeneration_) co_return;
    // A failed reload keeps the earlier files, so list and error can both be set.
    if (reply) files_ = std::move(*reply);
    else if (!moduleIsUnauthorized(failure)) filesError_ = moduleErrorText(failure);
    filesLoading_ = false;
    notify();
}

bool ModuleDetailController::failAction(const std::exception_ptr &error) {
    if (disposed()) return false;
    if (!moduleIsUnauthorized(error)) actionError_ = moduleErrorText(error);
    busy_ = false;
    notify();
    return false;
}

QCoro::Task<bool> ModuleDetailController::postTicketComment(QString text) {
    const QString body = text.trimmed();
    // Both actions test and set busy_ before their first wait, so a second tap meanwhile returns
    // false without sending.
    if (body.isEmpty() || busy_) co_return false;
    busy_ = true;
    actionError_.reset();
    notify();
    QPointer<ModuleDetailController> self(this);
    std::optional<ModuleComment> comment;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::postTicketComment(id_, body);
        comment = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller still learns whether the comment was stored, though no holder is left to show it.
    if (!self) co_return comment.has_value();
    if (!comment) co_return failAction(failure);
    if (disposed()) co_return true;
    if (detail_) {
        // A load started before the post would bring the record back without the comment.
        ++generation_;
        loading_ = false;
        QList<ModuleComment> comments = detail_->comments;
        comments << *comment;
        detail_ = detail_->copyWith(std::move(comments));
    }
    changed_ = true;
    busy_ = false;
    notify();
    co_return true;
}

QCoro::Task<bool> ModuleDetailController::confirmReport(QString reason, bool reopen) {
    if (busy_ || (reopen && reason.trimmed().isEmpty())) co_return false;
    busy_ = true;
    actionError_.reset();
    notify();
    QPointer<ModuleDetailController> self(this);
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::confirmReport(id_, reason, reopen);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return !failure;
    if (failure) co_return failAction(failure);
    // Set before the reload, because the server has already accepted the action whatever the
    // reload brings.
    changed_ = true;
    if (disposed()) co_return true;
    busy_ = false;
    // A failure of this reload is not a failure of the action: the result stays true.
    auto reload = open(true);
    co_await std::move(reload);
    if (!self || disposed()) co_return true;
    busy_ = false;
    notify();
    co_return true;
}

} // namespace zelto
