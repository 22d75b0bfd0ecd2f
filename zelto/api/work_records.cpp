/*
 * Turns a task board reply into records, and holds the colour and label readers that the calendar
 * shares. TasksBoard builds its tasks, kanban columns, people and labels once from the reply it
 * keeps; catalogues, departments, figures and rights are read from that reply at each call. A
 * WorkTask reads its fields up front into one constant record, while a KanbanColumn keeps its JSON
 * and reads on demand. Columns carry only task ids, which byId resolves against the board's tasks.
 */
#include "zelto/api/work_records.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zelto {

using json_fields::at;

namespace {

QString boardText(const Json &m, const char *key) { return asStr(at(m, key)); }

// Keeps the server's order and its duplicates; an entry without a key or label is not dropped.
QList<CatalogEntry> catalog(const Json &list) {
    QList<CatalogEntry> out;
    for (const Json &e : asList(list)) out.append({boardText(e, "key"), boardText(e, "label")});
    return out;
}

} // namespace

QHash<QString, QString> labelTexts(const Json &labels) {
    QHash<QString, QString> out;
    for (const auto &[key, value] : asMap(labels).items()) out.insert(QString::fromStdString(key), asStr(value));
    return out;
}

QColor hexColor(const QString &input, QColor fallback) {
    QString t = input.trimmed();
    if (const qsizetype hash = t.indexOf(QLatin1Char('#')); hash >= 0) t.remove(hash, 1);
    if (t.size() == 3) {
        // The digits are copied first because t is cleared and refilled with each one doubled:
        // "1af" becomes "11aaff".
        const QString s = t;
        t.clear();
        for (const QChar c : s) t.append(c).append(c);
    }
    // The test below 128 must come first: isxdigit is defined only for unsigned char values and
    // EOF, and a QChar can be far larger. As six hex digits are certain after this, the conversion
    // below needs no error check. Eight digits, as in "#RRGGBBAA", give the fallback.
    if (t.size() != 6 || !std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); }))
        return fallback;
    const uint value = t.toUInt(nullptr, 16);
    return QColor::fromRgb(QRgb(0xFF000000u | value));
}

QColor rgbaColor(const QString &input, QColor fallback) {
    // Not anchored, so the first colour inside a longer text is taken. Letters must be lower case,
    // and negative or percent channels do not match.
    static const QRegularExpression pattern(
        QStringLiteral(R"(rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+))?\s*\))"));
    const QRegularExpressionMatch m = pattern.match(input);
    if (!m.hasMatch()) {
        if (input.trimmed().startsWith(QLatin1Char('#'))) return hexColor(input, fallback);
        return fallback;
    }
    double alpha = 1;
    // The pattern also lets through texts such as "1.2.3"; when the conversion fails, alpha stays
    // 1, as it does when the part is absent.
    if (m.hasCaptured(4)) {
        bool ok = false;
        const double a = m.captured(4).toDouble(&ok);
        if (ok) alpha = a;
    }
    // ".12" gives 30.6, rounded to 31 (0x1F); an alpha of 2 gives 510 and is clamped to 255.
    const int alphaByte = int(std::clamp(std::round(alpha * 255), 0.0, 255.0));
    // Only the lowest 8 bits of each channel count (256 gives 0); long digit runs wrap the same way.
    auto channel = [&](int group) {
        unsigned v = 0;
        // Masking at every step gives the same low 8 bits as masking once at the end, and keeps v
        // from overflowing on long runs: "300" goes 3, 30, 44.
        for (const QChar c : m.capturedView(group)) v = (v * 10 + unsigned(c.unicode() - '0')) & 0xFFu;
        return int(v);
    };
    return QColor(channel(1), channel(2), channel(3), alphaByte);
}

WorkPerson WorkPerson::fromJson(const Json &map) {
    // The values fill the fields in the order they are declared; swapping two of the text fields
    // in the struct would swap their contents without a compile error.
    return {asInt(at(map, "id")), boardText(map, "name"), boardText(map, "photo"), boardText(map, "department")};
}

