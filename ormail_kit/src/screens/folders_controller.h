#pragma once
// The state of the folders page and its changes: the user's folders with
// the colour palette, reordering (applied at once, the service's order back
// after a refusal), create, rename, move, delete and colour. The screen asks
// the names, the new parent and the confirmation, and hands the answers
// here; tests drive it without a window.
//
// After a change succeeds the list reloads, AppState is bumped (also when
// the page has gone meanwhile) and a toast confirms; a refused change toasts
// "Failed: " and the reason and leaves the list as it is. Loads are tagged:
// only the newest one fills the list.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace ormail_kit {

class FoldersController : public QObject {
    Q_OBJECT
public:
    // Used when the service gives no palette.
    static const QStringList &defaultPalette();

    explicit FoldersController(QObject *parent = nullptr);
    // The language of the toasts.
    void setTexts(L texts) { texts_ = std::move(texts); }

    const std::vector<MailFolder> &folders() const { return folders_; }
    const QStringList &palette() const { return palette_; }
    bool loading() const { return loading_; }
    std::exception_ptr error() const { return error_; }

    // The folders `folder` may move under: neither itself nor one below it, in list order.
    static std::vector<MailFolder> moveCandidates(const std::vector<MailFolder> &folders, const MailFolder &folder);

    QCoro::Task<void> load();
    // Moves the folder at `from` to `to` (its final index) at once, then saves the whole order.
    QCoro::Task<void> reorder(int from, int to);
    // `name` as the dialog gave it (trimmed); an empty one does nothing.
    QCoro::Task<void> create(QString name, std::optional<MailFolder> parent = {});
    // Nothing for an empty name or the folder's own one.
    QCoro::Task<void> rename(MailFolder folder, QString name);
    // `parent` as the move sheet answers: a path, or empty for the top level.
    // Nothing when that is where the folder already is.
    QCoro::Task<void> move(MailFolder folder, QString parent);
    QCoro::Task<void> remove(MailFolder folder);
    QCoro::Task<void> setColor(MailFolder folder, QString color);

signals:
    void changed();
    void toastRequested(const QString &text, bool error);

private:
    // Awaits the change, then reloads, bumps and toasts `done`; a failure toasts "Failed: ".
    QCoro::Task<void> change(QCoro::Task<Json> request, QString done, bool reloadOnFailure = false);

    MailApi api_;
    L texts_;
    std::vector<MailFolder> folders_;
    QStringList palette_;
    bool loading_ = true;
    std::exception_ptr error_;
    quint64 loadGen_ = 0;
};

} // namespace ormail_kit
