#pragma once
// The demo's report centre on the back office: the folders with their
// counts, types and statuses, pages of twenty, the stored-copy revision
// ("reports_page.php"); one report's page ("report_view_page.php") with
// the status moves, confirmation, reopening and comments with files, which
// change the reports for the rest of the run; the reports' files and a
// short video ("files.php" and "file.php" of kind "report") that answers
// only with the demo token, and a timeline clip that needs none.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoReports {
public:
    using Json = nlohmann::ordered_json;

    DemoReports();
    void setToken(const QString &token) { token_ = token; }
    // The answer to a report request; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);

    // A one-second WebM clip made with GStreamer (empty when it cannot be made).
    static QByteArray clip();

private:
    Json *find(qint64 id);
    Json listPage(const testing_support::RecordedRequest &request) const;
    Json viewPage(const Json &report, const QString &base) const;
    testing_support::FakeResponse act(Json &report, const Json &body);
    testing_support::FakeResponse comment(Json &report, const testing_support::RecordedRequest &request);

    Json reports_ = Json::array();
    int revision_ = 1;
    QString token_;
};

} // namespace devserver
