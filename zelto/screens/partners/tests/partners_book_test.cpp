// The card book behind the partners screen against a fake business-card
// server that answers at once or late: stale pages dropped, one reload per
// revision, one further page at a time, the remembered view, a refusal
// (no-permission block) told apart from other failures (banner, cards kept),
// and a page arriving while a menu of the filter bar is open.
// The customers list and a company page: their requests, the shared load
// guard, the quiet reload, leaving a company, the logo's headers. Also the
// grids' column rules, a company's fact lines and the link addresses of a
// card's values.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zelto::test {
namespace {

// Ids run upwards from first and the names follow them, so a test can tell by id which page a card
// came from: cardsPage(31, 15, ...) holds ids 31 to 45. The total is independent of the count, as
// the service reports the size of the whole selection and not of the page.
Json cardsPage(int first, int count, bool more, int total = 100) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back({{"id", first + i}, {"name", "P" + std::to_string(first + i)}});
    return Json{{"items", items}, {"total", total}, {"has_more", more}};
}

// Each row carries less than the one before, to reach the fallbacks of the list: business and
// favourites, then a blank business with an address, then neither. The order matters, since tests
// address the rows by index.
Json customersReply() {
    return Json{{"items",
                 {{{"company", "Aoba Foods"}, {"business", "Food wholesale"}, {"address", "Sendai"},
                   {"card_count", 12}, {"favorite_count", 2}},
                  {{"company", "Costa & Filhos"}, {"business", " "}, {"address", "São Paulo"}, {"card_count", 3}},
                  {{"company", "Umi Fisheries"}, {"card_count", 1}}}}};
}

// One number sets both card_count and the count of tiles, so the app bar's figure and the tiles on
// the page can be checked against the same value. The tile ids start at 900, away from those of
// the card pages.
Json companyReply(const char *name, int cards) {
    Json tiles = Json::array();
    for (int i = 0; i < cards; ++i) tiles.push_back({{"id", 900 + i}, {"name", "C" + std::to_string(i)}});
    return Json{{"company",
                 {{"name", name},
                  {"short_name", "Aoba"},
                  {"initial", "A"},
                  {"card_count", cards},
                  {"info",
                   {{"representative", "Ren Sato"},
                    {"postal", "〒980-0001"},
                    {"address", "Sendai 1-2"},
                    {"tel", "022-123-4567"},
                    {"website", "aoba.example"},
                    {"category", "Food"}}},
                  {"cards", tiles}}}};
}

// Missing and hidden give the same answer. Where a test has to know that a widget is really gone,
// it checks findChild() itself.
bool visible(const QWidget &root, const char *name) {
    const auto *child = root.findChild<QWidget *>(QString::fromLatin1(name));
    return child && child->isVisibleTo(&root);
}

// The server's answers are members that the fallback reads when a request arrives, so a test can
// exchange them between two steps and the next request gets the new one. Card pages and companies
// may also be queued for one use each; bootstrap, customers and media repeat until replaced.
class PartnersBookTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
        // Fixed to English because many checks compare visible texts.
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        // Each request takes its answer by action from the scripts below.
        quendaServer.setFallback([this](const RecordedRequest &r) {
            // Any action other than the four named ones is answered like a card page. A queued
            // answer is taken off its list; when the list is empty, company falls back to its
            // standing answer and cards to the last page given.
            const QString action = r.queryValue(QStringLiteral("action"));
            FakeResponse answer = action == u"bootstrap"   ? bootstrap
                                  : action == u"customers" ? customers
                                  : action == u"company"   ? (companies.isEmpty() ? company : companies.takeFirst())
                                  : action == u"media"     ? media
                                                           : (pages.isEmpty() ? lastPage : pages.takeFirst());
            // Remembered before the shared delay is mixed in, so lastPage keeps just the delay it
            // was scripted with. With pages {A, B} a third request gets B again, which also means
            // that a queued failure would repeat until something else is set.
            if (action == u"cards") lastPage = answer;
            // The longer of the two delays counts. A page scripted with 5000 ms keeps it when the
            // shared delay is 2000, and an answer without its own delay gets the 2000.
            answer.delay = std::max(answer.delay, delay);
            return answer;
        });
    }
    void TearDown() override {
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    // In the order of arrival since the last clearRequests(), so sent("cards")[1] is the second
    // card request of the current pass.
    QList<RecordedRequest> sent(const char *action) const {
        QList<RecordedRequest> out;
        for (const auto &r : quendaServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out << r;
        return out;
    }
    // n is the total since the last clearRequests(), not the number of new requests. It waits for
    // the request to arrive, not for its answer; with a delay the answer needs the clock to move
    // as well.
    bool waitFor(const char *action, int n) {
        return testing_support::pumpUntil([&] { return sent(action).size() >= n; });
    }
    // Lets the answers of the requests received so far go.
    void answerAll() { advance(delay); }
    // The right to edit sits under "user" here. A card page may carry a top-level "can_edit" of
    // its own, which the sort menu test uses.
    FakeResponse bootstrap = FakeResponse::json(Json{{"counts", {{"all", 100}}}, {"user", {{"can_edit", true}}}});
    // Used up from the front, one per card request.
    QList<FakeResponse> pages;
    FakeResponse lastPage = FakeResponse::json(cardsPage(1, 30, true));
    FakeResponse customers = FakeResponse::json(customersReply());
    FakeResponse company = FakeResponse::json(companyReply("Aoba Foods Co., Ltd.", 5));
    // Answers for single use, taken before the standing company answer above. After one failing
    // entry the next request succeeds again by itself.
    QList<FakeResponse> companies;
    // Without a scripted image the card fronts are simply not found, so tests that do not care
    // about pictures need no setup for them.
    FakeResponse media = FakeResponse::text("none", 404);
    // Zero means the answer comes at once; otherwise it waits for advance(). Tests run both ways
    // because a load that ends at once never shows its in-between states.
    std::chrono::milliseconds delay{0};
    QString saved;
};

TEST_F(PartnersBookTest, AChangeWhileAPageIsOnTheWayDropsTheOldPage) {
    for (const int ms : {0, 2000}) {
        delay = std::chrono::milliseconds(ms);
        // Requests of the earlier pass are dropped, so counts and indexes start at zero again for
        // each delay.
        quendaServer.clearRequests();
        // The first page answers after the second one.
        FakeResponse late = FakeResponse::json(cardsPage(1, 30, true));
        // The first page takes 3000 ms longer than the second. In the 2000 pass the favourites
        // come at 2000 and the old page at 5000: answerAll() covers the first step, the 3000 ms
        // advance below the other.
        late.delay = delay + std::chrono::milliseconds(3000);
        pages = {late, FakeResponse::json(cardsPage(500, 2, false, 2))};
        PartnersBook book;
        book.start();
        ASSERT_TRUE(waitFor("cards", 1));
        // A new filter before the first page came: its page alone is shown.
        book.selectFilter(PartnersFilter::favorite);
        ASSERT_TRUE(waitFor("cards", 2));
        // The bootstrap request must have arrived before the clock moves. One arriving later would
        // start its delay after the advance, and the right to edit checked below would not be
        // there.
        ASSERT_TRUE(waitFor("bootstrap", 1));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.loading() && book.items().size() == 2; })) << ms;
        advance(std::chrono::milliseconds(3000));
        // The condition is never true, so this just runs the event loop for 200 ms. It gives the
        // late answer time to do harm, without which the check after it could pass merely by being
        // early.
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        ASSERT_EQ(book.items().size(), 2) << "the late page of the old filter is dropped";
        EXPECT_EQ(book.items().front().id, 500);
        EXPECT_EQ(book.total(), 2);
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("filter")), "favorite");
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("page")), "1");
        EXPECT_TRUE(book.canEdit());

        // Sort and search start again at page 1 with their parameters.
        pages = {FakeResponse::json(cardsPage(700, 1, false, 1))};
        // Two changes, two requests, so the count goes from 2 to 4. Only one page is queued; the
        // second request gets the same one again through lastPage. The last request must carry
        // both changes together with the filter chosen earlier.
        book.selectSort(PartnersSort::name);
        book.search(QStringLiteral("  Aiko "));
        ASSERT_TRUE(waitFor("cards", 4));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.loading(); }));
        // Copied, because sent() returns a new list that is gone at the end of the statement.
        const RecordedRequest last = sent("cards").back();
        EXPECT_EQ(last.queryValue(QStringLiteral("sort")), "name");
        EXPECT_EQ(last.queryValue(QStringLiteral("q")), "Aiko");
        EXPECT_EQ(last.queryValue(QStringLiteral("filter")), "favorite");
    }
}

