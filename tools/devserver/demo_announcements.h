#pragma once
// The demo's announcements ("api/mobile/revave/v1/announcements_page.php"):
// read and unread ones of every scope, translations, pictures and a PDF
// attachment, seen-by lists, the read, scope and search filters, and
// "mark_read", which marks one read for the rest of the run.

#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

class DemoAnnouncements {
public:
    using Json = nlohmann::ordered_json;
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
    // The announcements as they stand now.
    static Json items();
    // The back office's address: the pictures in announcements are full addresses on it.
    static void setRevaveBase(const QString &base);
};

} // namespace devserver