// The record is filled while data is still local and writable, then handed to d, which points to
// const. Copies of a task can therefore share it without one changing another, and any new field
// has to be read before that last step.
WorkTask::WorkTask(const Json &map) {
    auto data = std::make_shared<Data>();
    Data &t = *data;
    t.raw = map.is_object() ? map : Json::object();
    const Json &m = t.raw;
    t.id = asInt(at(m, "id"));
    t.title = boardText(m, "title");
    t.description = boardText(m, "description");
    t.status = asStr(at(m, "status"), QStringLiteral("todo"));
    t.statusLabel = boardText(m, "status_label");
    t.statusAccent = hexColor(boardText(m, "status_accent"));
    t.statusSurface = rgbaColor(boardText(m, "status_surface"));
    t.priorityLabel = boardText(m, "priority_label");
    t.priorityAccent = hexColor(boardText(m, "priority_accent"));
    t.prioritySurface = rgbaColor(boardText(m, "priority_surface"));
    t.bucket = boardText(m, "bucket");
    t.dueLabel = boardText(m, "due_label");
    t.dueAt = boardText(m, "due_at");
    t.startAt = boardText(m, "start_at");
    t.createdLabel = boardText(m, "created_label");
    t.creatorName = boardText(m, "created_by_name");
    t.creatorPhoto = boardText(m, "created_by_photo");
    t.assignedId = asInt(at(m, "assigned_user_id"));
    t.assignedName = boardText(m, "assigned_name");
    t.assignedPhoto = boardText(m, "assigned_photo");
    t.webUrl = boardText(m, "web_url");
    t.sourceUrl = boardText(m, "source_url");
    t.sourceLabel = boardText(m, "source_label");
    const QString completeSource = boardText(m, "complete_source_url");
    // An empty text counts as absent here, so the source address stands in for it too.
    t.completeSourceUrl = completeSource.isEmpty() ? t.sourceUrl : completeSource;
    t.completeBlocked = asBool(at(m, "complete_blocked"));
    t.completeBlockMessage = boardText(m, "complete_block_message");
    // Read on its own: complete_blocked does not change this flag, so a task can be both
    // completable and blocked.
    t.canComplete = asBool(at(m, "can_complete"), true);
    t.scopeLabel = boardText(m, "scope_label");
    // An exact match: any other scope, another letter case or no scope at all gives false.
    t.personal = boardText(m, "scope") == u"personal";
    for (const Json &p : asList(at(m, "participants"))) t.participants.append(WorkPerson::fromJson(p));
    d = std::move(data);
}

qint64 KanbanColumn::userId() const { return asInt(at(raw_, "user_id")); }
QString KanbanColumn::name() const { return boardText(raw_, "name"); }
QString KanbanColumn::photo() const { return boardText(raw_, "photo"); }
qint64 KanbanColumn::overdue() const { return asInt(at(raw_, "overdue")); }
QColor KanbanColumn::color() const { return hexColor(boardText(raw_, "color")); }
// Builds a new list at each call, so a caller that loops over it by index should keep the result.
QList<KanbanItem> KanbanColumn::items() const {
    QList<KanbanItem> out;
    for (const Json &e : asList(at(raw_, "items"))) out.append({asInt(at(e, "id")), asBool(at(e, "secondary"))});
    return out;
}

TasksBoard::TasksBoard(Json reply) : raw_(reply.is_object() ? std::move(reply) : Json::object()) {
    for (const Json &t : asList(at(raw_, "tasks"))) tasks_.append(WorkTask(t));
    // The column's constructor stores what it is given, unlike WorkTask's, so an element that is
    // not a map is replaced here. It still yields a column, which keeps the count equal to the
    // server's.
    for (const Json &c : asList(at(raw_, "kanban"))) kanban_.append(KanbanColumn(c.is_object() ? c : Json::object()));
    for (const Json &p : asList(at(raw_, "people"))) people_.append(WorkPerson::fromJson(p));
    labels_ = labelTexts(at(raw_, "labels"));
}

QString TasksBoard::l(const QString &key, const QString &fallback) const {
    const QString v = labels_.value(key);
    return v.isEmpty() ? fallback : v;
}
QList<CatalogEntry> TasksBoard::statuses() const { return catalog(at(raw_, "status_catalog")); }
QList<CatalogEntry> TasksBoard::priorities() const { return catalog(at(raw_, "priority_catalog")); }
QList<BoardDepartment> TasksBoard::departments() const {
    QList<BoardDepartment> out;
    for (const Json &e : asList(at(raw_, "departments")))
        out.append({boardText(e, "key"), boardText(e, "label"), asInt(at(e, "count"))});
    return out;
}
// The key is the server's own name inside the "kpi" map; count does the same in "counts".
qint64 TasksBoard::kpi(const char *key) const { return asInt(at(at(raw_, "kpi"), key)); }
qint64 TasksBoard::count(const char *key) const { return asInt(at(at(raw_, "counts"), key)); }
// Scans the tasks from the front, so resolving a whole column costs one scan per item. The copy it
// returns shares the board's record and compares equal to the entry in tasks().
std::optional<WorkTask> TasksBoard::byId(qint64 id) const {
    for (const WorkTask &t : tasks_)
        if (t.id() == id) return t;
    return std::nullopt;
}
// The reference may point into this board's reply, so it must not outlive the board.
const Json &TasksBoard::caps() const { return asMap(at(raw_, "caps")); }
bool TasksBoard::canEdit() const { return asBool(at(caps(), "edit")); }
bool TasksBoard::canKanban() const { return asBool(at(caps(), "kanban")); }
bool TasksBoard::canCreate() const { return asBool(at(caps(), "create")); }
QString TasksBoard::webUrl() const { return boardText(raw_, "web_url"); }
QString TasksBoard::cronMonth() const { return boardText(raw_, "cron_month"); }
QString TasksBoard::today() const { return boardText(raw_, "today"); }

} // namespace zelto
