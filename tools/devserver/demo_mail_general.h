#pragma once
// The demo mail service's side of the General settings pages: the profile
// photo (an upload is shown back as the mailbox's photo, removal restores
// the drawn one), the CardDAV connection, the backup estimate and a backup
// archive of about 3 MB streamed slowly enough (about 7 s, with its length)
// for the progress bar to be seen. The state lasts for the run.

#include "testing/fake_mail_settings_pages.h"
#include "testing/fake_server.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace devserver {

class DemoMailGeneral {
public:
    using Json = nlohmann::ordered_json;
    // `patchSettings` merges a patch into the active mailbox's settings.
    explicit DemoMailGeneral(std::function<void(const Json &)> patchSettings);
    // The answer for a signed-in request on `path` (relative to the service's prefix); none for others.
    std::optional<testing_support::FakeResponse> answer(const QString &path, const testing_support::RecordedRequest &request);

private:
    std::function<void(const Json &)> patchSettings_;
    testing_support::FakeMailSettingsPages pages_;
    std::optional<QByteArray> photo_;
};

} // namespace devserver
