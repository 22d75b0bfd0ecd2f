#pragma once
// The demo company's new-quote form ("api/mobile/quote_create.php"): the
// form's rule and units, the registered clients, a preview priced from the
// draft with the demo rule (material at cost, the margin on it, labour by the
// minute at the hour rate, 10 % tax), and the create, which adds the quote to
// the company's quotes so that the list shows it after its reload.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoQuoteCreate {
public:
    // The answer for a request to the form's path; none for other paths.
    // `quotes` is the company's list that a created quote joins.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request, nlohmann::ordered_json &quotes);
    // The money of a draft's items with the demo rule.
    static nlohmann::ordered_json price(const nlohmann::ordered_json &body);

    QString token;

private:
    int created_ = 0;
};

} // namespace devserver
