#pragma once
// The demo mail service's AI, share links and AI switch: "ai" queues a job
// that stays pending for a few polls of "ai/job/<id>", then gives a
// summary, a translation into the target or a reply draft made from the
// message it was sent; "share" makes a link on this server ("/s/<n>", a
// plain page); a "settings" patch of "ai" "autoTranslate" is kept and shows
// in "me" and in the settings.

#include "testing/fake_mail_service.h"

#include <QDateTime>

#include <map>
#include <optional>

namespace devserver {

class DemoMailAi {
public:
    using Json = nlohmann::ordered_json;
    // Polls a job answers "pending" before its result.
    static constexpr int kPendingPolls = 2;

    explicit DemoMailAi(QDateTime now) : now_(std::move(now)) {}

    // The answer for "ai", "ai/job/<id>" and "share" (relative paths); none for the others.
    std::optional<testing_support::FakeResponse> answer(const QString &path, const testing_support::RecordedRequest &request);
    // The page of a share link (a full path outside the service's); none for other paths.
    std::optional<testing_support::FakeResponse> page(const testing_support::RecordedRequest &request) const;
    // Keeps the AI switch of a "settings" patch.
    void noteSettings(const Json &patch);
    bool autoTranslate() const { return autoTranslate_; }
    // A "settings" or "me" reply with the switch as kept here.
    void patch(testing_support::FakeResponse &settingsReply) const;

private:
    struct Job {
        QString action;
        QString target;
        QString thread;
        QString instruction;
        int polls = kPendingPolls;
    };
    static QString result(const Job &job);

    QDateTime now_;
    std::map<QString, Job> jobs_;
    std::map<int, QString> links_;  // link number -> the folder of its message
    bool autoTranslate_ = false;
};

} // namespace devserver