// Covers the three brakes on paging: the distance to the end, a page already on the way, and
// has_more being false.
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
        // The argument is the distance left to the end, and the limit itself does not count as
        // near: loading starts at kLoadMoreDistance - 1.
        book.onScroll(PartnersBook::kLoadMoreDistance);  // not near enough
        // Lets a request that was wrongly sent reach the server before the count is checked.
        testing_support::pumpEvents();
        EXPECT_EQ(sent("cards").size(), 1);
        book.onScroll(PartnersBook::kLoadMoreDistance - 1);
        // Together with the direct loadMore() after it, this must fall away while page 2 is
        // loading. If either got through, the page would be asked for twice and its cards could
        // appear twice.
        book.onScroll(10);  // while that page loads: nothing more
        book.loadMore();
        ASSERT_TRUE(waitFor("cards", 2));
        EXPECT_EQ(sent("cards")[1].queryValue(QStringLiteral("page")), "2");
        answerAll();
        // 30 cards from the first page plus 15 from the second make up the 45 the service
        // reported.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 45; }));
        EXPECT_EQ(book.items()[30].id, 31) << "appended in order";
        EXPECT_FALSE(book.hasMore());
        book.onScroll(0);  // the last page: nothing is asked
        testing_support::pumpEvents();
        EXPECT_EQ(sent("cards").size(), 2) << ms;
    }
}

// The book's page counter belongs to the selection that filled it. After three pages of one filter
// and a failed first page of another, counting on would ask for page 4 of a list whose pages 1 to
// 3 were never loaded.
TEST_F(PartnersBookTest, AfterAFailedFirstPageTheNextPageIsTheNewSelectionsFirst) {
    for (const int ms : {0, 2000}) {
        SCOPED_TRACE(ms);
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        pages = {FakeResponse::json(cardsPage(1, 30, true)), FakeResponse::json(cardsPage(31, 30, true)),
                 FakeResponse::json(cardsPage(61, 30, true)), FakeResponse::json(Json{{"error", "boom"}}, 500),
                 FakeResponse::json(cardsPage(500, 2, false, 2))};
        PartnersBook book;
        book.start();
        ASSERT_TRUE(waitFor("bootstrap", 1));
        // start() has already asked for page 1, so loadMore() is called from the second round on.
        // The cards grow to 30, 60 and 90, and each page must be in before the next is asked for,
        // since a request during a load is ignored.
        for (int n = 1; n <= 3; ++n) {
            if (n > 1) book.loadMore();
            ASSERT_TRUE(waitFor("cards", n));
            answerAll();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 30 * n && !book.loadingMore(); }));
        }
        // The favourites' first page fails: the cards of "all" stay shown.
        book.selectFilter(PartnersFilter::favorite);
        ASSERT_TRUE(waitFor("cards", 4));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.error().has_value(); }));
        // Filter and cards disagree at this point: favourites are selected, but the 90 cards and
        // the has_more flag still come from "all".
        EXPECT_EQ(book.items().size(), 90);
        EXPECT_TRUE(book.hasMore());

        // More is the favourites' page 1, in place of the old cards, not their page 4 after them.
        book.loadMore();
        ASSERT_TRUE(waitFor("cards", 5));
        const RecordedRequest more = sent("cards")[4];
        EXPECT_EQ(more.queryValue(QStringLiteral("filter")), "favorite");
        EXPECT_EQ(more.queryValue(QStringLiteral("page")), "1");
        answerAll();
        // Waits for both flags, so the check holds whether the book treats this load as a first
        // page or as a further one.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.loading() && !book.loadingMore(); }));
        ASSERT_EQ(book.items().size(), 2);
        EXPECT_EQ(book.items().front().id, 500);
        // A load that succeeds also clears the error of the one before.
        EXPECT_FALSE(book.error());
    }
}

