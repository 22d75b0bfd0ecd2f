#pragma once
// The back office's work pages and business modules over a small company:
// the cases and quotes pages, one case and its ticket
// ("api/mobile/revave/v1/..."), the module lists and records of quotes,
// tickets and reports ("api/mobile/quotes.php", "tickets.php",
// "reports.php"), their files ("files.php", "file.php"), ticket comments and
// the report actions. Comments and report actions change the company for the
// rest of the run. Every answer waits `delay` on the clock (a test's
// FakeClock), so an answer can be made to come after another request.
// Scripted answers of FakeServer::on() still take precedence.

#include "testing/fake_server.h"

#include <chrono>
#include <functional>
#include <optional>

namespace testing_support {

class FakeWorkOffice {
public:
    // The paths it answers (with a leading "/").
    static const QStringList &paths();

    // A small company: two cases in different stages, two quotes (one with
    // money and items), a ticket with a comment, two reports (one awaiting
    // confirmation) and the files of ticket 1.
    static Json sampleCompany();
    explicit FakeWorkOffice(Json company = sampleCompany()) : company_(std::move(company)) {}

    // Installs the office as the fallback of `server`; other requests go to `other` (404 when empty).
    void install(FakeServer &server);
    // The answer for a request, or none when it is not one of the paths.
    std::optional<FakeResponse> answer(const RecordedRequest &request);

    // Clock time before each answer.
    std::chrono::milliseconds delay{0};
    // A request without this bearer token is answered 401 (empty: none checked).
    QString token;
    FakeServer::Handler other;

    const Json &company() const { return company_; }
    // The records, for a demo that adds to them.
    Json &companyForEdit() { return company_; }

private:
    Json company_;
};

} // namespace testing_support
