// Transcripts of the work pages client: the query of each page in order,
// the 40-second limit of the two lists, the case and its ticket asked for
// together on a slow office, and the tolerant list reader.

#include "zelto/core/tests/api_fixture.h"

#include "testing/fake_work_office.h"
#include "zelto/api/ziziza_api.h"
#include "zelto/l10n/app_lang.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;

// Every test runs signed in, with the app language "ja" and the fake office answering on the
// fixture's server. The language is global, so the previous one is put back at the end.
class ZizizaApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("ja"));
        office.install(revaveServer);
        signIn();
    }
    void TearDown() override {
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Valid only after at least one request has been recorded, since back() of an empty list is
    // undefined.
    const RecordedRequest &last() const { return revaveServer.requests().back(); }

    testing_support::FakeWorkOffice office;
    QString language;
};

TEST_F(ZizizaApiTest, TheCasesQueryKeepsItsOrderAndLeavesOutWhatIsNotChosen) {
    // A state or section of "all" or empty is left out, and so is a blank search, but the page is
    // sent even when it is 1. The comparison is case-sensitive, so "ALL" and "All" go out as real
    // filters. The search is trimmed at its ends only: "a b" keeps its inner blank.
    const struct {
        const char *state;
        int page;
        const char *search;
        const char *section;
        bool internal;
        Query query;
    } cases[] = {
        {"all", 1, "", "all", false, {{"ui_lang", "jp"}, {"page", "1"}}},
        {"", 2, "   ", "", false, {{"ui_lang", "jp"}, {"page", "2"}}},
        {"purchasing", 3, "  frame ", "mech", true,
         {{"ui_lang", "jp"}, {"q", "frame"}, {"fstate", "purchasing"}, {"section", "mech"}, {"show_internal", "1"}, {"page", "3"}}},
        {"ALL", 1, "a b", "All", false, {{"ui_lang", "jp"}, {"q", "a b"}, {"fstate", "ALL"}, {"section", "All"}, {"page", "1"}}},
    };
    for (const auto &c : cases) {
        const Json reply = settle(ZizizaApi::casesPage(QString::fromUtf8(c.state), c.page, QString::fromUtf8(c.search),
                                                       QString::fromUtf8(c.section), c.internal));
        EXPECT_EQ(last().path, "/api/mobile/revave/v1/cases_page.php");
        EXPECT_EQ(last().query, c.query) << c.state << c.search;
        EXPECT_TRUE(reply.contains("items"));
    }
    // The office filters by stage and hides internal cases unless asked.
    EXPECT_EQ(settle(ZizizaApi::casesPage(QStringLiteral("all"), 1, QString(), QString(), false))["total"], 1);
    // The fake office holds two cases for this filter, one of them internal, so the total grows
    // from 1 to 2 with the flag.
    EXPECT_EQ(settle(ZizizaApi::casesPage(QStringLiteral("all"), 1, QString(), QString(), true))["total"], 2);
    EXPECT_EQ(settle(ZizizaApi::casesPage(QStringLiteral("done"), 1, QString(), QString(), true))["items"][0]["id"], 102);

    settle(ZizizaApi::quotesPage(QStringLiteral(" rails ")));
    EXPECT_EQ(last().path, "/api/mobile/revave/v1/quotes_page.php");
    EXPECT_EQ(last().query, (Query{{"ui_lang", "jp"}, {"q", "rails"}}));
    settle(ZizizaApi::quotesPage(QStringLiteral(" ")));
    EXPECT_EQ(last().query, (Query{{"ui_lang", "jp"}}));
}

TEST_F(ZizizaApiTest, TheListsWaitFortySeconds) {
    FakeResponse silent;
    silent.neverAnswer = true;
    revaveServer.on("GET", "/api/mobile/revave/v1/quotes_page.php", silent);
    // Started without awaiting, because the call can end only after the test itself has moved the
    // clock.
    auto pending = testing_support::start(ZizizaApi::quotesPage(QString()));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    // The clock may move only once the request is waiting under its 40-second limit. Moved
    // earlier, the step could pass before the limit starts to run, and the call would stay
    // pending.
    ASSERT_TRUE(waitUntilReceiving(ZizizaApi::kPageTimeout));
    advance(ZizizaApi::kPageTimeout);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pending.done(); }));
}

TEST_F(ZizizaApiTest, TheCaseAndItsTicketTogetherOnASlowOffice) {
    office.delay = 2000ms;
    // Both calls are started before either is awaited, and both requests must arrive before the
    // clock moves. That shows that the ticket does not wait for the case.
    auto info = testing_support::start(ZizizaApi::caseInfo(101));
    auto ticket = testing_support::start(ZizizaApi::ticket(101));
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    advance(1999ms);
    // Just short of the delay neither is done, and one more millisecond completes both at 2000 ms.
    // One after the other they would need 4000 ms.
    EXPECT_FALSE(info.done() || ticket.done());
    advance(1ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return info.done() && ticket.done(); }));
    EXPECT_EQ(info.value()["case"]["case_no"], "C-101");
    EXPECT_EQ(ticket.value()["ticket"]["code"], "T-1");
    for (const RecordedRequest &r : revaveServer.requests()) EXPECT_EQ(r.query, (Query{{"ui_lang", "jp"}, {"id", "101"}}));
    QStringList paths;
    for (const RecordedRequest &r : revaveServer.requests()) paths << r.path;
    // The two requests may arrive in either order, so the paths are sorted before they are
    // compared.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/api/mobile/revave/v1/tickets.php", "/api/mobile/revave/v1/ziziza_case.php"}));

    // An unknown case is a 404 failure, a page that is not JSON a map holding its text.
    office.delay = 0ms;
    EXPECT_THROW(settle(ZizizaApi::caseInfo(7)), ApiException);
    revaveServer.on("GET", "/api/mobile/revave/v1/ziziza_case.php", FakeResponse::text("Maintenance", 200, "text/html"));
    EXPECT_EQ(settle(ZizizaApi::caseInfo(101)), (Json{{"_raw", "Maintenance"}}));
}

// A value that is not a list gives an empty result, even a single map. Inside a list the elements
// that are no maps are skipped and the order is kept. A nested list is not opened, so the map
// within it does not count.
TEST(GyListTest, KeepsOnlyTheMapsOfAList) {
    const Json map{{"id", 1}};
    const std::pair<Json, QList<Json>> cases[] = {
        {Json(), {}},
        {map, {}},
        {Json("list"), {}},
        {Json(3), {}},
        {Json::array({3, map, "x", nullptr, Json::array({map})}), {map}},
        {Json::array({map, Json{{"id", 2}}}), {map, Json{{"id", 2}}}},
    };
    for (const auto &[value, maps] : cases) EXPECT_EQ(gyList(value), maps) << value.dump();
}

} // namespace
} // namespace zelto::test