TEST_F(PartnersBookTest, OneRevisionReloadsTheBookOnce) {
    PartnersBook book;
    book.start();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 30; }));
    quendaServer.clearRequests();
    // The revision is shared by the whole process and may have been raised by other tests, so the
    // next value is taken from the current one instead of a fixed number.
    const int next = PartnersApi::revision().value() + 1;
    // Setting the value already tells the started book. The direct call after it repeats the same
    // number, which must not cause a second round of requests.
    PartnersApi::revision().set(next);
    book.onRevision(next);  // the same revision told again
    ASSERT_TRUE(waitFor("cards", 1));
    ASSERT_TRUE(waitFor("bootstrap", 1));
    // A second reload would have to show up here, before the requests are counted.
    testing_support::pumpEvents();
    EXPECT_EQ(sent("cards").size(), 1);
    EXPECT_EQ(sent("bootstrap").size(), 1);
    EXPECT_EQ(sent("cards")[0].queryValue(QStringLiteral("page")), "1");

    // A bootstrap without "can_edit" takes the right away again.
    bootstrap = FakeResponse::json(Json{{"counts", Json::object()}});
    // This page carries no "can_edit" either. Otherwise the right taken away by the bootstrap
    // could come back with the cards.
    lastPage = FakeResponse::json(Json{{"items", Json::array()}});
    PartnersApi::revision().set(next + 1);
    ASSERT_TRUE(waitFor("bootstrap", 2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !book.canEdit(); }));
}

// Walks one screen through 500, 403 and 401. The sorts serve just to trigger a new load each time,
// and since no pages are queued, lastPage is the answer to every one of them.
TEST_F(PartnersBookTest, ARefusalShowsTheNoPermissionBlockAndOtherFailuresKeepTheCards) {
    PartnersScreen screen({});
    screen.setViewMode(QStringLiteral("list"));
    screen.resize(700, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30; }));

    lastPage = FakeResponse::json(Json{{"error", "boom"}}, 500);
    screen.book().selectSort(PartnersSort::newest);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().error().has_value(); }));
    // "boom" is no known code, so the message is passed on as it came.
    EXPECT_EQ(*screen.book().error(), "boom");
    EXPECT_EQ(screen.book().items().size(), 30) << "a failed load keeps the cards";
    // The banner is waited for separately, because the book's state changes before the screen has
    // necessarily caught up with it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("partners-error-banner"); }));
    EXPECT_TRUE(screen.findChild<QWidget *>("partners-cards")->isVisible());

    lastPage = FakeResponse::json(Json{{"error", "forbidden"}}, 403);
    screen.book().selectSort(PartnersSort::oldest);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().forbidden(); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        // Looked up again on every turn, since the block may not exist yet when the waiting
        // starts.
        auto *block = screen.findChild<QWidget *>("partners-status-block");
        return block && block->isVisible();
    }));
    EXPECT_FALSE(screen.findChild<QWidget *>("partners-cards")->isVisible());
    // The two ways of reporting exclude each other: with the block in place the earlier banner
    // must be gone, not just covered.
    EXPECT_FALSE(screen.findChild<QWidget *>("partners-error-banner"));

    // A 401 is left to the session handling: no message here.
    lastPage = FakeResponse::json(Json{{"error", "unauthorized"}}, 401);
    screen.book().selectSort(PartnersSort::name);
    // Waiting for the end of the load is the only signal here, as this answer is meant to leave
    // neither an error nor a refusal behind.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen.book().loading(); }));
    EXPECT_FALSE(screen.book().error());
    EXPECT_FALSE(screen.book().forbidden());
}

// Rebuilding the filter bar removes the chip whose menu is open. The test checks that the menu
// survives this, that closing it changes nothing, and that the new bar shows the new state.
TEST_F(PartnersBookTest, APageArrivingWhileTheSortMenuIsOpenRebuildsTheBarUnderIt) {
    bootstrap = FakeResponse::json(Json{{"counts", {{"all", 100}}}});  // may not add cards yet
    PartnersScreen screen({});
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30 && !screen.book().loading(); }));
    // The starting point for the check at the end: without the right to add, the scan button is
    // not built.
    EXPECT_FALSE(screen.findChild<QWidget *>("partners-scan-gallery"));

    // The favourites' page answers late and lets the user add cards.
    delay = std::chrono::milliseconds(2000);
    Json late = cardsPage(500, 2, false, 2);
    // The right comes with the page and not with the bootstrap, so canEdit() turning true shows
    // that this page, and nothing else, has arrived.
    late["can_edit"] = true;
    pages = {FakeResponse::json(late)};
    screen.book().selectFilter(PartnersFilter::favorite);
    ASSERT_TRUE(waitFor("cards", 2));

    // Once the menu is up, the page is let go; a few turns after it came, the menu is closed.
    int step = 0, turnsAfter = 0;
    bool closedByUser = false;
    QTimer user;
    // The click below may not return before the menu is closed, as a popup can run an event loop
    // of its own. Releasing the page and closing the menu are therefore done by a timer, which
    // keeps firing inside that loop.
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *menu = QApplication::activePopupWidget();
        // Step 0 waits for the menu and then releases the page. Step 1 lets more than 20 turns
        // pass after the page has arrived, enough for a delayed rebuild to happen under the open
        // menu, before it closes the menu.
        if (step == 0 && menu) {
            ++step;
            answerAll();
        } else if (step == 1 && screen.book().canEdit() && ++turnsAfter > 20) {
            ++step;
            // Records whether the menu was still up at this moment. If the rebuild had closed it,
            // there would be no popup and the flag would stay false.
            closedByUser = menu != nullptr;
            if (menu) menu->close();
        }
    });
    user.start();
    auto *sort = screen.findChild<GyChip *>("partners-sort");
    ASSERT_TRUE(sort);
    QTest::mouseClick(sort, Qt::LeftButton, {}, QPoint(5, 5));
    // Needs both: the steps finished and no popup left. The step alone would also be reached if
    // the menu had vanished by itself.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return step == 2 && !QApplication::activePopupWidget(); }));
    user.stop();
    testing_support::pumpEvents();
    EXPECT_TRUE(closedByUser) << "the menu stayed open while the page came";
    EXPECT_EQ(screen.book().sort(), PartnersSort::recommended) << "closed without a choice";
    EXPECT_EQ(screen.book().items().size(), 2);
    // Chips are looked up anew from here on. The pointer used for the click belongs to the old
    // bar, which the arriving page replaced.
    EXPECT_TRUE(screen.findChild<GyChip *>("partners-chip-favorite")->selected());
    EXPECT_TRUE(screen.findChild<QWidget *>("partners-scan-gallery")) << "the bar shows the page's right to add";
    EXPECT_TRUE(screen.findChild<GyChip *>("partners-sort"));
}

