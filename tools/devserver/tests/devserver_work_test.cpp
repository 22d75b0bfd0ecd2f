// The demo company's work pages and modules on the devserver: only for the
// signed-in demo user, cases in every stage, the module records and files,
// a report that refuses a reopening without a reason, and the menu entries
// that open them.

#include "tools/devserver/demo_documents.h"
#include "tools/devserver/demo_shell.h"
#include "tools/devserver/tests/devserver_client.h"

#include <QImage>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// The fixture tests start the demo servers and go through a client, whose sign-in decides whether
// the work pages answer. The plain tests further down call the menu and the file slowing directly,
// with no server. The slow-files flag is static and shared by both kinds, so whichever test turns
// it on also turns it off again before it ends.
class DevserverWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("work-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
    }
    // Pass paths without a leading slash: resolving then keeps the base's own directory, whereas a
    // leading slash would replace the base's whole path.
    QUrl at(const QString &pathAndQuery) const { return client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(pathAndQuery)); }

    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

// The map layers answer pictures in the devserver's own process, which has no
// fonts to draw with: the tile labels drawn there ended it.
TEST_F(DevserverWorkTest, EveryMapLayerAnswersATileWithoutAScreen) {
    // These tiles are fetched before signing in, so they have to answer without a session. The two
    // layers under the main base are asked only after it. All four requests use the same numbers,
    // 5, 10 and 12.
    const QUrl tiles = client->bases.at("ZELTO_OSM_TILE_BASE");
    for (const QString &path : {QStringLiteral("5/10/12.png"), QStringLiteral("xyz/pale/5/10/12.png")}) {
        const Answer tile = client->get(tiles.resolved(QUrl(path)));
        EXPECT_EQ(tile.status, 200) << path.toStdString();
        EXPECT_FALSE(QImage::fromData(tile.body, "PNG").isNull()) << path.toStdString();
    }
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("work-password")).status, 200);
    for (const char *layer : {"api/maps/ormap.php?z=5&x=10&y=12", "api/maps/parcels.php?z=5&x=10&y=12"}) {
        const Answer tile = client->get(at(QString::fromLatin1(layer)));
        EXPECT_EQ(tile.status, 200) << layer;
        EXPECT_FALSE(QImage::fromData(tile.body, "PNG").isNull()) << layer;
    }
}

TEST_F(DevserverWorkTest, TheWorkPagesAnswerTheSignedInUser) {
    // Has to run before signIn, since the client stays signed in afterwards and the same address
    // then answers with the cases.
    EXPECT_EQ(client->get(at(QStringLiteral("api/mobile/revave/v1/cases_page.php?ui_lang=en&page=1"))).status, 401);
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("work-password")).status, 200);

    const Json cases = client->get(at(QStringLiteral("api/mobile/revave/v1/cases_page.php?ui_lang=en&page=1"))).json();
    ASSERT_TRUE(cases["flow"].is_array());
    for (const Json &stage : cases["flow"]) EXPECT_GE(stage["count"].get<int>(), 1) << stage["key"];
    EXPECT_GE(cases["items"].size(), 13u);
    // The id comes from the list instead of being fixed, so the detail, ticket and file checks
    // below follow whichever case is listed first.
    const qint64 first = cases["items"][0]["id"];
    const Json one = client->get(at(QStringLiteral("api/mobile/revave/v1/ziziza_case.php?ui_lang=en&id=%1").arg(first))).json();
    EXPECT_EQ(one["case"]["id"], first);
    EXPECT_EQ(cases["total_pages"], 3);  // the list scrolls through three pages
    EXPECT_EQ(one["case_no"], cases["items"][0]["case_no"]);
    // The file list is asked with the id of the case's first product, while tickets.php below
    // takes the id of the case itself.
    const qint64 product = one["products"][0]["id"];
    EXPECT_FALSE(client->get(at(QStringLiteral("api/mobile/files.php?kind=ticket&id=%1").arg(product))).json()["items"].empty());
    EXPECT_TRUE(client->get(at(QStringLiteral("api/mobile/revave/v1/tickets.php?ui_lang=en&id=%1").arg(first))).json()["ticket"].is_object());
    const Json quotes = client->get(at(QStringLiteral("api/mobile/revave/v1/quotes_page.php?ui_lang=en"))).json();
    EXPECT_GE(quotes["items"].size(), 6u);
    // Each status chip counts the quotes of its status.
    for (const Json &status : quotes["statuses"]) {
        std::size_t n = 0;
        // Each comparison adds 1 or 0, so a status with three quotes in the list must carry a
        // count of 3. This holds only while the one answer contains all the quotes that are
        // counted.
        for (const Json &q : quotes["items"]) n += q["status"] == status["key"];
        EXPECT_EQ(status["count"], n) << status.dump();
    }

    const Json quote = client->get(at(QStringLiteral("api/mobile/quotes.php?ui_lang=en&id=2001"))).json();
    EXPECT_GT(quote["quote"]["money"]["total"].get<double>(), 0);
    const Json files = client->get(at(QStringLiteral("api/mobile/files.php?kind=ticket&id=1"))).json();
    ASSERT_FALSE(files["items"].empty());
    const Answer pdf = client->get(at(QStringLiteral("api/mobile/file.php?kind=ticket&id=1&att=0")));
    EXPECT_EQ(pdf.status, 200);
    // A PDF begins with this marker, so an error page sent with status 200 would not pass.
    EXPECT_TRUE(pdf.body.startsWith("%PDF"));

    const QUrl reports = at(QStringLiteral("api/mobile/reports.php"));
    // The refusal is read from the ok field of the JSON answer. It is tried first, because the
    // next request really does reopen report 301, and the last one reads the new status back in a
    // separate request.
    EXPECT_EQ(client->postJson(reports, Json{{"action", "reopen_report"}, {"id", 301}, {"reason", ""}}).json()["ok"], false);
    EXPECT_EQ(client->postJson(reports, Json{{"action", "reopen_report"}, {"id", 301}, {"reason", "still slow"}}).json()["ok"], true);
    EXPECT_EQ(client->get(at(QStringLiteral("api/mobile/reports.php?ui_lang=en&id=301"))).json()["report"]["status"], "reopened");
}

