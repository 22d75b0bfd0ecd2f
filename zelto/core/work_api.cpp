/*
 * Fetches the user's task list through the cached request before it is first needed, and remembers
 * for whom that was done.
 */
#include "zelto/core/work_api.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/session.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcWork, "zelto-work")

namespace {
qint64 &prewarmedUser() {
    static qint64 id = 0;
    return id;
}
} // namespace

QCoro::Task<void> WorkApi::prewarmTasks() {
    const qint64 userId = Session::I().userId();
    // Only the last user is remembered: going from user 1 to user 2 and back fetches three times.
    if (userId <= 0 || userId == prewarmedUser()) co_return;
    // Marked before the wait, so a second call for the same user during the request returns at
    // once.
    prewarmedUser() = userId;
    Json query{{"action", "tasks"}, {"tab", "mine"},      {"period", "all"},
               {"view", "list"},    {"status", "open"},   {"archive", "hide"},
               {"ui_lang", AppLang::apiLang().toStdString()}};
    try {
        auto get = Api::I().revaveGetCached(kPath, {}, std::move(query));
        co_await std::move(get);
    } catch (const std::exception &e) {
        qCDebug(lcWork) << "task prefetch failed:" << e.what();
        prewarmedUser() = 0;
    }
}

void WorkApi::resetForTesting() { prewarmedUser() = 0; }

} // namespace zelto