TEST_F(PartnersBookTest, TheViewChoiceIsKeptPerUserAcrossARestart) {
    {
        // The inner scope destroys the screen, so the next one can know the choice only from the
        // stored preferences.
        PartnersScreen screen({});
        EXPECT_EQ(screen.viewMode(), "cards");
        screen.setViewMode(QStringLiteral("list"));
        screen.setViewMode(QStringLiteral("table"));  // not a view: ignored
    }
    EXPECT_EQ(PartnersScreen({}).viewMode(), "list");
    // The stored key ends in the user's id, as partners_view_8 below shows, so user 8 starts with
    // the default in spite of the choice just saved.
    signIn(QStringLiteral("tok-2"), 8);
    EXPECT_EQ(PartnersScreen({}).viewMode(), "cards") << "another user keeps their own";
    // A stored value that is no known view must lead to the default and not to a screen without
    // any view.
    platform::Preferences::I().setString(QStringLiteral("partners_view_8"), QStringLiteral("huge"));
    EXPECT_EQ(PartnersScreen({}).viewMode(), "cards");
}

TEST_F(PartnersBookTest, TheGridShowsOnlyTheTilesInView) {
    // The image cache is shared by the whole process. Moving it to the test's own folder makes
    // sure the front is fetched from the fake server and not found from an earlier run.
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    // 316 x 200 has the 1.58 ratio of the card face, so the image covers the face completely and
    // its middle must be green.
    const QByteArray png = solidPng(Qt::green, QSize(316, 200));
    Json page = cardsPage(1, 30, false, 30);
    // Index 1 is the card with id 2, the only one with a front. That makes frontsShown() == 1 an
    // exact goal and leaves the first tile as a comparison.
    page["items"][1]["has_card"] = true;
    page["items"][1]["updated_at"] = "2026-12-01";
    lastPage = FakeResponse::json(page);
    media = FakeResponse::text(png, 200, "image/png");
    std::optional<qint64> opened;
    PartnersScreen screen({});
    screen.onOpen = [&](const PartnerRow &row) { opened = row.id; };
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30; }));
    auto *view = screen.findChild<PartnersCardView *>("partners-cards");
    ASSERT_TRUE(view);
    testing_support::pumpEvents();
    EXPECT_TRUE(view->grid());
    EXPECT_GT(view->liveCount(), 0);
    EXPECT_LT(view->liveCount(), 30) << "tiles far below the view are not painted";
    // Tiles are kept in whole rows, so the number of live ones divides by the number of columns.
    EXPECT_EQ(view->liveCount() % PartnersGrid::columns(view->viewport()->width()), 0);
    EXPECT_TRUE(screen.findChildren<PartnerGridCard *>().isEmpty()) << "the grid paints its tiles itself";

    // The second card's front arrives and shows in its tile, green across its face.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->frontsShown() == 1; }));
    EXPECT_TRUE(sent("media")[0].hasHeader("Authorization")) << "the card service's own address";
    view->viewport()->repaint();
    const QImage shot = view->viewport()->grab().toImage();
    const qreal tile = PartnersGrid::tileWidth(view->viewport()->width());
    // The middle of the second tile's face: a margin of 10, the first tile, a gap of 10 and half a
    // tile across; 10 and half the face height down. For a viewport 1000 wide the tile is 320,
    // which gives x = 500 and y = 111.
    const QPoint inFace(int(10 + tile + 10 + tile / 2), int(10 + tile / 1.58 / 2));
    EXPECT_EQ(shot.pixelColor(inFace).rgb(), QColor(Qt::green).rgb());
    // The same height in the first tile, which has no front. This rules out that the green fills
    // more than its own tile.
    EXPECT_NE(shot.pixelColor(QPoint(int(10 + tile / 2), int(10 + tile / 1.58 / 2))).rgb(), QColor(Qt::green).rgb());

    // A click on a tile opens its card; one between the tiles nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 100));
    // x = 5 lies in the left margin of 10, outside any tile.
    EXPECT_FALSE(opened);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inFace);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, 2);
    // Takes the shared cache off this test's folder again before the next test uses it.
    framework::ImageCache::I().resetForTesting();
}

