/*
 * Keeps a mail account's folders and its waiting scheduled sends, and applies the requests that
 * change them. The folders are one flat list in display order; the tree exists only through each
 * record's "path", "parent" and "depth", so a rename or move has to rewrite every folder below as
 * well. post() checks a request fully before it changes the list, and its Change carries the reply
 * together with the paths renamed or removed, so that the caller can follow. Scheduled sends are
 * found by id and leave the list when sent or cancelled.
 */
#include "testing/fake_mail_folders.h"

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse folderRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

FakeResponse folderOk(Json extra = Json::object()) {
    extra["ok"] = true;
    return FakeResponse::json(extra);
}

QString folderText(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::string folderStr(const QString &s) { return s.toStdString(); }

// Each folder can have its own delimiter; "." stands in when none is given.
QString folderDelimiter(const Json &tag) {
    const QString d = folderText(tag, "delimiter");
    return d.isEmpty() ? QStringLiteral(".") : d;
}

bool folderIsBelow(const QString &path, const QString &folder, const QString &delimiter) {
    // The delimiter is part of the prefix, so "Work.Old" is below "Work" but "Workshop" is not,
    // and a folder is not below itself.
    return path.startsWith(folder + delimiter);
}

// The service's rule for a folder name.
bool folderNameValid(const QString &name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('.'));
}

} // namespace

// Anything but a list becomes an empty one, so the other methods can rely on an array.
void FakeMailFolders::set(Json tags) { tags_ = tags.is_array() ? std::move(tags) : Json::array(); }

int FakeMailFolders::indexOf(const QString &path) const {
    // Paths match exactly, case included, while nameTaken() ignores case.
    for (size_t i = 0; i < tags_.size(); ++i)
        if (folderText(tags_[i], "path") == path) return int(i);
    return -1;
}

// Looks only at folders with the same parent. `except` is the path of the folder being changed, so
// renaming "work" to "Work" does not clash with itself.
bool FakeMailFolders::nameTaken(const QString &parent, const QString &name, const QString &except) const {
    for (const Json &t : tags_)
        if (folderText(t, "parent") == parent && folderText(t, "name").compare(name, Qt::CaseInsensitive) == 0 &&
            folderText(t, "path") != except)
            return true;
    return false;
}

// Gives a folder a new parent, a new name or both, and carries its subfolders along. `path` must
// be in the list, as the index is used unchecked; both callers look it up first. Moving "A.B"
// under "C" gives "C.B", and "A.B.X" becomes "C.B.X".
FakeMailFolders::Change FakeMailFolders::relocate(const QString &path, const QString &parent, const QString &name) {
    Json &folder = tags_[size_t(indexOf(path))];
    const QString delimiter = folderDelimiter(folder);
    const int parentAt = parent == topParent_ ? -1 : indexOf(parent);
    const qint64 depth = parentAt < 0 ? 0 : tags_[size_t(parentAt)].value("depth", qint64(0)) + 1;
    const QString fresh = parentAt < 0 ? (topParent_.isEmpty() ? name : topParent_ + QLatin1Char('.') + name)
                                       : parent + folderDelimiter(tags_[size_t(parentAt)]) + name;
    // Worked out before the loop, which overwrites this folder's depth. Going from depth 0 to
    // below a folder of depth 1 gives 2, so each subfolder also goes 2 deeper.
    const qint64 shift = depth - folder.value("depth", qint64(0));
    Change change{folderOk(Json{{"path", folderStr(fresh)}}), {}, {}};
    for (Json &t : tags_) {
        const QString p = folderText(t, "path");
        if (p != path && !folderIsBelow(p, path, delimiter)) continue;
        // For the folder itself mid() leaves nothing, so it becomes exactly `fresh`.
        const QString moved = fresh + p.mid(path.size());
        change.renamed.emplace_back(p, moved);
        t["path"] = folderStr(moved);
        t["depth"] = t.value("depth", qint64(0)) + shift;
        if (p == path) {
            t["parent"] = folderStr(parent);
            t["name"] = folderStr(name);
        } else {
            // A subfolder keeps its name; only the moved part at the front of its parent path is
            // replaced.
            t["parent"] = folderStr(fresh + folderText(t, "parent").mid(path.size()));
        }
    }
    return change;
}

