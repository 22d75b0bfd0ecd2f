#pragma once
// The back office's work endpoint as the home shell uses it: warming the
// task board's first page in the offline snapshots, once per signed-in user.

#include <QCoro/QCoroTask>

namespace zelto {

class WorkApi {
public:
    WorkApi() = delete;

    static inline const QString kPath = QStringLiteral("api/mobile/zelto_work.php");

    // Loads the user's open tasks as the board first asks for them; a failure
    // lets a later call try again. Never fails.
    static QCoro::Task<void> prewarmTasks();

    static void resetForTesting();
};

} // namespace zelto