// Follows one path through the screen: card book, customers, company, back to the customers, back
// to the book. Request counts add up within a pass, so an extra or missing request at any step
// shows up in the next wait or check.
TEST_F(PartnersBookTest, TheCustomersListLeadsToACompanyPageAndClosingItReturnsToAFreshList) {
    for (const int ms : {0, 2000}) {
        SCOPED_TRACE(ms);
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        PartnersScreen screen({});
        screen.resize(800, 700);
        screen.show();
        ASSERT_TRUE(waitFor("cards", 1));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().items().size() == 30; }));

        // A search in force goes with the customers request.
        screen.book().search(QStringLiteral(" Aoba "));
        ASSERT_TRUE(waitFor("cards", 2));
        answerAll();
        // The search above went to the book directly and did not pass through the field. The text
        // is set here so that there is something to clear when the company page is left.
        screen.findChild<QLineEdit *>("partners-search-field")->setText(QStringLiteral("Aoba"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen.book().loading(); }));
        screen.book().showCustomers();
        ASSERT_TRUE(waitFor("customers", 1));
        EXPECT_EQ(sent("customers")[0].queryValue(QStringLiteral("q")), "Aoba");
        // Without a delay the list may already be there, so the loading state can be checked only
        // in the delayed pass.
        if (ms > 0) {
            // The answer waits on the clock: the customers are not there yet.
            EXPECT_TRUE(screen.book().loading());
            EXPECT_TRUE(visible(screen, "partners-spinner"));
        }
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChildren<SlimRow *>().size() == 3; }));
        EXPECT_FALSE(visible(screen, "partners-cards"));
        EXPECT_TRUE(visible(screen, "partners-customers"));
        // In this mode the subtitle counts the customers, not the cards of the book, whose total
        // is 100.
        EXPECT_EQ(screen.findChild<QAppBar *>("partners-app-bar")->subtitle(), "3");
        // The customers chip is the current one; sort, category and the view toggle are gone.
        EXPECT_TRUE(screen.findChild<GyChip *>("partners-chip-customers")->selected());
        EXPECT_FALSE(screen.findChild<GyChip *>("partners-chip-all")->selected());
        EXPECT_FALSE(screen.findChild<QWidget *>("partners-sort"));
        EXPECT_FALSE(screen.findChild<QWidget *>("partners-view-cards"));
        // Scrolling the list pages nothing.
        screen.book().onScroll(0);
        testing_support::pumpEvents();
        // Still the two card requests from before. The book has further pages, so without a check
        // of the mode this scroll would have loaded one.
        EXPECT_EQ(sent("cards").size(), 2);

        // The rows: business, else address, else no subtitle; the star only with favourites.
        const auto rows = screen.findChildren<SlimRow *>();
        // Returns a marker when the label was not built, so a missing subtitle can be told from an
        // empty one.
        const auto subtitle = [](SlimRow *row) {
            auto *label = row->findChild<QLabel *>("partners-customer-subtitle");
            return label ? label->text() : QStringLiteral("<none>");
        };
        EXPECT_EQ(subtitle(rows[0]), "Food wholesale");
        EXPECT_EQ(subtitle(rows[1]), "São Paulo");
        EXPECT_EQ(subtitle(rows[2]), "<none>");
        EXPECT_TRUE(rows[0]->findChild<QWidget *>("partners-customer-star"));
        EXPECT_FALSE(rows[1]->findChild<QWidget *>("partners-customer-star"));
        EXPECT_EQ(rows[1]->findChild<Pill *>("partners-customer-count")->text(), "3");

        // A tap opens that company: its page replaces the bars, the app bar names it.
        QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(100, rows[0]->height() / 2));
        ASSERT_TRUE(waitFor("company", 1));
        EXPECT_EQ(sent("company")[0].queryValue(QStringLiteral("company")), "Aoba Foods");
        EXPECT_TRUE(screen.book().companyMode());
        // Opening a company drops the search, which is why the customers list after it comes back
        // unfiltered.
        EXPECT_TRUE(screen.book().query().isEmpty());
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-company"); }));
        auto *bar = screen.findChild<QAppBar *>("partners-app-bar");
        // The short name from the reply, while the request above used the name of the customer
        // row. The subtitle is the company's card count.
        EXPECT_EQ(bar->title(), "Aoba");
        EXPECT_EQ(bar->subtitle(), "5");
        // The filter bar is removed altogether, whereas the buttons and the search bar in the loop
        // may still exist and just have to be hidden.
        EXPECT_FALSE(screen.findChild<QWidget *>("partners-filter-bar"));
        for (const char *hidden : {"partners-search-toggle", "partners-my-card", "partners-add", "partners-search-bar"})
            EXPECT_FALSE(visible(screen, hidden)) << hidden;
        // The company page uses real tile widgets, unlike the book's grid, which paints its tiles
        // itself.
        EXPECT_EQ(screen.findChild<PartnersScreen::CompanyView *>("partners-company")->findChildren<PartnerGridCard *>().size(), 5);

        // Back, as the system's back key: a fresh customers list with an empty query and field.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        // sendEvent() delivers at once, so the book's new mode can be checked without waiting.
        QCoreApplication::sendEvent(&screen, &back);
        EXPECT_TRUE(screen.book().showingCustomers());
        EXPECT_FALSE(screen.book().companyMode());
        EXPECT_TRUE(screen.findChild<QLineEdit *>("partners-search-field")->text().isEmpty());
        ASSERT_TRUE(waitFor("customers", 2));
        EXPECT_TRUE(sent("customers")[1].queryValue(QStringLiteral("q")).isEmpty());
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-customers"); }));

        // Any other chip returns to the card book with that filter.
        screen.book().selectFilter(PartnersFilter::favorite);
        EXPECT_FALSE(screen.book().showingCustomers());
        // The list is emptied with the change of mode and not when the cards arrive, so old
        // customers cannot reappear while loading.
        EXPECT_TRUE(screen.book().customers().isEmpty());
        ASSERT_TRUE(waitFor("cards", 3));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-cards"); }));
    }
}

