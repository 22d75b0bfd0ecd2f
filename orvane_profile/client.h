#pragma once
// Every request of the profile kit and the reading of every reply, over the
// host's transport below a base path ("free/profile" for the mail kit). A
// reply with "ok" false or an "error" is thrown as OrvaneProfileException;
// what the transport throws passes through unchanged.

#include "orvane_profile/model.h"
#include "orvane_profile/transport.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace orvane_profile {

// The reply unchanged, unless it is a refusal ("ok" false, or "error"
// present and not null): then OrvaneProfileException.
const Json &_ok(const Json &reply);

class OrvaneProfileClient {
public:
    OrvaneProfileClient(std::shared_ptr<OrvaneProfileTransport> transport, QString basePath)
        : transport_(std::move(transport)), basePath_(std::move(basePath)) {}

    const std::shared_ptr<OrvaneProfileTransport> &transport() const { return transport_; }
    const QString &basePath() const { return basePath_; }

    // The profile document.
    QCoro::Task<ProfileData> load() const;
    // Stores the personal values (with the consent); the updated document.
    QCoro::Task<ProfileData> save(TextMap personal) const;
    // Address candidates of a postal code as typed ("pref", "city", "town"
    // and whatever else the server gives); empty without a request when the
    // code is not seven digits.
    QCoro::Task<std::vector<TextMap>> postal(QString typed) const;
    // Sends a photo of `kind` ("face", "body").
    QCoro::Task<void> uploadPhoto(QString kind, QString filePath) const;
    // Sends one side's image of a document; the fields the server read from it.
    QCoro::Task<TextMap> uploadDocument(QString type, QString side, QString filePath) const;
    // Submits a document's values for review (individual numbers masked).
    QCoro::Task<void> confirmDocument(QString type, TextMap values) const;
    // The bytes of a stored image by its API-relative path.
    QCoro::Task<QByteArray> file(QString path) const;

private:
    std::shared_ptr<OrvaneProfileTransport> transport_;
    QString basePath_;
};

} // namespace orvane_profile
