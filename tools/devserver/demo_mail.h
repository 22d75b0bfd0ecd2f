#pragma once
// The demo mail service on ZELTO_MAIL_BASE: it takes the "demo-ott-…"
// tickets that the demo back office mints, answers "me" and "meta" for the
// active demo mailbox with its brand, serves the demo mailboxes and the free
// account's personal profile to a signed-in client, and signs out; the
// assistant and the signatures are demo_mail_chat.h's.

#include "testing/fake_mail_service.h"
#include "tools/devserver/demo_free_profile.h"
#include "tools/devserver/demo_mail_ai.h"
#include "tools/devserver/demo_mail_chat.h"
#include "tools/devserver/demo_mail_general.h"
#include "tools/devserver/demo_mailbox.h"

#include <optional>

namespace devserver {

class DemoMail {
public:
    DemoMail();
    // The answer for a mail path it knows; none for the others.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
    // The back office's mail endpoint "api/ormail/saas.php" with action
    // "notify_prefs": the mail user's notification preferences (categories
    // with push and e-mail channels, one locked), changes kept for the run.
    static std::optional<testing_support::FakeResponse> saasAnswer(const testing_support::RecordedRequest &request);

private:
    testing_support::FakeMailService service_{false};
    DemoMailbox mailbox_;
    DemoFreeProfile profile_;
    DemoMailAi ai_;
    DemoMailChat chat_;
    DemoMailGeneral general_;
};

} // namespace devserver
