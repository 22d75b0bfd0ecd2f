#pragma once
// The demo's business-card service: the first page of the card book
// ("action" "cards") with partners that show each marker of the list row
// (favourite, draft, private, blank fields), and the front images of the
// cards that have one ("action" "media").

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoPartners {
public:
    using Json = nlohmann::ordered_json;

    void setToken(const QString &token) { token_ = token; }
    // The answer to a card-book request; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request) const;

    static Json cards();
    // The PNG front image of a demo card.
    static QByteArray frontImage(qint64 id);

private:
    QString token_;
};

} // namespace devserver
