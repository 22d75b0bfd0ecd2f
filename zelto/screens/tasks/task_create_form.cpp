/*
 * Holds the choices for a new task and turns them into the text fields and file parts of one
 * request. applyLoaded stores the back office's description and its defaults; until then the
 * methods that read the description give empty results, so a page can ask at any time. The
 * choosing methods change the state in place, and fields and multipart only read it when the
 * request is built. addSecondary checks nothing itself, so its caller has to offer people from
 * candidates with secondaryExcluded left out.
 */
#include "zelto/screens/tasks/task_create_form.h"

#include "zelto/l10n/tr.h"

#include <QFileInfo>

#include <algorithm>

#include <stdexcept>

namespace zelto {

using json_fields::at;

TaskPerson TaskPerson::fromJson(const Json &m) {
    return {asInt(at(m, "id")), asStr(at(m, "name")), asStr(at(m, "sub")), asStr(at(m, "photo"))};
}

QString TaskCreateForm::label(const char *key) const {
    if (!data) return {};
    return asStr(at(at(*data, "labels"), key));
}

QString TaskCreateForm::t(const char *key, const char *pt, const char *ja, const char *en) const {
    const QString server = label(key);
    return server.isEmpty() ? zelto::tr(pt, ja, en) : server;
}

QList<Json> TaskCreateForm::options(const char *key) const {
    QList<Json> out;
    if (!data) return out;
    for (const Json &e : asList(at(*data, key)))
        if (e.is_object()) out.append(e);
    return out;
}

QStringList TaskCreateForm::departments() const {
    QStringList out;
    if (!data) return out;
    for (const Json &e : asList(at(*data, "departments"))) out << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : asStr(e));
    return out;
}

QList<TaskPerson> TaskCreateForm::people() const {
    QList<TaskPerson> out;
    for (const Json &m : options("assignees")) out.append(TaskPerson::fromJson(m));
    return out;
}

// Follows the scope as it stands now, so another chosen scope gives another text; a scope the
// description does not list gives an empty one.
QString TaskCreateForm::scopeHelp() const {
    for (const Json &m : options("scopes"))
        if (asStr(at(m, "value")) == scope) return asStr(at(m, "help"));
    return {};
}

void TaskCreateForm::applyLoaded(Json reply, qint64 presetId) {
    data = std::move(reply);
    const Json &defaults = asMap(at(*data, "defaults"));
    if (const QString v = asStr(at(defaults, "status")); !v.isEmpty()) status = v;
    if (const QString v = asStr(at(defaults, "priority")); !v.isEmpty()) priority = v;
    // Unlike status and priority, a start that is already set wins over the server's default.
    if (startAt.isEmpty()) startAt = asStr(at(defaults, "start_at"));
    // An id below 1 names nobody (no preset, nobody signed in, a column
    // without a person): it presets no one, even when the list has an entry
    // with that id.
    if (!responsible && presetId >= 1) {
        // The person is taken from the reply's list, so the form gets the name and photo with the
        // id; an id that is not listed leaves the responsible unset.
        for (const TaskPerson &p : people())
            if (p.id == presetId) {
                responsible = p;
                break;
            }
    }
}

void TaskCreateForm::chooseResponsible(const TaskPerson &person) {
    responsible = person;
    // Keeps one person from being sent in both roles: with 7 responsible and 9 and 12 secondary,
    // choosing 9 leaves only 12 secondary. The former responsible, 7, does not move to the
    // secondary list.
    removeSecondary(person.id);
}

void TaskCreateForm::addSecondary(const TaskPerson &person) { secondary.append(person); }

void TaskCreateForm::removeSecondary(qint64 id) {
    secondary.removeIf([id](const TaskPerson &p) { return p.id == id; });
}

QSet<qint64> TaskCreateForm::secondaryExcluded() const {
    QSet<qint64> out;
    if (responsible) out.insert(responsible->id);
    for (const TaskPerson &p : secondary) out.insert(p.id);
    return out;
}

QList<TaskPerson> TaskCreateForm::candidates(const QSet<qint64> &exclude) const {
    QList<TaskPerson> out;
    for (const TaskPerson &p : people())
        if (!exclude.contains(p.id)) out.append(p);
    return out;
}