// Three kinds of request share one guard, so each new load must make the earlier ones void,
// whatever their kind. Both directions are tried: a company overtaken by customers, then customers
// overtaken by cards.
TEST_F(PartnersBookTest, OnlyTheNewestOfCardsCustomersAndCompanyLoadsTakesEffect) {
    for (const int ms : {0, 2000}) {
        SCOPED_TRACE(ms);
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        // The company answers after the customers list that follows it.
        FakeResponse late = company;
        // Comes 3000 ms after the customers list asked for later, the wrong order on purpose.
        late.delay = delay + std::chrono::milliseconds(3000);
        companies = {late};
        PartnersBook book;
        book.start(QStringLiteral("  Aoba Foods  "));
        ASSERT_TRUE(waitFor("company", 1));
        EXPECT_EQ(sent("company")[0].queryValue(QStringLiteral("company")), "Aoba Foods") << "trimmed";
        EXPECT_TRUE(sent("cards").isEmpty()) << "opened on the company, not on the book";
        EXPECT_TRUE(book.openedForCompany());
        book.showCustomers();
        ASSERT_TRUE(waitFor("customers", 1));
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.customers().size() == 3 && !book.loading(); }));
        // Now the company's answer is due. The pause after it lets the answer reach the book, so
        // its absence means that it was dropped.
        advance(std::chrono::milliseconds(3000));
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_FALSE(book.companyData()) << "the late company is dropped";
        EXPECT_TRUE(book.showingCustomers());

        // And a card page asked for later wins over customers asked for earlier.
        customers.delay = std::chrono::milliseconds(5000);
        book.showCustomers();
        ASSERT_TRUE(waitFor("customers", 2));
        book.selectFilter(PartnersFilter::draft);
        ASSERT_TRUE(waitFor("cards", 1));
        // Moves the clock only by the shared delay: the cards arrive, while the customers still
        // wait for their 5000 ms.
        answerAll();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return book.items().size() == 30; }));
        advance(std::chrono::milliseconds(5000));
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(book.customers().isEmpty());
        // The dropped answer must not leave the progress running either.
        EXPECT_FALSE(book.loading());
        // The member outlives the pass, so without this the second pass would start with customers
        // that are 5000 ms late.
        customers.delay = {};
    }
}

// A reload caused by a revision runs behind a page the user is reading, so it shows neither
// progress nor failure. A retry is asked for by the user and reports both ways, as the second half
// shows.
TEST_F(PartnersBookTest, ARevisionReloadsACompanyPageQuietlyAndAFailureKeepsIt) {
    PartnersScreen screen(QStringLiteral("Aoba Foods"));
    screen.resize(800, 700);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-company"); }));
    ASSERT_EQ(screen.book().companyData()->cardCount, 5);

    // A failing quiet reload: the page, no banner, no spinner.
    quendaServer.clearRequests();
    // Just one failing answer is queued; the requests after it get the standing company reply.
    companies = {FakeResponse::json(Json{{"error", "boom"}}, 500)};
    PartnersApi::revision().set(PartnersApi::revision().value() + 1);
    ASSERT_TRUE(waitFor("company", 1));
    ASSERT_TRUE(waitFor("bootstrap", 1));
    EXPECT_FALSE(screen.book().loading()) << "no progress for a quiet reload";
    // The failure sets no flag to wait for, so this leaves time for it to arrive before the page
    // is found unchanged.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(screen.book().companyData()->cardCount, 5);
    EXPECT_FALSE(screen.book().error());
    EXPECT_TRUE(visible(screen, "partners-company"));
    // A revision reloads what is on show. In company mode the card book behind it is not asked
    // for.
    EXPECT_TRUE(sent("cards").isEmpty());

    // A good one shows the new page.
    companies = {FakeResponse::json(companyReply("Aoba Foods Co., Ltd.", 6))};
    PartnersApi::revision().set(PartnersApi::revision().value() + 1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.book().companyData()->cardCount == 6; }));
    // Waits for the view separately from the data and looks it up each time, as the page may be
    // built anew for the new company.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        auto *view = screen.findChild<PartnersScreen::CompanyView *>("partners-company");
        return view && view->findChildren<PartnerGridCard *>().size() == 6;
    }));

    // A company the service does not know: the error block, whose retry opens it again.
    companies = {FakeResponse::json(Json{{"ok", true}, {"company", Json::object()}})};
    // An empty company object in a successful reply counts as an unknown company. Retry is not
    // quiet, so the error takes the place of the page.
    screen.book().retry();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-status-block"); }));
    EXPECT_TRUE(screen.book().error());
    quendaServer.clearRequests();
    // The queue is empty again, so this attempt gets the standing reply and the page returns.
    screen.book().retry();
    ASSERT_TRUE(waitFor("company", 1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(screen, "partners-company"); }));
}

TEST_F(PartnersBookTest, OpenedForACompanyTheBackLeavesTheScreen) {
    QWidget window;
    window.resize(800, 700);
    auto *nav = new framework::Navigator(&window);
    nav->resize(800, 700);
    // A page is needed underneath, or the back could not leave the screen. detach() lets the push
    // run without waiting for its result, which would come only once the page is closed.
    framework::detach(nav->push(new QWidget, QStringLiteral("root")));
    auto *screen = new PartnersScreen(QStringLiteral(" Aoba Foods "));
    // Leaving may delete the screen. The QPointer turns null then, so the comparison below never
    // touches a dead object.
    const QPointer<PartnersScreen> watch(screen);
    framework::detach(nav->push(screen, QStringLiteral("partners")));
    window.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(*screen, "partners-company"); }));
    // Opened for a company, the screen has nothing of its own to return to: the app bar shows the
    // navigator's back, and the button of its own is missing.
    EXPECT_EQ(screen->findChild<QAppBar *>("partners-app-bar")->leading(), QAppBar::Leading::Back);
    EXPECT_FALSE(screen->findChild<QToolButton *>("partners-company-back"));
    screen->book().closeCompany();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->currentPage(), watch.data());

    // Reached from the customers, the bar's own back closes the page only.
    auto *again = new PartnersScreen({});
    framework::detach(nav->push(again, QStringLiteral("partners")));
    ASSERT_TRUE(waitFor("cards", 1));
    again->book().showCustomers();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return again->book().customers().size() == 3; }));
    framework::detach(again->book().openCompany(QStringLiteral("Aoba Foods")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return visible(*again, "partners-company"); }));
    auto *back = again->findChild<QToolButton *>("partners-company-back");
    ASSERT_TRUE(back);
    back->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return again->book().showingCustomers(); }));
    // Still root and partners: the button led back to the customers inside the screen and did not
    // pop it.
    EXPECT_EQ(nav->depth(), 2);
    // The button goes when the bar is updated for the customers list, which may be after the click
    // has returned.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !again->findChild<QToolButton *>("partners-company-back"); }));
}