std::optional<FakeMailFolders::Change> FakeMailFolders::post(const QString &path, const Json &body) {
    const QString target = folderText(body, "path");
    const QString name = folderText(body, "name").trimmed();
    const auto unknown = [] { return Change{folderRefusal(404, "not_found", "No such folder."), {}, {}}; };
    if (path == QLatin1String("folders")) {
        if (!folderNameValid(name)) return Change{folderRefusal(400, "invalid_name", "A folder name cannot be empty or hold \"/\" or \".\"."), {}, {}};
        const QString parent = body.contains("parent") && body["parent"].is_string() ? folderText(body, "parent") : topParent_;
        const int parentAt = parent == topParent_ ? -1 : indexOf(parent);
        // The top parent is accepted without being in the list; any other parent has to be a known
        // folder.
        if (parent != topParent_ && parentAt < 0) return unknown();
        if (nameTaken(parent, name)) return Change{folderRefusal(409, "exists", "A folder of that name is already there."), {}, {}};
        // Points into tags_, so it is used only before the insert below, which can move the
        // records.
        const Json *above = parentAt < 0 ? nullptr : &tags_[size_t(parentAt)];
        const QString fresh = above ? parent + folderDelimiter(*above) + name
                                    : (topParent_.isEmpty() ? name : topParent_ + QLatin1Char('.') + name);
        Json tag{{"path", folderStr(fresh)},
                 {"name", folderStr(name)},
                 {"color", ""},
                 {"parent", folderStr(parent)},
                 {"delimiter", "."},
                 {"count", 0},
                 {"unread", 0},
                 {"depth", above ? above->value("depth", qint64(0)) + 1 : 0}};
        // A subfolder goes after the last folder below its parent, a top-level one at the end.
        size_t at = tags_.size();
        if (above) {
            // With A, A.B, A.B.C, D and a new folder under A, `at` starts at 1, passes both
            // subfolders and stops at 3, just before D.
            at = size_t(parentAt) + 1;
            while (at < tags_.size() && folderIsBelow(folderText(tags_[at], "path"), parent, folderDelimiter(*above))) ++at;
        }
        tags_.insert(tags_.begin() + qsizetype(at), std::move(tag));
        return Change{folderOk(Json{{"path", folderStr(fresh)}}), {}, {}};
    }
    if (path == QLatin1String("folders/rename")) {
        const int at = indexOf(target);
        if (at < 0) return unknown();
        if (!folderNameValid(name)) return Change{folderRefusal(400, "invalid_name", "A folder name cannot be empty or hold \"/\" or \".\"."), {}, {}};
        const QString parent = folderText(tags_[size_t(at)], "parent");
        if (nameTaken(parent, name, target)) return Change{folderRefusal(409, "exists", "A folder of that name is already there."), {}, {}};
        return relocate(target, parent, name);
    }
    if (path == QLatin1String("folders/move")) {
        const int at = indexOf(target);
        if (at < 0) return unknown();
        const Json parentValue = body.value("parent", Json());
        // A missing, null or empty "parent" means the top level.
        const QString parent = parentValue.is_string() && !parentValue.get<std::string>().empty() ? folderText(body, "parent") : topParent_;
        if (parent != topParent_ && indexOf(parent) < 0) return unknown();
        // Moving "A" under "A" or "A.B" would cut the branch off from the tree.
        if (parent == target || folderIsBelow(parent, target, folderDelimiter(tags_[size_t(at)])))
            return Change{folderRefusal(400, "invalid_parent", "A folder cannot go under itself."), {}, {}};
        const QString own = folderText(tags_[size_t(at)], "name");
        if (nameTaken(parent, own, target)) return Change{folderRefusal(409, "exists", "A folder of that name is already there."), {}, {}};
        return relocate(target, parent, own);
    }
    if (path == QLatin1String("folders/delete")) {
        const int at = indexOf(target);
        if (at < 0) return unknown();
        // Copied before the loop, which moves records out of the list.
        const QString delimiter = folderDelimiter(tags_[size_t(at)]);
        Change change{folderOk(), {}, {}};
        Json kept = Json::array();
        for (Json &t : tags_) {
            const QString p = folderText(t, "path");
            // The whole branch goes: deleting "A" also removes "A.B", and each path is reported in
            // list order.
            if (p == target || folderIsBelow(p, target, delimiter)) change.removed << p;
            else kept.push_back(std::move(t));
        }
        tags_ = std::move(kept);
        return change;
    }
    if (path == QLatin1String("folders/color")) {
        const int at = indexOf(target);
        if (at < 0) return unknown();
        tags_[size_t(at)]["color"] = folderStr(folderText(body, "color"));
        return Change{folderOk(), {}, {}};
    }
    if (path == QLatin1String("folders/order")) {
        const Json order = body.value("order", Json());
        if (!order.is_array()) return Change{folderRefusal(400, "invalid", "The order must be a list of folder paths."), {}, {}};
        Json sorted = Json::array();
        std::vector<bool> taken(tags_.size(), false);
        for (const Json &p : order) {
            const int at = p.is_string() ? indexOf(QString::fromStdString(p.get<std::string>())) : -1;
            // Unknown paths and repeats are skipped, and folders not named follow in their old
            // order: A, B, C with the order C, X, C becomes C, A, B.
            if (at < 0 || taken[size_t(at)]) continue;
            taken[size_t(at)] = true;
            // Copied, not moved, because indexOf() still searches tags_ for the paths that follow.
            sorted.push_back(tags_[size_t(at)]);
        }
        for (size_t i = 0; i < tags_.size(); ++i)
            if (!taken[i]) sorted.push_back(tags_[i]);
        tags_ = std::move(sorted);
        return Change{folderOk(), {}, {}};
    }
    return std::nullopt;
}