int TaskCreateForm::addFiles(const QList<platform::PickedFile> &picked) {
    int added = 0;
    for (const platform::PickedFile &f : picked) {
        if (f.path.isEmpty()) continue;  // not a local file
        // Only the path decides, not the name. The list grows inside the loop, so a path that
        // comes twice in one pick is also added once.
        if (std::any_of(files.cbegin(), files.cend(), [&](const TaskAttachment &a) { return a.path == f.path; })) continue;
        files.append({f.path, f.name.isEmpty() ? QFileInfo(f.path).fileName() : f.name});
        ++added;
    }
    return added;
}

void TaskCreateForm::removeFile(int index) {
    // An index outside the list is ignored.
    if (index >= 0 && index < files.size()) files.removeAt(index);
}

QList<QPair<QString, QString>> TaskCreateForm::fields(const QString &title, const QString &description,
                                                      const QString &estimated, const QString &uiLang) const {
    QList<QPair<QString, QString>> out;
    const auto add = [&out](const char *name, const QString &value) { out.append({QString::fromLatin1(name), value}); };
    add("ui_lang", uiLang);
    add("task_scope", scope);
    add("title", title.trimmed());
    add("description", description.trimmed());
    add("status", status);
    add("priority", priority);
    add("estimated_minutes", estimated.trimmed());
    // The scope decides what is sent, not what is stored: people chosen while the scope was
    // "official" stay in the form after a switch but are left out here, and come back with the
    // scope.
    if (official() && responsible) add("assigned_user_id", QString::number(responsible->id));
    if (official()) {
        QStringList ids;
        for (const TaskPerson &p : secondary) ids << QString::number(p.id);
        // Secondary people 9 and 12 are sent as "9,12"; with none the field is still sent, empty.
        add("secondary_user_ids", ids.join(QLatin1Char(',')));
    }
    add("start_at", startAt);
    add("due_at", dueAt);
    if (official()) add("department", department);
    add("recurrence_frequency", recurrence);
    // A time or end day picked earlier stays in the form when the repetition goes back to "none",
    // but is not sent.
    if (recurrence != u"none") {
        add("recurrence_time", recurrenceTime);
        add("recurrence_until", recurrenceUntil);
    }
    return out;
}

platform::MultipartForm TaskCreateForm::multipart(const QString &title, const QString &description, const QString &estimated,
                                                  const QString &uiLang) const {
    platform::MultipartForm form;
    for (const auto &[name, value] : fields(title, description, estimated, uiLang)) form.addField(name, value);
    for (const TaskAttachment &f : files) {
        // Each file is checked again here because it may have been moved or deleted since it was
        // picked. The throw leaves before a form is returned, so no request goes out with a part
        // of the files.
        const QFileInfo info(f.path);
        if (!info.isFile() || !info.isReadable())
            throw std::runtime_error(zelto::tr("Não foi possível ler o arquivo %1.", "ファイル「%1」を読み込めません。",
                                               "Cannot read the file %1.")
                                         .arg(f.name)
                                         .toStdString());
        form.addFilePath(kAttachmentField, f.path, f.name, QString());
    }
    return form;
}

QString TaskCreateForm::fmt(const QString &moment) {
    if (moment.isEmpty()) return QStringLiteral("—");
    QString out = moment;
    // "2025-03-04T09:30" is shown as "2025/03/04 09:30".
    out.replace(QLatin1Char('T'), QLatin1Char(' '));
    out.replace(QLatin1Char('-'), QLatin1Char('/'));
    return out;
}

QPair<QString, QString> TaskCreateForm::momentPresets(const QString &moment, const QString &today) {
    QString m = moment;
    // Both separators are accepted: "2025-03-04 09:30:00" gives the day "2025-03-04" and the time
    // "09:30". A day alone gets "10:00", as does a time part shorter than five characters; an
    // empty moment gives `today` and "10:00".
    m.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QStringList pieces = m.split(QLatin1Char('T'));
    const QString day = pieces.value(0).isEmpty() ? today : pieces.value(0);
    const QString time = pieces.size() > 1 && pieces[1].size() >= 5 ? pieces[1].left(5) : QStringLiteral("10:00");
    return {day, time};
}

} // namespace zelto