// The logo is fetched with the API headers from the app's own servers only:
// the address comes from the server's data and may name any host.
TEST_F(PartnersBookTest, TheCompanyLogoCarriesTheHeadersOnlyToTheOwnServers) {
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    const QByteArray png = solidPng(Qt::red, QSize(40, 40));
    // A second server stands for a foreign host. It records its requests as well, so the test can
    // see exactly which headers reached it.
    FakeServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.on("GET", "logo.png", FakeResponse::text(png, 200, "image/png"));
    quendaServer.on("GET", "q/logo.png", FakeResponse::text(png, 200, "image/png"));
    // Both servers deliver the same image, so the cases differ only in whose address the reply
    // names.
    const struct {
        QString url;
        FakeServer *server;
        bool headers;
    } cases[] = {
        {baseOf(quendaServer, "localhost") + QStringLiteral("q/logo.png"), &quendaServer, true},
        {baseOf(elsewhere, "127.0.0.1") + QStringLiteral("logo.png"), &elsewhere, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Json reply = companyReply("Aoba Foods", 1);
        reply["company"]["logo_url"] = c.url.toStdString();
        company = FakeResponse::json(reply);
        PartnersScreen screen(QStringLiteral("Aoba Foods"));
        screen.resize(800, 700);
        screen.show();
        // Asks the server anew on each call, so the same lambda serves for waiting and for the
        // check after it.
        const auto logoRequests = [&] {
            QList<RecordedRequest> out;
            for (const auto &r : c.server->requests())
                if (r.path.endsWith(u"logo.png")) out << r;
            return out;
        };
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !logoRequests().isEmpty(); }));
        EXPECT_EQ(logoRequests()[0].hasHeader("Authorization"), c.headers);
        auto *view = screen.findChild<PartnersScreen::CompanyView *>("partners-company");
        ASSERT_TRUE(view && view->logo());
        // The logo must load in both cases: leaving the headers out changes the request, not
        // whether the picture is shown.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view->logo()->loaded(); }));
    }
    framework::ImageCache::I().resetForTesting();
}

TEST_F(PartnersBookTest, TheScreenIsBuiltAgainInTheNewLanguage) {
    lastPage = FakeResponse::json(Json{{"items", {{{"id", 1}, {"name", "Aiko"}, {"status", "draft"}}}}});
    PartnersScreen screen({});
    screen.setViewMode(QStringLiteral("list"));
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<Pill *>("partner-row-draft"); }));
    // Finds the pill on every call. After the change of language the rows are built again, and a
    // pointer kept from before would be stale.
    const auto badgeText = [&] {
        auto *pill = screen.findChild<Pill *>("partner-row-draft");
        return pill ? pill->text() : QString();
    };
    EXPECT_EQ(badgeText(), "Drafts");
    AppLang::code().set(QStringLiteral("ja"));
    testing_support::pumpEvents();
    EXPECT_EQ(screen.findChild<QAppBar *>("partners-app-bar")->title(), "取引先");
    EXPECT_EQ(screen.findChild<QLineEdit *>("partners-search-field")->placeholderText(), "名前・会社・電話で検索…");
    EXPECT_EQ(screen.findChild<QWidget *>("partners-my-card")->toolTip(), "マイ名刺");
    EXPECT_EQ(badgeText(), "下書き");
}

// Tiles share the width left after a space of 10 at both edges and between them: (width - 10 *
// (columns + 1)) / columns. For 1000 that is (1000 - 40) / 3 = 320, for 2600 it is (2600 - 90) / 8
// = 313.75. Two columns are kept even at 320.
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
    // The face has the ratio 1.58, and a fixed 76 is added for the rest of the tile, whatever its
    // width.
    EXPECT_DOUBLE_EQ(PartnersGrid::tileHeight(1000), 320 / 1.58 + 76);

    // A phone number keeps the plus, the digits and "#"; spaces, brackets and dashes go. A web
    // address gets https only if it names no scheme. Map searches are percent-encoded, so an "&"
    // in an address cannot end the query. A blank value gives an empty address, not a bare "tel:".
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

