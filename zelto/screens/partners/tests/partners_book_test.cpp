// The card book behind the partners screen against a fake business-card
// server that answers at once or late: stale pages dropped, one reload per
// revision, one further page at a time, the remembered view, and a refusal
// (no-permission block) told apart from other failures (banner, cards kept).
// Also the grid's column rule and the link addresses of a card's values.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"

#include "framework/task.h"

namespace zelto::test {
namespace {

Json cardsPage(int first, int count, bool more, int total = 100) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back({{"id", first + i}, {"name", "P" + std::to_string(first + i)}});
    return Json{{"items", items}, {"total", total}, {"has_more", more}};
}

class PartnersBookTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        // Each request takes its answer by action from the scripts below.
        quendaServer.setFallback([this](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            FakeResponse answer = action == u"bootstrap" ? bootstrap : (pages.isEmpty() ? lastPage : pages.takeFirst());
            if (action != u"bootstrap") lastPage = answer;
            answer.delay = std::max(answer.delay, delay);
            return answer;
        });
    }
    void TearDown() override {
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    QList<RecordedRequest> sent(const char *action) const {
        QList<RecordedRequest> out;
        for (const auto &r : quendaServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out << r;
        return out;
    }
    bool waitFor(const char *action, int n) {
        return testing_support::pumpUntil([&] { return sent(action).size() >= n; });
    }
    // Lets the answers of the requests received so far go.
    void answerAll() { advance(delay); }
    FakeResponse bootstrap = FakeResponse::json(Json{{"counts", {{"all", 100}}}, {"user", {{"can_edit", true}}}});
    QList<FakeResponse> pages;
    FakeResponse lastPage = FakeResponse::json(cardsPage(1, 30, true));
    std::chrono::milliseconds delay{0};
    QString saved;
};

TEST_F(PartnersBookTest, AChangeWhileAPageIsOnTheWayDropsTheOldPage) {
    for (const int ms : {0, 2000}) {
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        // The first page answers after the second one.
        FakeResponse late = FakeResponse::json(cardsPage(1, 30, true));
        late.delay = delay + std::chrono::milliseconds(3000);
        pages = {late, FakeResponse::json(cardsPage(500, 2, false, 2))};
        PartnersBook book;
        book.start();
        ASSERT_TRUE(waitFor("cards", 1));
        // A new filter before the first page came: its page alone is shown.
        book.selectFilter(PartnersFilter::favorite);
        ASSERT_TRUE(waitFor("cards", 2));
        ASSERT_TRUE(waitFor("bootstrap", 1));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.loading() && book.items().size() == 2; })) << ms;
        advance(std::chrono::milliseconds(3000));
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        ASSERT_EQ(book.items().size(), 2) << "the late page of the old filter is dropped";
        EXPECT_EQ(book.items().front().id, 500);
        EXPECT_EQ(book.total(), 2);
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("filter")), "favorite");
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("page")), "1");
        EXPECT_TRUE(book.canEdit());

        // Sort and search start again at page 1 with their parameters.
        pages = {FakeResponse::json(cardsPage(700, 1, false, 1))};
        book.selectSort(PartnersSort::name);
        book.search(QStringLiteral("  Aiko "));
        ASSERT_TRUE(waitFor("cards", 4));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.loading(); }));
        const RecordedRequest last = sent("cards").back();
        EXPECT_EQ(last.queryValue(QStringLiteral("sort")), "name");
        EXPECT_EQ(last.queryValue(QStringLiteral("q")), "Aiko");
        EXPECT_EQ(last.queryValue(QStringLiteral("filter")), "favorite");
    }
}

TEST_F(PartnersBookTest, ScrollingNearTheEndLoadsOneFurtherPageAtATime) {
    for (const int ms : {0, 2000}) {
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        pages = {FakeResponse::json(cardsPage(1, 30, true, 45)), FakeResponse::json(cardsPage(31, 15, false, 45))};
        PartnersBook book;
        book.start();
        ASSERT_TRUE(waitFor("cards", 1));
        ASSERT_TRUE(waitFor("bootstrap", 1));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 30 && !book.loading(); }));
        book.onScroll(PartnersBook::kLoadMoreDistance);  // not near enough
        testing_support::pumpEvents();
        EXPECT_EQ(sent("cards").size(), 1);
        book.onScroll(PartnersBook::kLoadMoreDistance - 1);
        book.onScroll(10);  // while that page loads: nothing more
        book.loadMore();
        ASSERT_TRUE(waitFor("cards", 2));
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("page")), "2");
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 45; }));
        EXPECT_EQ(book.items()[30].id, 31) << "appended in order";
        EXPECT_FALSE(book.hasMore());
        book.onScroll(0);  // the last page: nothing is asked
        testing_support::pumpEvents();
        EXPECT_EQ(sent("cards").size(), 2) << ms;
    }
}

