#pragma once
// The demo's purchase requests ("api/mobile/v1/my_purchases.php"): the own
// and team tabs, pages of five, the stage, case, search and date filters,
// one request in US dollars, one request whose detail the server no longer
// has, and the photos ("api/mobile/v1/purchase_photo.php?id=N", plain PNGs on
// the back office's own host, and one on another port of this machine, which
// the client fetches without its headers).

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoPurchases {
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kPageSize = 5;

    // The answer for the purchase paths; none for other requests.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
    // Every demo request in full.
    static const Json &requests();
    // The PNG photo of a request.
    static QByteArray photo(qint64 id);
    // The photo path, on whichever server asks.
    static std::optional<testing_support::FakeResponse> photoAnswer(const testing_support::RecordedRequest &request);
    // The base address of the other server that holds kOtherPortPhoto's photo.
    static void setOtherPhotoBase(const QString &base);
    static constexpr qint64 kOtherPortPhoto = 1206;
};

} // namespace devserver
