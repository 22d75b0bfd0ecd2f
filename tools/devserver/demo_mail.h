#pragma once
// The demo mail service on ZELTO_MAIL_BASE: it takes the "demo-ott-…"
// tickets that the demo back office mints, answers "me" and "meta" for the
// demo mailbox with its brand, and signs out.

#include "testing/fake_mail_service.h"

#include <optional>

namespace devserver {

class DemoMail {
public:
    DemoMail();
    // The answer for a mail path it knows; none for the others.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request) {
        return service_.answer(request);
    }

private:
    testing_support::FakeMailService service_{false};
};

} // namespace devserver
