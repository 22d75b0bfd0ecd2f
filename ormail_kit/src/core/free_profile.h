#pragma once
// The personal profile of a free account, over the kit's own REST client:
// the profile kit's transport (the service's API root, the path after
// "/api/mobile/v1/", the signed-in user's bearer token) and the client built
// on it below "free/profile".

#include "orvane_profile/client.h"
#include "orvane_profile/transport.h"

namespace ormail_kit {

// Keeps no state: every request goes through AppState::I().api(). A failure
// of the REST client is thrown as OrvaneProfileException (its code and
// message; no message when there was no connection), except that getBytes
// lets the kit's ApiError through as it is.
class FreeProfileTransport final : public orvane_profile::OrvaneProfileTransport {
public:
    using Json = orvane_profile::Json;

    QCoro::Task<Json> getJson(QString path, orvane_profile::TextMap query = {}) override;
    QCoro::Task<Json> postJson(QString path, Json body) override;
    QCoro::Task<Json> postFile(QString path, orvane_profile::TextMap fields, QString filePath) override;
    QCoro::Task<QByteArray> getBytes(QString path) override;
};

// A profile client over a new FreeProfileTransport with the base path "free/profile".
orvane_profile::OrvaneProfileClient freeProfileClient();

} // namespace ormail_kit
