#pragma once
// The demo mail service's assistant and signatures. "chat" answers after a
// few pending polls of "chat/job/<id>": a question about replying gets a
// reply draft, one about spam a proposed move to Spam, one about a problem
// a filed report, any other the demo mails its words find (else the newest
// of the inbox) as a list. The signatures ("signature" and
// "mailboxSignatures" of "settings") are the account's, whichever mailbox
// is active; a patch changes them entry by entry and "me" reports the one
// of the active mailbox.

#include "testing/fake_mail_chat.h"

#include <functional>
#include <optional>
#include <vector>

namespace devserver {

class DemoMailChat {
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kPendingPolls = 2;

    // `search` gives the inbox rows a text finds (newest first).
    explicit DemoMailChat(std::function<std::vector<Json>(const QString &)> search);

    // The answer for "chat" and "chat/job/<id>" (relative paths); none for the others.
    std::optional<testing_support::FakeResponse> answer(const QString &path, const testing_support::RecordedRequest &request) {
        return chat_.answer(path, request);
    }
    // Keeps the signature keys of a "settings" patch.
    void noteSettings(const Json &patch);
    // A "settings" reply with the signatures kept here.
    void patchSettings(testing_support::FakeResponse &reply) const;
    // A "me" reply with the signature of `activeBox`.
    void patchMe(testing_support::FakeResponse &reply, const QString &activeBox) const;

private:
    testing_support::FakeChatTurn respond(const Json &messages) const;

    std::function<std::vector<Json>(const QString &)> search_;
    testing_support::FakeMailChat chat_;
    Json signatures_;
};

} // namespace devserver
