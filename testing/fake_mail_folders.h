#pragma once
// What the mail service keeps of the user's own folders and of the mails
// waiting to be sent at a set time, shared by the fake service of the tests
// and the devserver's demo mailbox.
//
// FakeMailFolders answers the folder changes: POST "folders" (create, with an
// optional "parent"), "folders/rename", "folders/move" ("parent" null or
// absent: the top level), "folders/delete", "folders/color" and
// "folders/order". It refuses what the service refuses: an empty name or one
// holding "/" or ".", a name taken under the same parent, a folder moved
// under itself or one of its subfolders, an unknown path. A folder's path is
// its parent's path, the delimiter and its name; top-level folders hang under
// `topParent` ("INBOX" in the demo, none in the tests) at depth 0.
//
// FakeScheduledSends answers "scheduled" and its send-now, reschedule and
// cancel: a send that is no longer waiting (already sent or cancelled) is
// refused with 404 "not_found"; a new time must be an integer of
// milliseconds since the epoch that is not in the past.

#include "testing/fake_server.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

class FakeMailFolders {
public:
    explicit FakeMailFolders(QString topParent = {}) : topParent_(std::move(topParent)) {}

    // The folder records ("path", "name", "color", "parent", "delimiter", "depth", and any more).
    void set(Json tags);
    const Json &tags() const { return tags_; }

    // What a change did besides answering: paths renamed (old, new) and paths removed, subfolders included.
    struct Change {
        FakeResponse reply;
        std::vector<std::pair<QString, QString>> renamed;
        QStringList removed;
    };
    // The answer to a POST on `path` (relative to the service's prefix); none for another path.
    std::optional<Change> post(const QString &path, const Json &body);

private:
    int indexOf(const QString &path) const;
    bool nameTaken(const QString &parent, const QString &name, const QString &except = {}) const;
    // Moves `path` (and what lies below it) to `parent` under `name`.
    Change relocate(const QString &path, const QString &parent, const QString &name);

    QString topParent_;
    Json tags_ = Json::array();
};

class FakeScheduledSends {
public:
    void set(std::vector<Json> sends) { sends_ = std::move(sends); }
    const std::vector<Json> &sends() const { return sends_; }

    // The list answer of GET "scheduled".
    FakeResponse list() const;
    // The answer to a POST on a "scheduled/…" path; none for another path.
    // `sent` receives the record that "send-now" took off the list.
    std::optional<FakeResponse> post(const QString &path, const Json &body, qint64 nowMs, std::optional<Json> *sent = nullptr);

private:
    std::vector<Json> sends_;
};

} // namespace testing_support
