#pragma once
// The demo free account's personal profile below "free/profile" on the demo
// mail service: the profile document (personal details, photos, documents),
// saving, the postal lookup of a few codes, photo and document uploads (a
// driving licence's front is "read" into its fields), the submission of a
// document for review, and the stored images. Kept in memory while the
// devserver runs.

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace devserver {

class DemoFreeProfile {
public:
    using Json = nlohmann::ordered_json;

    DemoFreeProfile();
    // The answer to a signed-in request on `path` (relative to the service's
    // prefix); none for a path that is not the profile's.
    std::optional<testing_support::FakeResponse> answer(const QString &path, const testing_support::RecordedRequest &request);

private:
    Json reply() const;
    Json *document(const std::string &type);

    Json profile_;
    std::map<QString, QByteArray> files_;  // path to image bytes
    int uploads_ = 0;
};

} // namespace devserver