TEST(PartnersLayoutTest, ACompanyPageShowsItsFactsAreaAndTilesByItsRules) {
    const struct {
        int width, columns;
    } grids[] = {{519, 2}, {520, 3}, {719, 3}, {720, 4}, {2000, 4}};
    // The steps lie at 520 and 720, each checked on both sides, and 2000 shows that four columns
    // are the most.
    for (const auto &g : grids) EXPECT_EQ(CompanyGrid::columns(g.width), g.columns) << g.width;
    // Four columns have five spaces of 10, hence the 50: the tile is 167.5 wide.
    EXPECT_DOUBLE_EQ(CompanyGrid::tileWidth(720), (720 - 50) / 4.0);
    EXPECT_DOUBLE_EQ(CompanyGrid::tileHeight(720), (720 - 50) / 4.0 / 1.58 + 76);

    // Builds a company from just the facts a case is about. The rest stays unset, so a missing
    // fact is tested and not only a blank one.
    const auto withInfo = [](std::initializer_list<std::pair<const char *, const char *>> info) {
        PartnerCompany c;
        c.name = QStringLiteral("Aoba Foods");
        for (const auto &[k, v] : info) c.info.insert(QString::fromLatin1(k), QString::fromUtf8(v));
        return c;
    };
    // The postal code goes in front of the address unless the address already contains it. A code
    // without its mark gets one, and a mark without a code counts as nothing.
    const struct {
        const char *postal, *address, *area;
    } areas[] = {
        {"〒980-0001", "Sendai 〒980-0001 1-2", "Sendai 〒980-0001 1-2"},  // holds the code already
        {" 〒980-0001 ", "Sendai 1-2", "〒980-0001 Sendai 1-2"},
        {"980-0001", "", "〒980-0001"},
        {"", "Sendai 1-2", "Sendai 1-2"},
        {"〒", "", ""},
    };
    for (const auto &a : areas)
        EXPECT_EQ(companyAreaLine(withInfo({{"postal", a.postal}, {"address", a.address}})), QString::fromUtf8(a.area))
            << a.postal << " / " << a.address;

    // Only facts with a value, in the page's order, with their link kinds.
    const PartnerCompany full = withInfo({{"description", "Fresh food"}, {"website", "aoba.example"}, {"tel", "022"},
                                          {"address", "Sendai"}, {"representative", " Ren "}, {"category", "Food"}});
    // The facts above are given in another order than expected, so this also proves that the page
    // decides the order. The category is left out, as it has its own place in the header.
    const QList<CompanyFact> facts = companyFacts(full);
    const QList<CompanyFact> expected = {
        {QStringLiteral("quenda_company_representative"), QStringLiteral("Ren"), QString()},
        {QStringLiteral("partners_field_area"), QStringLiteral("Sendai"), QStringLiteral("map")},
        {QStringLiteral("partners_field_phone"), QStringLiteral("022"), QStringLiteral("tel")},
        {QStringLiteral("partners_field_website"), QStringLiteral("aoba.example"), QStringLiteral("web")},
        {QStringLiteral("quenda_company_description"), QStringLiteral("Fresh food"), QString()},
    };
    EXPECT_EQ(facts, expected);
    // A category is no fact line, and a blank postal code makes no area, so nothing is left.
    EXPECT_TRUE(companyFacts(withInfo({{"category", "Food"}, {"postal", " "}})).isEmpty());

    // The header: the short name only when it differs; the facts block only with facts.
    PartnerCompany same = withInfo({});
    // The same text as the name, so a line for it would only repeat the heading.
    same.shortName = QStringLiteral("Aoba Foods");
    same.cardCount = 4;
    PartnersScreen::CompanyView bare(same, {});
    bare.resize(600, 500);
    bare.show();
    EXPECT_FALSE(bare.findChild<QWidget *>("partners-company-short"));
    EXPECT_FALSE(bare.findChild<QWidget *>("partners-company-facts"));
    EXPECT_FALSE(bare.findChild<QWidget *>("partners-company-category"));
    EXPECT_FALSE(bare.logo()) << "no logo address: the initial square alone";
    EXPECT_EQ(bare.findChild<QLabel *>("partners-company-people")->text(), s(QStringLiteral("quenda_company_people"), {4}));
    PartnerCompany other = full;
    other.shortName = QStringLiteral("Aoba");
    PartnersScreen::CompanyView shown(other, {});
    EXPECT_EQ(shown.findChild<QLabel *>("partners-company-short")->text(), "Aoba");
    EXPECT_TRUE(shown.findChild<QWidget *>("partners-company-category"));
    // One line for each of the five facts expected above.
    EXPECT_EQ(shown.findChildren<PartnerInfoLine *>().size(), 5);
    EXPECT_TRUE(shown.findChild<PartnerInfoLine *>("partners-fact-partners_field_phone")->isLink());
    EXPECT_FALSE(shown.findChild<PartnerInfoLine *>("partners-fact-quenda_company_representative")->isLink());
    EXPECT_EQ(companyTitle(other), "Aoba");
    // A short name of spaces counts as none, and the title falls back to the full name.
    other.shortName = QStringLiteral("  ");
    EXPECT_EQ(companyTitle(other), "Aoba Foods");

    // The fields are company, address and business, in that order: the blank business gives way to
    // the trimmed address.
    EXPECT_EQ(customerSubtitle(PartnerCustomer{QStringLiteral("A"), QStringLiteral(" Sendai "), QStringLiteral("  ")}),
              "Sendai");
    EXPECT_TRUE(customerSubtitle(PartnerCustomer{QStringLiteral("A"), QStringLiteral(" "), QString()}).isEmpty());
}

TEST(PartnersLayoutTest, AnInfoLineRunsItsHandlerOnATapUnlessTextWasSelected) {
    int taps = 0;
    PartnerInfoLine line(0xe133, QStringLiteral("A label long enough to need more than two lines of its narrow column"),
                         QStringLiteral("022-123-4567"), [&] { ++taps; });
    line.resize(500, line.sizeHint().height());
    line.show();
    auto *value = line.findChild<QLabel *>("partner-info-value");
    // The value is a label of its own on top of the line, so a click on it has to reach the same
    // handler as the click on the line's own area after it.
    QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(taps, 2);
    const QString label = line.findChild<QLabel *>("partner-info-label")->text();
    // The label is cut by inserting the line break itself, so one break means two lines; the
    // ellipsis shows that text was left out.
    EXPECT_EQ(label.count(u'\n'), 1) << "at most two lines";
    EXPECT_TRUE(label.endsWith(u'…'));
    EXPECT_GE(value->x(), 16 + PartnerInfoLine::kLabelWidth) << "the value right of the fixed label column";

    // Without a handler the line is plain text, and a label that fits stays as it is, with no
    // break or ellipsis.
    PartnerInfoLine plain(0xe19f, QStringLiteral("Representative"), QStringLiteral("Ren"));
    EXPECT_FALSE(plain.isLink());
    EXPECT_EQ(plain.findChild<QLabel *>("partner-info-label")->text(), "Representative");
}

} // namespace
} // namespace zelto::test
