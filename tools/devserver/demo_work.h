#pragma once
// The demo company's work pages and business modules: cases in every stage,
// quotes with margins and review marks, tickets with comments, reports (one
// waiting for the demo user's confirmation) and their files, served on the
// back office for the signed-in demo user (testing/fake_work_office.h does
// the answering).

#include "testing/fake_work_office.h"
#include "tools/devserver/demo_quote_create.h"

#include <optional>

namespace devserver {

// The demo company's records, in the shape of FakeWorkOffice::sampleCompany.
nlohmann::ordered_json demoWorkCompany();

class DemoWork {
public:
    DemoWork() : office_(demoWorkCompany()) {}
    void setToken(const QString &token) {
        office_.token = token;
        quoteForm_.token = token;
    }
    // The answer for a work page, module or new-quote request; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request) {
        if (auto form = quoteForm_.answer(request, office_.companyForEdit()["quotes"])) return form;
        return office_.answer(request);
    }

private:
    testing_support::FakeWorkOffice office_;
    DemoQuoteCreate quoteForm_;
};

} // namespace devserver
