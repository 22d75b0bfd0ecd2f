#pragma once
// The state of the task create page without its widgets: the form
// description the back office sent, what the user chose, and the request it
// makes of them: text fields in their order, then the picked files, each
// streamed from its path when sent.

#include "zelto/core/models/json_read.h"

#include "platform/api_transport.h"
#include "platform/file_dialog.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace zelto {

// One person the form can assign.
struct TaskPerson {
    qint64 id = 0;
    QString name;
    QString sub;
    QString photo;
    static TaskPerson fromJson(const Json &m);
    bool operator==(const TaskPerson &) const = default;
};

// A picked file: its local path and the name it is sent under.
struct TaskAttachment {
    QString path;
    QString name;
    bool operator==(const TaskAttachment &) const = default;
};

class TaskCreateForm {
public:
    static inline const QString kPath = QStringLiteral("api/mobile/revave/v1/task_create.php");
    static inline const QString kAttachmentField = QStringLiteral("task_attachments[]");

    // The form description; none until it loaded.
    std::optional<Json> data;
    QString scope;
    QString status = QStringLiteral("todo");
    QString priority = QStringLiteral("normal");
    QString startAt, dueAt;  // YYYY-MM-DDTHH:MM, or the server's default start as it came
    QString department;
    QString recurrence = QStringLiteral("none");
    QString recurrenceTime, recurrenceUntil;
    std::optional<TaskPerson> responsible;
    QList<TaskPerson> secondary;
    QList<TaskAttachment> files;

    explicit TaskCreateForm(QString initialScope) : scope(std::move(initialScope)) {}

    bool official() const { return scope == u"official"; }
    // The server's label for `key` when not empty, else the text of the app language.
    QString t(const char *key, const char *pt, const char *ja, const char *en) const;
    // The server's label for `key`, empty when it sent none.
    QString label(const char *key) const;
    // An option list of the description (objects only; a missing list is empty).
    QList<Json> options(const char *key) const;
    QStringList departments() const;
    // The assignable people, in the reply's order.
    QList<TaskPerson> people() const;
    // The `help` of the selected scope.
    QString scopeHelp() const;

    // Takes a loaded description: its defaults, and the person `presetId` as
    // the responsible when none is chosen yet and the list has them (an id
    // below 1 presets nobody).
    void applyLoaded(Json reply, qint64 presetId);
    // A new responsible leaves the secondary list.
    void chooseResponsible(const TaskPerson &person);
    void addSecondary(const TaskPerson &person);
    void removeSecondary(qint64 id);
    // The ids the secondary picker leaves out: the responsible and those added.
    QSet<qint64> secondaryExcluded() const;
    // The people whose id is not in `exclude`.
    QList<TaskPerson> candidates(const QSet<qint64> &exclude) const;
    // Adds the picked local files not listed yet, in order; the number added.
    int addFiles(const QList<platform::PickedFile> &picked);
    void removeFile(int index);

    // The text fields of the creation, in their order.
    QList<QPair<QString, QString>> fields(const QString &title, const QString &description, const QString &estimated,
                                          const QString &uiLang) const;
    // The whole request: the fields, then one streamed part per file (no content type).
    // Throws std::runtime_error naming a file that can no longer be read.
    platform::MultipartForm multipart(const QString &title, const QString &description, const QString &estimated,
                                      const QString &uiLang) const;

    // A stored moment as shown: "—" when empty, "T" as a blank, "-" as "/".
    static QString fmt(const QString &moment);
    // The presets of the date and time dialogs for a moment: the day key
    // (`today` when none) and the time ("10:00" when none).
    static QPair<QString, QString> momentPresets(const QString &moment, const QString &today);
};

} // namespace zelto
