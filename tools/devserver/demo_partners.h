#pragma once
// The demo's business-card service: the card book ("action" "cards") paged,
// filtered, searched and sorted, with partners that show each marker of the
// list row (favourite, draft, private, blank fields), its start data
// ("bootstrap": counts and categories), the front images of the cards that
// have one ("action" "media"), the customer companies ("customers"), a
// company's page with its facts and cards ("company") and the logos of the
// companies that have one ("logo").

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoPartners {
public:
    using Json = nlohmann::ordered_json;

    void setToken(const QString &token) { token_ = token; }
    // The answer to a card-book request; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request) const;

    // The whole card book: the hand-made cards first, then a few hundred more.
    static Json cards();
    static Json handCards();
    // The PNG front image of a demo card.
    static QByteArray frontImage(qint64 id);

private:
    static int customerCount(const Json &all);
    static testing_support::FakeResponse customers(const Json &all, const testing_support::RecordedRequest &request);
    static testing_support::FakeResponse company(const Json &all, const testing_support::RecordedRequest &request);

    QString token_;
};

} // namespace devserver
