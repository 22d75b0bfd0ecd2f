#pragma once
// What the mail service does with outgoing mail, shared by the fake service
// of the tests and the devserver's demo mailbox: "draft" (a JSON message kept
// under a uid: a new one, or the "draftUid" it passes; the reply gives it),
// "send" (a multipart form of to, cc, bcc, subject, body, bodyHtml, draftUid
// and one "files" part per attachment; the draft it continues goes) and
// "schedule" (a JSON message with "fireAt" in ms since the epoch, added to the
// scheduled list). A send is refused with 400 "attachment_too_large" for a
// file over 25 MiB, 400 "attachment_count_limit" for more than 10 files and,
// like a draft or a schedule, 403 "read_only_mailbox" in a read-only mailbox.

#include "testing/fake_server.h"

#include <QString>

#include <functional>

#include <map>
#include <optional>
#include <vector>

namespace testing_support {

class FakeScheduledSends;

struct FakeSentMail {
    std::map<QString, QString> fields;  // the form's text fields
    struct File {
        QString name;
        qint64 size = 0;
    };
    std::vector<File> files;
};

class FakeMailOutgoing {
public:
    static constexpr qint64 kMaxFileBytes = 25LL * 1024 * 1024;
    static constexpr int kMaxFiles = 10;

    // The drafts kept, by uid (their JSON as saved).
    const std::map<qint64, Json> &drafts() const { return drafts_; }
    // The mails sent, in order.
    const std::vector<FakeSentMail> &sent() const { return sent_; }
    // What a send answers for "savedToSent" (default true).
    void setSavedToSent(bool saved) { savedToSent_ = saved; }
    // Told the uid of a draft that an accepted send or schedule continued (it is gone).
    std::function<void(qint64)> onDraftGone;

    // The answer on `path` (relative to the service's prefix); none for
    // another path. `scheduled` receives the scheduled mails; `nowMs` dates them.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request, bool readOnly,
                                       FakeScheduledSends &scheduled, qint64 nowMs);

    // A send's form as the service reads it (text fields and files).
    static FakeSentMail readSend(const RecordedRequest &request);

private:
    void dropDraft(qint64 uid);

    std::map<qint64, Json> drafts_;
    std::vector<FakeSentMail> sent_;
    qint64 nextDraftUid_ = 9001;
    int scheduledCount_ = 0;
    bool savedToSent_ = true;
};

} // namespace testing_support