FakeResponse FakeScheduledSends::list() const {
    Json list = Json::array();
    for (const Json &s : sends_) list.push_back(s);
    return folderOk(Json{{"scheduled", list}});
}

// The caller passes the current time, and `sent` may be null. It is filled only by "send-now", so
// a cancelled send is not reported as sent.
std::optional<FakeResponse> FakeScheduledSends::post(const QString &path, const Json &body, qint64 nowMs, std::optional<Json> *sent) {
    if (path != QLatin1String("scheduled/send-now") && path != QLatin1String("scheduled/reschedule") &&
        path != QLatin1String("scheduled/cancel"))
        return std::nullopt;
    const QString id = folderText(body, "id");
    const auto it = std::find_if(sends_.begin(), sends_.end(), [&id](const Json &s) { return folderText(s, "id") == id; });
    if (it == sends_.end())
        return folderRefusal(404, "not_found", "This send is no longer waiting: it was sent or cancelled already.");
    if (path == QLatin1String("scheduled/reschedule")) {
        const Json fireAt = body.value("fireAt", Json());
        // Text and fractions are refused; a time equal to nowMs still passes the next check.
        if (!fireAt.is_number_integer()) return folderRefusal(400, "invalid", "fireAt must be milliseconds since the epoch.");
        if (fireAt.get<qint64>() < nowMs) return folderRefusal(400, "invalid_time", "The new time is in the past.");
        (*it)["fireAt"] = fireAt;
        return folderOk();
    }
    // Copied out before the erase, which ends the life of the record `it` points to.
    if (sent && path == QLatin1String("scheduled/send-now")) *sent = *it;
    sends_.erase(it);
    return folderOk();
}

} // namespace testing_support
