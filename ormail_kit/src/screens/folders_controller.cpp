/*
 * Runs folder requests as coroutines and turns their outcomes into a list, an error or a toast.
 * The public changes check their input where needed, start a request and pass it to change(),
 * which awaits it and then calls load(). Because the controller can be destroyed during a wait,
 * load() and change() hold a QPointer to it and test that before touching a member again.
 * `changed` tells the listener to read the state anew.
 */
#include "ormail_kit/src/screens/folders_controller.h"

#include "ormail_kit/src/core/format.h"

#include <QPointer>

namespace ormail_kit {

const QStringList &FoldersController::defaultPalette() {
    static const QStringList palette{QStringLiteral("#1a73e8"), QStringLiteral("#188038"), QStringLiteral("#e37400"),
                                     QStringLiteral("#d93025"), QStringLiteral("#9334e6"), QStringLiteral("#12b5cb"),
                                     QStringLiteral("#e52592"), QStringLiteral("#a8a116")};
    return palette;
}

FoldersController::FoldersController(QObject *parent) : QObject(parent), api_(AppState::I()) {}

std::vector<MailFolder> FoldersController::moveCandidates(const std::vector<MailFolder> &folders, const MailFolder &folder) {
    std::vector<MailFolder> out;
    // The delimiter is part of the prefix so that only real descendants drop out: for `Work` with
    // `/`, `Work/2024` goes but `Workshop` stays.
    const QString below = folder.path + folder.delimiter;
    for (const MailFolder &f : folders)
        if (f.path != folder.path && !f.path.startsWith(below)) out.push_back(f);
    return out;
}

QCoro::Task<void> FoldersController::load() {
    QPointer<FoldersController> self(this);
    // Two loads may overlap. If load 1 answers after load 2 has started, its gen 1 no longer
    // equals loadGen_ 2, and it leaves the list, the error and loading_ to load 2.
    const quint64 gen = ++loadGen_;
    loading_ = true;
    error_ = nullptr;
    emit changed();
    try {
        FoldersResult result = co_await api_.folders();
        // `self` is tested first, since reading loadGen_ needs a live controller.
        if (!self || gen != loadGen_) co_return;  // a newer load owns the list
        folders_ = std::move(result.tags);
        palette_ = result.palette.isEmpty() ? defaultPalette() : result.palette;
    } catch (...) {
        if (!self || gen != loadGen_) co_return;
        error_ = std::current_exception();  // a list on screen stays
    }
    loading_ = false;
    emit changed();
}

QCoro::Task<void> FoldersController::change(QCoro::Task<Json> request, QString done, bool reloadOnFailure) {
    QPointer<FoldersController> self(this);
    // C++ forbids co_await inside a catch handler, so the outcome is carried out in `ok` and the
    // reload after a failure happens below.
    bool ok = false;
    try {
        co_await std::move(request);
        ok = true;
    } catch (...) {
        if (self) emit toastRequested(texts_.t("fail_prefix") + errText(texts_, std::current_exception()), true);
    }
    if (!ok) {
        if (self && reloadOnFailure) co_await load();
        co_return;
    }
    if (self) co_await load();
    AppState::I().bump();
    if (self) emit toastRequested(done, false);
}

QCoro::Task<void> FoldersController::reorder(int from, int to) {
    const int n = int(folders_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) co_return;
    std::vector<MailFolder> moved = folders_;
    MailFolder folder = moved[size_t(from)];
    // After the erase, inserting at `to` gives the final index in both directions: A B C D with 0
    // to 2 becomes B C D, then B C A D.
    moved.erase(moved.begin() + from);
    moved.insert(moved.begin() + to, std::move(folder));
    folders_ = std::move(moved);
    emit changed();
    QStringList order;
    for (const MailFolder &f : folders_) order << f.path;
    auto running = change(api_.folderOrder(order), texts_.t("app_folder_order_saved"), true);
    co_await std::move(running);
}

QCoro::Task<void> FoldersController::create(QString name, std::optional<MailFolder> parent) {
    name = name.trimmed();
    if (name.isEmpty()) co_return;
    const std::optional<QString> under = parent ? std::optional<QString>(parent->path) : std::nullopt;
    auto running = change(api_.createFolder(name, under), texts_.t(parent ? "folder_created" : "folder_created_root"));
    co_await std::move(running);
}

QCoro::Task<void> FoldersController::rename(MailFolder folder, QString name) {
    name = name.trimmed();
    if (name.isEmpty() || name == folder.name) co_return;
    auto running = change(api_.renameFolder(folder.path, name), texts_.t("folder_renamed"));
    co_await std::move(running);
}

QCoro::Task<void> FoldersController::move(MailFolder folder, QString parent) {
    if (parent.isEmpty() ? folder.depth == 0 : parent == folder.parent) co_return;
    const std::optional<QString> under = parent.isEmpty() ? std::nullopt : std::optional<QString>(parent);
    auto running = change(api_.moveFolder(folder.path, under), texts_.t("app_folder_moved"));
    co_await std::move(running);
}

QCoro::Task<void> FoldersController::remove(MailFolder folder) {
    auto running = change(api_.deleteFolder(folder.path), texts_.t("folder_deleted"));
    co_await std::move(running);
}

QCoro::Task<void> FoldersController::setColor(MailFolder folder, QString color) {
    auto running = change(api_.folderColor(folder.path, color), texts_.t("folder_color_ok"));
    co_await std::move(running);
}

} // namespace ormail_kit