TEST_F(PartnersBookTest, OneRevisionReloadsTheBookOnce) {
    PartnersBook book;
    book.start();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 30; }));
    quendaServer.clearRequests();
    const int next = PartnersApi::revision().value() + 1;
    PartnersApi::revision().set(next);
    book.onRevision(next);  // the same revision told again
    ASSERT_TRUE(waitFor("cards", 1));
    ASSERT_TRUE(waitFor("bootstrap", 1));
    testing_support::pumpEvents();
    EXPECT_EQ(sent("cards").size(), 1);
    EXPECT_EQ(sent("bootstrap").size(), 1);
    EXPECT_EQ(sent("cards")[0].queryValue(QStringLiteral("page")), "1");

    // A bootstrap without "can_edit" takes the right away again.
    bootstrap = FakeResponse::json(Json{{"counts", Json::object()}});
    lastPage = FakeResponse::json(Json{{"items", Json::array()}});
    PartnersApi::revision().set(next + 1);
    ASSERT_TRUE(waitFor("bootstrap", 2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.canEdit(); }));
}

TEST_F(PartnersBookTest, ARefusalShowsTheNoPermissionBlockAndOtherFailuresKeepTheCards) {
    PartnersScreen screen({});
    screen.setViewMode(QStringLiteral("list"));
    screen.resize(700, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30; }));

    lastPage = FakeResponse::json(Json{{"error", "boom"}}, 500);
    screen.book().selectSort(PartnersSort::newest);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().error().has_value(); }));
    EXPECT_EQ(*screen.book().error(), "boom");
    EXPECT_EQ(screen.book().items().size(), 30) << "a failed load keeps the cards";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("partners-error-banner"); }));
    EXPECT_TRUE(screen.findChild<QWidget *>("partners-cards")->isVisible());

    lastPage = FakeResponse::json(Json{{"error", "forbidden"}}, 403);
    screen.book().selectSort(PartnersSort::oldest);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().forbidden(); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        auto *block = screen.findChild<QWidget *>("partners-status-block");
        return block && block->isVisible();
    }));
    EXPECT_FALSE(screen.findChild<QWidget *>("partners-cards")->isVisible());
    EXPECT_FALSE(screen.findChild<QWidget *>("partners-error-banner"));

    // A 401 is left to the session handling: no message here.
    lastPage = FakeResponse::json(Json{{"error", "unauthorized"}}, 401);
    screen.book().selectSort(PartnersSort::name);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen.book().loading(); }));
    EXPECT_FALSE(screen.book().error());
    EXPECT_FALSE(screen.book().forbidden());
}

TEST_F(PartnersBookTest, TheViewChoiceIsKeptPerUserAcrossARestart) {
    {
        PartnersScreen screen({});
        EXPECT_EQ(screen.viewMode(), "cards");
        screen.setViewMode(QStringLiteral("list"));
        screen.setViewMode(QStringLiteral("table"));  // not a view: ignored
    }
    EXPECT_EQ(PartnersScreen({}).viewMode(), "list");
    signIn(QStringLiteral("tok-2"), 8);
    EXPECT_EQ(PartnersScreen({}).viewMode(), "cards") << "another user keeps their own";
    platform::Preferences::I().setString(QStringLiteral("partners_view_8"), QStringLiteral("huge"));
    EXPECT_EQ(PartnersScreen({}).viewMode(), "cards");
}

TEST_F(PartnersBookTest, TheGridShowsOnlyTheTilesInView) {
    lastPage = FakeResponse::json(cardsPage(1, 30, false, 30));
    PartnersScreen screen({});
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30; }));
    auto *view = screen.findChild<PartnersCardView *>("partners-cards");
    ASSERT_TRUE(view);
    testing_support::pumpEvents();
    EXPECT_TRUE(view->grid());
    EXPECT_GT(view->liveCount(), 0);
    EXPECT_LT(view->liveCount(), 30) << "tiles far below the view are not made";
    EXPECT_EQ(view->liveCount() % PartnersGrid::columns(view->viewport()->width()), 0);
}

TEST(PartnersLayoutTest, ColumnsAndLinkAddressesFollowTheirRules) {
    const struct {
        int width;
        int columns;
        qreal tile;
    } grids[] = {{599, 2, 284.5}, {600, 2, 285}, {1000, 3, 320}, {2600, 8, 313.75}, {320, 2, 145}};
    for (const auto &g : grids) {
        EXPECT_EQ(PartnersGrid::columns(g.width), g.columns) << g.width;
        EXPECT_DOUBLE_EQ(PartnersGrid::tileWidth(g.width), g.tile) << g.width;
    }
    EXPECT_DOUBLE_EQ(PartnersGrid::tileHeight(1000), 320 / 1.58 + 76);

    const struct {
        const char *kind;
        const char *value;
        const char *address;
    } links[] = {
        {"tel", " +81 (3) 1234-5678 #9 ", "tel:+81312345678#9"},
        {"mail", " a@b.jp ", "mailto:a@b.jp"},
        {"web", "kitsune.jp/about", "https://kitsune.jp/about"},
        {"web", "http://kitsune.jp", "http://kitsune.jp"},
        {"map", "Tokyo 1-2 & 3", "https://www.google.com/maps/search/?api=1&query=Tokyo%201-2%20%26%203"},
        {"revave", "https://office/x", "https://office/x"},
        {"tel", "   ", ""},
    };
    for (const auto &l : links)
        EXPECT_EQ(partnerLinkAddress(QString::fromLatin1(l.kind), QString::fromLatin1(l.value)), l.address) << l.value;
}

} // namespace
} // namespace zelto::test