TEST_F(DevserverWorkTest, WithSlowFilesAWholeCaseFileArrivesCutShort) {
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("work-password")).status, 200);
    const QUrl file = at(QStringLiteral("api/mobile/file.php?kind=ticket&id=1&att=0"));
    // Fetched while the flag is still off, as the measure for the shortened answer.
    const QByteArray whole = client->get(file).body;
    ASSERT_TRUE(whole.startsWith("%PDF"));
    devserver::DemoDocuments::setSlowFiles(true);
    const Answer cut = client->get(file);
    // Switched off before the comparison, so the flag is already reset whatever the result. The
    // client hands over the bytes that did arrive, though the transfer broke off.
    devserver::DemoDocuments::setSlowFiles(false);
    EXPECT_EQ(cut.body, whole.left(whole.size() / 2));
}

TEST(DevserverMenuTest, TheMenuOpensTheWorkPagesAndAModuleSpelledAnotherWay) {
    QStringList targets;
    const Json menu = devserver::DemoShell::menu(QStringLiteral("en"));
    for (const Json &section : menu["sections"])
        for (const Json &item : section["items"]) targets << QString::fromStdString(item["target"].get<std::string>());
    // The list lookup is case-sensitive, so "screen:quotes" and "screen:Quotes" have to be two
    // separate menu entries.
    for (const char *target : {"screen:tickets", "screen:quotes", "screen:reports", "screen:announcements", "screen:Quotes"})
        EXPECT_TRUE(targets.contains(QLatin1String(target))) << target;
}

} // namespace

namespace {

TEST(DevserverSlowFilesTest, AWholeCaseFileStopsHalfwayAndAResumedRangeComesWhole) {
    using testing_support::FakeResponse;
    testing_support::RecordedRequest file;
    file.path = QStringLiteral("/api/mobile/file.php");
    testing_support::RecordedRequest page;
    // Differs from the path above by one letter: file.php delivers a file's content and can be
    // slowed, files.php is the listing and must not be.
    page.path = QStringLiteral("/api/mobile/files.php");
    // An odd length pins down the rounding: 1001 / 2 gives 500, so the cut part has 500 bytes and
    // the remainder 501.
    const QByteArray bytes(1001, 'x');
    // Names are compared exactly, including case, and the first match wins. An absent header gives
    // an empty array, which the check on the resumed part relies on.
    const auto header = [](const FakeResponse &a, const QByteArray &name) {
        for (const auto &[n, v] : a.headers)
            if (n == name) return v;
        return QByteArray();
    };

    // With the flag off, even a whole file passes through unchanged.
    devserver::DemoDocuments::setSlowFiles(false);
    EXPECT_EQ(devserver::DemoDocuments::slowed(file, FakeResponse::text(bytes, 200)).body, bytes);

    devserver::DemoDocuments::setSlowFiles(true);
    const FakeResponse whole = devserver::DemoDocuments::slowed(file, FakeResponse::text(bytes, 200));
    EXPECT_EQ(whole.body.size(), 500);
    EXPECT_EQ(header(whole, "Content-Length"), "1001");  // the client sees the transfer end short
    EXPECT_EQ(header(whole, "Connection"), "close");
    EXPECT_GE(whole.delay, devserver::DemoDocuments::kSlowFileDelay);
    // Status 206 marks a resumed range. The 501 bytes from offset 500 come through uncut and
    // without an added length, so together with the first 500 they make up the full 1001.
    const FakeResponse rest = devserver::DemoDocuments::slowed(file, FakeResponse::text(bytes.mid(500), 206));
    EXPECT_EQ(rest.body, bytes.mid(500));
    EXPECT_TRUE(header(rest, "Content-Length").isEmpty());
    // The flag is still on and the status is 200, so the path alone is what spares this answer.
    EXPECT_EQ(devserver::DemoDocuments::slowed(page, FakeResponse::text(bytes, 200)).body, bytes);
    devserver::DemoDocuments::setSlowFiles(false);
}

} // namespace
