// The purchase-request board and its detail over a scripted back office: the
// shared formatting rules as tables, which photo requests carry the token,
// older list and detail answers dropped (both orders), the split at 900 px,
// the back control following the desktop layout, the zoom range under every
// zoom input, the stage colours of a dark theme, and one reload per pull
// past the top of the list.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/purchases/my_purchases_screen.h"
#include "zelto/screens/purchases/purchase_board_state.h"
#include "zelto/screens/purchases/purchase_detail.h"
#include "zelto/screens/purchases/purchase_format.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// An 8 by 8 red square, encoded in memory. The bytes must really decode, because the photo test
// waits until the row delegate holds a picture that is not null.
QByteArray png() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One request as the fake list endpoint returns it. `photo` is added only when given, so by
// default a row names no image. The stage colour is written without "#" here and with it in the
// pill test, so both spellings get drawn.
Json summary(int id, const std::string &photo = {}) {
    Json s{{"id", id}, {"title", "Item " + std::to_string(id)}, {"quantity", 2}, {"unit", "pcs"},
           {"requester", "Aiko"}, {"stage_label", "Approved"}, {"stage_color", "16a34a"}};
    if (!photo.empty()) s["photo"] = photo;
    return s;
}

// A back office whose list and detail answers wait `delay` of their query's
// marker ("q" or "tab" of the request) on the clock.
class PurchasesTest : public ApiFixture {
protected:
    // The app language, the desktop pane and the image cache are shared by the whole process, so
    // they are put into a known state before each test: English, because texts are compared, and
    // the desktop layout. The old language is kept for TearDown(). The fallback is set before
    // signIn(), so a request to the back office finds an answer from then on.
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        DesktopPane::I().clear();
        DesktopPane::I().setLayout(true, 1400);
        revaveServer.setFallback([this](const RecordedRequest &r) { return answer(r); });
        signIn();
    }
    // Undoes SetUp() in reverse. The window goes first, while the servers and shared objects its
    // widgets use still exist, and pumpEvents() lets pending events run before those are reset.
    // Tests that never call open() leave `window` null, and deleting null does nothing.
    void TearDown() override {
        delete window;
        pumpEvents();
        DesktopPane::I().clear();
        framework::ImageCache::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    // Tells requests apart by path and query: the photo first, then a request with an "id" as a
    // detail, and the rest as a list. It reads `rowCount`, `photos`, `badge` and `delays` when the
    // request arrives, so a test has to set them before it triggers the load.
    FakeResponse answer(const RecordedRequest &r) {
        if (r.path == u"/photo.png") {
            // Without the token the photo is refused, so a decoded picture can only come from a
            // request that carried it.
            if (r.header("Authorization").isEmpty()) return FakeResponse::text("no", 401);
            return FakeResponse::text(png(), 200, "image/png");
        }
        FakeResponse out;
        const QString id = r.queryValue(QStringLiteral("id"));
        if (!id.isEmpty()) {
            // The one id whose detail does not exist. The refusal returns here, before a delay is
            // looked up.
            if (id == u"404") return FakeResponse::json({{"message", "gone"}}, 404);
            Json item = summary(id.toInt());
            // The title repeats the id and the tab of the query, such as "Detail 2 of team", so a
            // test can tell which request an answer belongs to.
            item["title"] = "Detail " + id.toStdString() + " of " + r.queryValue(QStringLiteral("tab")).toStdString();
            out = FakeResponse::json({{"item", item}, {"labels", Json::object()}});
        } else {
            const std::string q = r.queryValue(QStringLiteral("q")).toStdString();
            Json items = Json::array();
            // The length of the search text picks the ids: no text gives 1 to 3, "a" gives 100 to
            // 102 and "abc" gives 300 to 302. The ids on the board therefore tell which search was
            // answered.
            const int base = q.empty() ? 1 : 100 * int(q.size());
            for (int i = 0; i < rowCount; ++i) items.push_back(summary(base + i, photos));
            // The answer claims a second page whatever page was asked, which keeps the next button
            // usable. The label "tab_team" carries its own key as text, the case in which the
            // built-in text has to be shown.
            out = FakeResponse::json({{"items", items},
                                      {"pagination", {{"page", r.queryValue(QStringLiteral("page")).toInt()}, {"pages", 2},
                                                      {"total", 6}, {"has_more", true}}},
                                      {"labels", {{"title", "Purchases"}, {"tab_team", "tab_team"}}},
                                      {"requires_badge", badge}});
        }
        // The key is "q|tab": "a|mine" is a search on the user's own tab, "|team" the team tab
        // without one. A detail request has no q and so shares its key with the plain list of its
        // tab. A key that is not set means no delay.
        out.delay = delays.value(r.queryValue(QStringLiteral("q")) + u'|' + r.queryValue(QStringLiteral("tab")), 0ms);
        return out;
    }

    // Builds a fresh board and returns it after one round of events. The first list may still be
    // loading then, so tests call idle() next. An earlier window is deleted first, and pointers
    // taken from it are no longer valid. The width decides between the list alone and the split.
    MyPurchasesScreen::Board *open(int width) {
        delete window;
        window = new QWidget;
        window->resize(width, 700);
        nav = new framework::Navigator(window);
        nav->makeRoot();
        // The window has no layout that would size the navigator, so both are resized by hand,
        // here and where a test changes the width.
        nav->resize(width, 700);
        auto *screen = new MyPurchasesScreen;
        framework::detach(nav->push(screen, QStringLiteral("screen:my_purchases")));
        window->show();
        pumpEvents();
        board = screen->board();
        return board;
    }
    // Waits until the board state reports that nothing is loading. Rows read before that may still
    // be those of the load before.
    bool idle() {
        return drive([&] { return !board->state()->loading(); });
    }
    // A visible widget of that name anywhere, dialogs included, once it shows.
    template <typename W>
    W *waitFor(const QString &name) {
        // Looks below each top-level widget, because a dialog may be a window of its own. Hidden
        // leftovers are skipped, and the result stays null when nothing shows up, so callers check
        // it.
        W *found = nullptr;
        drive([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (W *w : top->findChildren<W *>(name))
                    if (w->isVisible()) found = w;
            return found != nullptr;
        });
        return found;
    }
    // ASSERT_TRUE leaves only this helper: a null widget records a failure, but the calling test
    // goes on with its next line.
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }
    // The ids in the order the board holds them, so one comparison checks both which answer was
    // taken and its order.
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const Json &row : board->state()->items()) out << asInt(row.value("id", Json()));
        return out;
    }

    // Owned by the fixture: open() and TearDown() delete it. `nav` is its child and the board's
    // screen is pushed into that, so neither may be used after the window is gone.
    QWidget *window = nullptr;
    framework::Navigator *nav = nullptr;
    MyPurchasesScreen::Board *board = nullptr;
    QHash<QString, std::chrono::milliseconds> delays;
    std::string photos;
    int rowCount = 3;
    bool badge = false;
    QString language;
};

// Runs the shared rules as tables of input and expected text, without opening a board. The checks
// are EXPECT and print their input, so one wrong row neither hides the others nor stays anonymous.
TEST_F(PurchasesTest, FormattingRules) {
    struct CaseQuery {
        const char *in, *out;
    };
    // The first element names its type so that the list's element type can be deduced; the other
    // rows can then be plain braces.
    for (const CaseQuery &c : {CaseQuery{"none", "none"}, {"0", "none"}, {"7", "7"}, {"007", "7"}, {"-3", ""},
                               {"abc", ""}, {"", ""}, {"1.5", ""}})
        EXPECT_EQ(purchaseCaseQuery(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    struct Money {
        Json amount;
        const char *currency, *out;
    };
    // 1234.5 rounds to ¥1,235 without decimals but stays 1,234.50 in dollars, and " usd " loses
    // its blanks and lower case. 999.995 has to carry into a new group of digits. The text "1200"
    // is no number and gives no amount.
    for (const Money &m : {Money{1234.5, "", "¥1,235"}, {1234.5, " usd ", "USD 1,234.50"}, {-999, "JPY", "¥-999"},
                           {-500, "", "¥-500"}, {1234567.891, "EUR", "EUR 1,234,567.89"}, {0, "jpy", "¥0"},
                           {"1200", "", ""}, {Json(), "", ""}, {999.995, "BRL", "BRL 1,000.00"}})
        EXPECT_EQ(purchaseMoney(m.amount, QString::fromUtf8(m.currency)), QString::fromUtf8(m.out)) << m.amount.dump();

    const QColor fallback(Qt::blue);
    EXPECT_EQ(purchaseStageColor(QStringLiteral("#00aa55"), fallback), QColor(0x00, 0xAA, 0x55));
    EXPECT_EQ(purchaseStageColor(QStringLiteral("00AA55"), fallback), QColor(0x00, 0xAA, 0x55));
    // One digit short, a letter beyond "f", a second "#", an empty text, a colour name and two
    // digits too many.
    for (const char *bad : {"#00aa5", "#00ag55", "##00aa55", "", "red", "#00aa55ff"})
        EXPECT_EQ(purchaseStageColor(QString::fromLatin1(bad), fallback), fallback) << bad;

    struct When {
        Json in;
        const char *out;
    };
    // The cut needs a blank at position 10 and at least 16 characters. A "T" in that place or a
    // text that stops at "13:4", 15 characters, leaves the value whole. Outer blanks are removed
    // before counting.
    for (const When &w : {When{"2024-05-01 13:45:09", "2024-05-01 13:45"}, {" 2024-05-01 13:45:09 ", "2024-05-01 13:45"},
                          {"2024-05-01", "2024-05-01"}, {"2024-05-01T13:45:09", "2024-05-01T13:45:09"},
                          {"2024-05-01 13:4", "2024-05-01 13:4"}, {Json(), ""}, {42, "42"}})
        EXPECT_EQ(_purchaseWhen(w.in), QString::fromLatin1(w.out)) << w.in.dump();

    // A whole quantity sent as 3.0 shows no decimals, a missing unit leaves no blank behind, and a
    // missing quantity gives an empty text.
    const Json three{{"quantity", 3.0}, {"unit", "pcs"}};
    EXPECT_EQ(PurchaseDetail::qty(three), QStringLiteral("3 pcs"));
    EXPECT_EQ(PurchaseDetail::qty(Json{{"quantity", 2.5}}), QStringLiteral("2.5"));
    EXPECT_EQ(PurchaseDetail::qty(Json::object()), QString());
}

// Checks the address rules as a table first, then loads real rows and reads from both servers'
// records which requests carried the token.
TEST_F(PurchasesTest, PhotoAddressesAndTheirHeaders) {
    const QString own = baseOf(revaveServer, "127.0.0.1");  // http://127.0.0.1:<port>/
    const QString port = QString::number(revaveServer.port());
    struct Photo {
        QString in, url;
        bool auth;
    };
    // The three foreign addresses differ from the back office in one part each, the port, the host
    // or the scheme, so a comparison that skipped a part would fail its own row. "localhost" may
    // reach the same machine, yet it counts as another host because the names are compared as
    // text.
    const QList<Photo> table{
        {QStringLiteral("uploads/a.jpg"), own + QStringLiteral("uploads/a.jpg"), true},
        {QStringLiteral("/uploads/a.jpg"), own + QStringLiteral("uploads/a.jpg"), true},
        {own + QStringLiteral("x.png"), own + QStringLiteral("x.png"), true},
        {QStringLiteral("http://127.0.0.1:1/x.png"), QStringLiteral("http://127.0.0.1:1/x.png"), false},  // other port
        {QStringLiteral("http://localhost:") + port + QStringLiteral("/x.png"),
         QStringLiteral("http://localhost:") + port + QStringLiteral("/x.png"), false},  // other host
        {QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/x.png"),
         QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/x.png"), false},  // other scheme
        {QStringLiteral("ftp://127.0.0.1/x.png"), QString(), false},
        {QStringLiteral("javascript:alert(1)"), QString(), false},
        {QString(), QString(), false},
    };
    for (const Photo &p : table) {
        EXPECT_EQ(purchasePhotoUrl(p.in), p.url) << p.in.toStdString();
        EXPECT_EQ(purchasePhotoUsesAuth(p.in), p.auth) << p.in.toStdString();
    }

    // The rows' photos: the token goes to the back office's own photo (after
    // the precache asked for it without), never to the chat server's.
    ASSERT_TRUE(chatServer.start() || true);
    // This server gives out the photo with or without a token, so a token sent by mistake shows up
    // in its recorded requests and not as a failed picture.
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::text(png(), 200, "image/png"); });
    photos = (own + QStringLiteral("photo.png")).toStdString();
    open(700);
    ASSERT_TRUE(idle());
    // Searches the whole record, because a request without the token may come before the one that
    // has it.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto &r : revaveServer.requests())
            if (r.path == u"/photo.png" && !r.header("Authorization").isEmpty()) return true;
        return false;
    }));
    // The request alone is not enough: the delegate must also hold the picture under the photo's
    // full address.
    EXPECT_TRUE(pumpUntil([&] { return !board->findChild<PurchaseRowDelegate *>()->photo(QString::fromStdString(photos)).isNull(); }));
    bool bare = false;
    for (const auto &r : revaveServer.requests())
        if (r.path == u"/photo.png" && r.header("Authorization").isEmpty()) bare = true;
    EXPECT_TRUE(bare) << "the precache goes without headers";

    // Counting from here leaves out whatever the chat server was asked earlier, so the loop below
    // judges only the requests of this reload.
    const std::size_t before = chatServer.requests().size();
    photos = ("http://localhost:" + std::to_string(chatServer.port()) + "/elsewhere.png");
    framework::detach(board->state()->load());
    ASSERT_TRUE(idle());
    ASSERT_TRUE(chatServer.waitForRequests(before + 1));
    // The result is not asserted. The wait gives further requests for the photo time to arrive
    // before their headers are checked.
    pumpUntil([&] { return !board->findChild<PurchaseRowDelegate *>()->photo(QString::fromStdString(photos)).isNull(); });
    for (std::size_t i = before; i < chatServer.requests().size(); ++i)
        EXPECT_TRUE(chatServer.requests()[i].header("Authorization").isEmpty());
}

// Plays the same race in both orders. "a" is searched first and "abc" second; whichever answer
// comes last, the board has to end on 300 to 302. Taking the late answer for "a" would leave 100
// to 102.
TEST_F(PurchasesTest, AnOlderListAnswerNeverReplacesANewerOne) {
    for (bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "the older answer comes first" : "the older answer comes last");
        delays.clear();
        open(700);
        ASSERT_TRUE(idle());
        const std::size_t n = revaveServer.requests().size();
        // Set after the first load is done: 100 ms for the answer meant to come first, 500 ms for
        // the other.
        delays[QStringLiteral("a|mine")] = olderFirst ? 100ms : 500ms;
        delays[QStringLiteral("abc|mine")] = olderFirst ? 500ms : 100ms;
        auto *search = board->findChild<QLineEdit *>(QStringLiteral("purchases-search"));
        QTest::keyClicks(search, QStringLiteral("a"));
        // Typing is only sent once kSearchDelay has passed on the clock. Waiting for the request
        // makes sure that "a" is really on its way; otherwise "bc" could join it in a single
        // search and there would be no race.
        advance(PurchaseBoardState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        QTest::keyClicks(search, QStringLiteral("bc"));
        advance(PurchaseBoardState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 2));
        // The first 100 ms are for the quick answer and the next 400 ms for the slow one.
        // pumpUntil with a condition that never holds just runs the event loop for that time, so
        // one answer can be handled before the other is released.
        advance(100ms);
        pumpUntil([] { return false; }, 50ms);
        advance(400ms);
        ASSERT_TRUE(idle());
        pumpUntil([] { return false; }, 50ms);
        EXPECT_EQ(ids(), (QList<qint64>{300, 301, 302}));
        EXPECT_EQ(board->model()->rows().size(), 3);
        // `n` was taken before the typing, so n is the search for "a" and n + 1 the one for "abc".
        EXPECT_EQ(revaveServer.requests()[n + 1].queryValue(QStringLiteral("q")), QStringLiteral("abc"));
    }
}

// Opens a detail on the tab "mine" and switches to "team" before its answer arrives. That detail
// belongs to a list no longer shown, so it may neither become the selection nor appear in the side
// pane, whether it comes before or after the new list.
TEST_F(PurchasesTest, ATabSwitchDropsTheDetailStillOnItsWay) {
    for (bool detailFirst : {true, false}) {
        SCOPED_TRACE(detailFirst ? "the detail answers before the new list" : "the detail answers after it");
        delays.clear();
        open(1200);
        ASSERT_TRUE(idle());
        const std::size_t n = revaveServer.requests().size();
        delays[QStringLiteral("|mine")] = 300ms;  // the detail (tab mine, no q)
        // The detail is due after 300 ms, so 600 ms puts the new list behind it and 100 ms ahead
        // of it.
        delays[QStringLiteral("|team")] = detailFirst ? 600ms : 100ms;
        framework::detach(board->state()->open(summary(2)));
        // The tab may only change once the detail request has reached the server; before that
        // there would be nothing on its way to drop.
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        board->findChild<QPushButton *>(QStringLiteral("purchases-team"))->click();
        ASSERT_TRUE(revaveServer.waitForRequests(n + 2));
        // Passes both delays, the longer of which is 600 ms, so the late answer has had its chance
        // to do harm.
        advance(700ms);
        ASSERT_TRUE(idle());
        pumpUntil([] { return false; }, 100ms);
        EXPECT_FALSE(board->state()->selected().has_value());
        EXPECT_EQ(board->sideDetail(), nullptr);
        EXPECT_EQ(board->state()->tab(), QStringLiteral("team"));
    }
    // Without a switch the detail shows beside the list.
    delays.clear();
    // The counter-check: the same call does show a detail when the tab stays, so the empty pane
    // above comes from the dropped answer. The delays had to be cleared, because "|team" would
    // hold this request back as well.
    framework::detach(board->state()->open(summary(2)));
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    EXPECT_EQ(asStr(board->sideDetail()->item().value("title", Json())), QStringLiteral("Detail 2 of team"));
}

// Takes one board from 1200 to 800 wide and then changes only the desktop layout. The two are
// separate inputs: the split follows the board's own width, the back control the layout that
// DesktopPane reports.
TEST_F(PurchasesTest, TheSplitFollowsTheWidthAndTheBackControlTheDesktopLayout) {
    open(1200);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-side"))->isVisible());
    EXPECT_TRUE(board->findChild<QLabel *>(QStringLiteral("purchases-sub"))->isVisible());
    EXPECT_EQ(board->findChild<QWidget *>(QStringLiteral("purchases-column"))->width(), MyPurchasesScreen::Board::kListWidth);
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isVisible());
    EXPECT_EQ(board->appBar()->title(), QStringLiteral("Purchases"));
    // A label equal to its key is no server text.
    EXPECT_EQ(board->findChild<QPushButton *>(QStringLiteral("purchases-team"))->text(), QStringLiteral("Team requests"));
    for (const char *key : {"purchases-screen", "purchases-mine", "purchases-search", "purchases-stage-", "purchases-case-",
                            "purchases-from", "purchases-to", "purchases-previous", "purchases-next", "purchases-refresh"})
        EXPECT_TRUE(window->findChild<QWidget *>(QLatin1String(key))) << key;
    EXPECT_TRUE(board->model()->indexOfKey(QStringLiteral("purchase-row-2")).isValid());
    // The board is on page 1, so nothing lies before it, while the fixture reports more to come.
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-previous"))->isEnabled());
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-next"))->isEnabled());

    // A tapped row opens beside the list.
    const QRect row = board->list()->visualRect(board->model()->indexOfKey(QStringLiteral("purchase-row-2")));
    // Rows are painted by a delegate and are not widgets, so the click goes to the viewport at the
    // place visualRect() gives for the row.
    QTest::mouseClick(board->list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    EXPECT_TRUE(board->sideDetail()->findChild<QWidget *>(QStringLiteral("purchase-detail-body-2")));

    // Narrower than 900: only the list; a request opened now is pushed.
    window->resize(800, 700);
    nav->resize(800, 700);
    pumpEvents();
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-side"))->isVisible());
    // The same open() call as in the split now leads to a page in the navigator. That page is not
    // part of the board, so it is searched from the window.
    framework::detach(board->state()->open(summary(1)));
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget *>(QStringLiteral("purchase-detail-page")) != nullptr; }));
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("purchase-detail-body-1")));

    DesktopPane::I().setLayout(false, 700);
    pumpEvents();
    // isHidden() asks about the control itself. isVisible() also depends on its parents, and a
    // detail page has been pushed over the board by now.
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isHidden());
    DesktopPane::I().setLayout(true, 1400);
    pumpEvents();
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isHidden());
}

// Goes through the pickers with Cancel, with OK, with a day already stored and with a double
// click. The filter may change only when a day is confirmed, and a confirmed day has to reach the
// server together with page 1.
TEST_F(PurchasesTest, APickedDayFiltersTheListFromPageOne) {
    open(1200);
    ASSERT_TRUE(idle());
    // Taken before the first picker opens, so that Cancel can be shown to send no request at all.
    const qsizetype asked = revaveServer.requests().size();
    // The picker offers OK and Cancel; a plain click on a day only selects it.
    click(board->findChild<QWidget *>(QStringLiteral("purchases-from")));
    auto *calendar = waitFor<QCalendarWidget>(QStringLiteral("task-date-calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    calendar->setSelectedDate(QDate(2024, 5, 1));
    click(waitFor<QPushButton>(QStringLiteral("task-picker-cancel")));
    pumpEvents();
    EXPECT_EQ(board->state()->from(), QString());
    EXPECT_EQ(revaveServer.requests().size(), asked);

    click(board->findChild<QWidget *>(QStringLiteral("purchases-from")));
    // Fetched again, because the earlier calendar belonged to the dialog that was cancelled.
    calendar = waitFor<QCalendarWidget>(QStringLiteral("task-date-calendar"));
    ASSERT_TRUE(calendar);
    calendar->setSelectedDate(QDate(2024, 5, 1));
    click(waitFor<QPushButton>(QStringLiteral("task-picker-ok")));
    ASSERT_TRUE(pumpUntil([&] { return board->state()->from() == u"2024-05-01"; }));
    ASSERT_TRUE(idle());
    const RecordedRequest last = revaveServer.requests().back();
    EXPECT_EQ(last.queryValue(QStringLiteral("from")), "2024-05-01");
    EXPECT_EQ(last.queryValue(QStringLiteral("page")), "1");

    // The "to" picker opens on its stored day.
    board->state()->setTo(QStringLiteral("2024-06-30"));
    ASSERT_TRUE(idle());
    click(board->findChild<QWidget *>(QStringLiteral("purchases-to")));
    calendar = waitFor<QCalendarWidget>(QStringLiteral("task-date-calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 6, 30));
    // A double click on a day picks it.
    emit calendar->activated(QDate(2024, 7, 1));
    // QCalendarWidget emits activated() for a double click or Enter, and that has to be enough
    // without OK.
    ASSERT_TRUE(pumpUntil([&] { return board->state()->to() == u"2024-07-01"; }));
}

// The answer asks for a badge and still contains rows. The board has to show the notice, hide the
// search field and leave the rows' photos alone.
TEST_F(PurchasesTest, TheBadgeNoticeStandsAlone) {
    badge = true;
    // The rows need photos here: without them a fetch count of 0 would say nothing about the
    // precache.
    photos = "http://127.0.0.1:1/never.png";
    open(1200);
    ASSERT_TRUE(idle());
    auto *notice = board->findChild<QLabel *>(QStringLiteral("purchases-badge-required"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Identify with your badge in REVAVE to view your requests."));
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-search"))->isVisible());
    EXPECT_EQ(framework::ImageCache::I().fetchCount(), 0);  // no photo precache
}

// Request 3 is open when request 404 is asked for and refused; the selection has to stay on 3.
TEST_F(PurchasesTest, AMissingDetailToastsAndKeepsTheSelection) {
    open(1200);
    ASSERT_TRUE(idle());
    framework::detach(board->state()->open(summary(3)));
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    framework::detach(board->state()->open(summary(404)));
    // Counts the list, detail 3 and the refused detail.
    ASSERT_TRUE(revaveServer.waitForRequests(3));
    // The selection is already 3 before the refusal arrives, so the answer gets 200 ms to be
    // handled before the check means anything.
    pumpUntil([] { return false; }, 200ms);
    ASSERT_TRUE(board->state()->selected().has_value());
    EXPECT_EQ(asInt(board->state()->selected()->value("id", Json())), 3);
}

// Builds the detail directly from JSON, once wide with prices allowed and once narrow with prices
// withheld.
TEST_F(PurchasesTest, DetailShowsWhatTheRequestAllows) {
    // Usable and unusable values are mixed: the unit price is a text and the last timeline entry
    // is no map. Bruno decided, not the buyer Erika, so his avatar has to come from the step that
    // names him in "by".
    Json item{{"id", 9},         {"title", "Gloves"},      {"can_see_price", true}, {"total", 1500},
              {"unit_price", "300"}, {"decided_by", "Bruno"}, {"buyer", "Erika"},
              {"timeline", Json::array({{{"key", "requested"}, {"label", "Asked"}, {"actor_name", "Aiko"}},
                                        {{"key", "rejected"}, {"label", "No"}, {"by", "Bruno"}, {"actor_avatar_url", "img/b.png"}},
                                        "not a step"})}};
    PurchaseDetail detail(item, Json{{"person", "person"}});
    detail.resize(800, 900);
    detail.show();
    pumpEvents();
    // 800 lies above kWideFrom, which is 720; the second detail below, at 500, lies under it.
    EXPECT_TRUE(detail.wide());
    ASSERT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-price")));
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-total")));
    EXPECT_FALSE(detail.findChild<QWidget *>(QStringLiteral("purchase-unit-price")));  // a price as text is none
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-step-avatar-1")));
    // Two real steps are joined by one line. The entry that is no map adds neither a step nor a
    // line.
    EXPECT_EQ(detail.findChildren<QFrame *>(QStringLiteral("purchase-step-line")).size(), 1);
    EXPECT_EQ(PurchaseDetail::decidedAvatar(item), QStringLiteral("img/b.png"));
    EXPECT_EQ(PurchaseDetail::avatarAddress(QStringLiteral(" img/b.png ")), baseOf(revaveServer, "127.0.0.1") + QStringLiteral("img/b.png"));
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-withdrawals-none")));
    for (const char *tile : {"decided", "requested_at"})
        EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-fact-") + QLatin1String(tile))) << tile;
    // With the two tiles above, these seven complete the nine names listed in the header. For this
    // item they have to be missing, not merely empty.
    for (const char *tile : {"requester", "supplier", "expected", "received", "case", "where", "reason"})
        EXPECT_FALSE(detail.findChild<QWidget *>(QStringLiteral("purchase-fact-") + QLatin1String(tile))) << tile;

    // The total stays in the item, so it is can_see_price alone that keeps the price from showing.
    item["can_see_price"] = false;
    PurchaseDetail hidden(item, Json::object());
    hidden.resize(500, 900);
    hidden.show();
    pumpEvents();
    EXPECT_FALSE(hidden.wide());
    EXPECT_FALSE(hidden.findChild<QWidget *>(QStringLiteral("purchase-price")));
}

// Sends each kind of zoom input to one image and checks that its scale stays between 1, where the
// picture fits, and kZoomMax, which is 5.
TEST_F(PurchasesTest, TheZoomDialogStopsAtFiveTimes) {
    open(1200);
    ASSERT_TRUE(idle());
    PanZoomImage *image = PurchaseDetail::openZoom(baseOf(revaveServer, "127.0.0.1") + QStringLiteral("photo.png"), true);
    ASSERT_TRUE(image);
    // The picture is set by hand, so the zoom checks do not depend on a download.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::green);
    image->setPicture(picture);
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget *>(QStringLiteral("purchase-zoom")) != nullptr; }));
    image->zoomTo(20, QPointF(image->width() / 2.0, image->height() / 2.0));
    EXPECT_DOUBLE_EQ(image->scale(), PurchaseDetail::kZoomMax);
    // The centre is only meaningful once the image is shown and has a size, so this wait has to
    // come before it is computed.
    ASSERT_TRUE(pumpUntil([&] { return image->isVisible() && image->width() > 0; }));
    const QPointF centre(image->width() / 2.0, image->height() / 2.0);

    // A touchpad's pinch (its zoom steps), a touch screen's pinch (its scale
    // factor) and the wheel with Ctrl; each row starts at 1.
    const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
    // The step is relative: the scale is multiplied by 1 + step. A step of 0.5 takes 1 to 1.5, and
    // three steps of 1.0 would reach 8 and are held at 5.
    const auto touchpad = [&](double step) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, pad, 2, centre, centre, image->mapToGlobal(centre), step, QPointF());
        QApplication::sendEvent(image, &e);
    };
    // The factor multiplies the current scale, so 3 and 3 again would give 9 and are held at 5.
    // The event only points to `pinch`, which is fine here because sendEvent() returns before the
    // lambda ends.
    const auto touch = [&](double factor) {
        QPinchGesture pinch;
        pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
        pinch.setScaleFactor(factor);
        pinch.setCenterPoint(image->mapToGlobal(centre));
        QGestureEvent e({&pinch});
        QApplication::sendEvent(image, &e);
    };
    // An angle of 120 is one notch of a common wheel, for which the table expects one kWheelStep.
    // 1200 sends ten notches in a single event, and a negative angle zooms out.
    const auto ctrlWheel = [&](int angle) {
        QWheelEvent e(centre, image->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(image, &e);
    };
    struct Row {
        const char *what;
        std::function<void()> input;
        double scale;
    };
    const std::vector<Row> rows{
        {"a touchpad pinch out", [&] { touchpad(0.5); }, 1.5},
        {"a touchpad pinch out beyond the limit", [&] { touchpad(1.0); touchpad(1.0); touchpad(1.0); }, PurchaseDetail::kZoomMax},
        {"a touchpad pinch in below the fit", [&] { touchpad(-0.5); }, 1.0},
        {"a touch pinch out", [&] { touch(2.0); }, 2.0},
        {"a touch pinch out beyond the limit", [&] { touch(3.0); touch(3.0); }, PurchaseDetail::kZoomMax},
        {"a touch pinch in below the fit", [&] { touch(0.2); }, 1.0},
        {"the wheel with Ctrl", [&] { ctrlWheel(120); }, PanZoomImage::kWheelStep},
        {"the wheel with Ctrl beyond the limit", [&] { ctrlWheel(1200); }, PurchaseDetail::kZoomMax},
        {"the wheel with Ctrl below the fit", [&] { ctrlWheel(-360); }, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        image->zoomTo(1, centre);
        row.input();
        EXPECT_NEAR(image->scale(), row.scale, 1e-9);
    }
    // Zoomed in, a pinch in comes back to the fit and no further.
    image->zoomTo(4, centre);
    // The step of -0.5 halves 4 to 2. The factor 0.25 would then give 0.5 and is held at 1, where
    // no pan may be left over.
    touchpad(-0.5);
    EXPECT_NEAR(image->scale(), 2.0, 1e-9);
    touch(0.25);
    EXPECT_NEAR(image->scale(), 1.0, 1e-9);
    EXPECT_EQ(image->pan(), QPointF());

    auto *close = window->findChild<QAbstractButton *>(QStringLiteral("purchase-zoom-close"));
    ASSERT_TRUE(close);
    // A QPointer, because closing may delete the dialog: it then reads as null and does not
    // dangle.
    QPointer<QWidget> zoom = window->findChild<QWidget *>(QStringLiteral("purchase-zoom"));
    close->click();
    // At most 200 steps of 50 ms, 10 seconds on the clock, so a dialog that stays open fails the
    // check below and does not hang the test.
    for (int i = 0; i < 200 && zoom && zoom->isVisible(); ++i) advance(50ms);  // the page's closing runs on the clock
    EXPECT_TRUE(!zoom || !zoom->isVisible());
}

// The stage colour of a rendered mark or text: the pixel of `area` that
// stands out most from `background`.
QColor strongest(const QImage &image, const QRect &area, const QColor &background) {
    QColor best = background;
    int bestDistance = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The sum of the three channel differences. Glyph edges are blends of text and
            // background, so the farthest pixel is the one nearest to the full text colour.
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > bestDistance) bestDistance = d, best = c;
        }
    return best;
}

// Whether `pixel` over `background` leans toward `a` rather than `b`: the
// direction of the step from the background, whatever the glyph's coverage.
bool leansToward(const QColor &pixel, const QColor &background, const QColor &a, const QColor &b) {
    // The cosine of the angle between the step from the background to the pixel and the step to
    // the candidate colour. Length drops out, so a half-covered glyph pixel, which is only half as
    // far from the background, scores like a fully covered one.
    const auto cosine = [&](const QColor &to) {
        const double v[3] = {double(pixel.red() - background.red()), double(pixel.green() - background.green()),
                             double(pixel.blue() - background.blue())};
        const double w[3] = {double(to.red() - background.red()), double(to.green() - background.green()),
                             double(to.blue() - background.blue())};
        const double dot = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
        // The small addend keeps the division defined when a step has no length. A pixel equal to
        // the background scores 0 for both candidates and so leans toward neither.
        return dot / (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) + 1e-9);
    };
    return cosine(a) > cosine(b);
}

// Checks the colour rules by their numbers first, then looks for their effect in rendered pixels:
// the fill and text of the detail's pill and the stage text of a list row.
TEST_F(PurchasesTest, StageColoursMixTowardWhiteInADarkTheme) {
    const QColor green(0x16, 0xA3, 0x4A);
    struct Mix {
        QColor stage, dark;
    };
    // For the green's second channel, 0xA3 is 163, and 163 + 92 * 0.35 = 195.2 gives 0xC3. Black
    // rises to 89, which is 0x59, and white has nowhere left to go.
    for (const Mix &m : {Mix{green, QColor(0x68, 0xC3, 0x89)}, {QColor(Qt::black), QColor(0x59, 0x59, 0x59)},
                         {QColor(Qt::white), QColor(Qt::white)}, {QColor(0x0D, 0x6E, 0xFD), QColor(0x62, 0xA1, 0xFE)}}) {
        EXPECT_EQ(purchaseStageInk(m.stage, true), m.dark) << m.stage.name().toStdString();
        EXPECT_EQ(purchaseStageInk(m.stage, false), m.stage);
    }
    EXPECT_NEAR(purchaseStageTint(green, false).alphaF(), 0.10, 0.01);
    EXPECT_NEAR(purchaseStageTint(green, true).alphaF(), 0.22, 0.01);
    // rgb() leaves the alpha out, so this shows that the tint changes the opacity only.
    EXPECT_EQ(purchaseStageTint(green, true).rgb(), green.rgb());

    QPalette dark;
    // purchaseDarkPalette() reads the window colour, here with a lightness of about 44 against the
    // limit of 128. Base is darkened as well, because a list view paints its background with it.
    for (auto role : {QPalette::Window, QPalette::Base}) dark.setColor(role, QColor(0x1E, 0x29, 0x3B));
    dark.setColor(QPalette::WindowText, QColor(0xE2, 0xE8, 0xF0));
    EXPECT_TRUE(purchaseDarkPalette(dark));
    EXPECT_FALSE(purchaseDarkPalette(QPalette(QColor(Qt::white))));

    // The detail's stage pill: its fill and its text.
    const Json item{{"id", 4}, {"title", "Gloves"}, {"stage_label", "Approved"}, {"stage_color", "#16a34a"}};
    for (bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        PurchaseDetail detail(item, Json::object());
        // Lets the detail paint its palette's window colour, over which the half-transparent pill
        // is blended.
        detail.setAutoFillBackground(true);
        if (isDark) detail.setPalette(dark);
        detail.resize(800, 600);
        detail.show();
        pumpEvents();
        auto *pill = detail.findChild<QWidget *>(QStringLiteral("purchase-stage"));
        ASSERT_TRUE(pill);
        const QImage shot = detail.grab().toImage();
        const QRect at(pill->mapTo(&detail, QPoint(0, 0)), pill->size());
        // Three pixels left of the pill lie on the page and three pixels inside its edge on the
        // fill, before the text. Reading both from one picture saves assuming a page colour.
        const QColor page = shot.pixelColor(at.left() - 3, at.center().y());
        const QColor fill = shot.pixelColor(at.left() + 3, at.center().y());
        const double alpha = isDark ? 0.22 : 0.10;
        // The blend is page + (stage - page) * alpha for each channel. On a white page the light
        // pill's red would be 255 + (22 - 255) * 0.10 = 231.7. The tolerance of 3 leaves room for
        // rounding.
        for (auto [got, under, over] : {std::tuple{fill.red(), page.red(), green.red()},
                                        {fill.green(), page.green(), green.green()},
                                        {fill.blue(), page.blue(), green.blue()}})
            EXPECT_NEAR(got, under + (over - under) * alpha, 3);
        // Only the dark theme can be judged this way: in a light one purchaseStageInk() returns
        // the stage colour itself, and the two candidates would be the same.
        if (isDark) {
            auto *label = pill->findChild<QWidget *>(QStringLiteral("pill-label"));
            ASSERT_TRUE(label);
            const QRect text(label->mapTo(&detail, QPoint(0, 0)), label->size());
            EXPECT_TRUE(leansToward(strongest(shot, text, fill), fill, purchaseStageInk(green, true), green));
        }
    }

    // A row's stage text.
    PurchaseBoardState state;
    // The state and the model are declared outside the loop because they must outlive the views,
    // which do not own them. The delegate is a child of its view and goes with it.
    PurchaseRowsModel model;
    model.setRows({summary(1)});
    for (bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark row" : "light row");
        QListView view;
        view.setModel(&model);
        view.setItemDelegate(new PurchaseRowDelegate(&state, &view));
        view.setFrameShape(QFrame::NoFrame);
        if (isDark) view.setPalette(dark);
        view.resize(460, 200);
        view.show();
        pumpEvents();
        const QImage shot = view.viewport()->grab().toImage();
        const QRect row = view.visualRect(model.index(0));
        // The area where the delegate paints the stage text: kTrailing wide, 16 pixels from the
        // row's right edge and 20 high. It has to follow the delegate's layout, or the search
        // below would look at the wrong pixels.
        const QRect stage(row.right() - 16 - PurchaseRowDelegate::kTrailing, row.top() + 10, PurchaseRowDelegate::kTrailing, 20);
        // The corner of that area is taken as free of text and gives the row's background.
        const QColor background = shot.pixelColor(stage.left(), stage.top());
        const QColor ink = strongest(shot, stage, background);
        // In the dark the text must be nearer to the lightened colour than to the plain green. In
        // the light it must be nearer to the green than to 0x64748B, the muted ink of these pages.
        if (isDark) EXPECT_TRUE(leansToward(ink, background, purchaseStageInk(green, true), green));
        else EXPECT_TRUE(leansToward(ink, background, green, QColor(0x64, 0x74, 0x8B)));
    }
}

// Counts list requests while wheel events arrive at the top of the list. A pull is complete at an
// angle of 240, reloads once, and a new one begins only after a pause or at the end of a touchpad
// gesture.
TEST_F(PurchasesTest, APullPastTheTopOfTheListReloadsOncePerPull) {
    open(700);
    ASSERT_TRUE(idle());
    // A positive angle turns toward the top, so on a list already there it is a pull.
    // NoScrollPhase is what a plain mouse wheel sends; the touchpad steps below pass a phase.
    const auto wheel = [&](QWidget *target, int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(40, 20), target->mapToGlobal(QPointF(40, 20)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QApplication::sendEvent(target, &e);
    };
    const auto lists = [&] {
        std::size_t n = 0;
        // A request with an "id" is a detail and is left out. The comparison adds 0 or 1.
        for (const auto &r : revaveServer.requests()) n += r.path.endsWith(u"my_purchases.php") && r.queryValue(QStringLiteral("id")).isEmpty();
        return n;
    };
    QWidget *viewport = board->list()->viewport();
    std::size_t loads = lists();

    // One notch is not yet a pull; the second is, and the rest of that pull adds nothing.
    wheel(viewport, 120);
    // Gives an unwanted reload 30 ms to reach the server; counting at once would miss it.
    pumpUntil([] { return false; }, 30ms);
    EXPECT_EQ(lists(), loads);
    wheel(viewport, 120);
    ASSERT_TRUE(pumpUntil([&] { return lists() == loads + 1; }));
    // By their angle these six notches would be three more pulls, but no pause lies before them,
    // so they still belong to the pull that has already reloaded.
    for (int i = 0; i < 6; ++i) wheel(viewport, 120);
    ASSERT_TRUE(idle());
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(lists(), loads + 1);
    EXPECT_EQ(board->state()->page(), 1);

    // After a pause, the next pull reloads again, without losing the page or the filters.
    advance(TopPullRefresh::kGesturePause + 50ms);
    // A single event of 240 counts as much as two notches.
    wheel(viewport, 240);
    ASSERT_TRUE(pumpUntil([&] { return lists() == loads + 2; }));
    ASSERT_TRUE(idle());

    // A touchpad gesture that ends starts over at once.
    wheel(viewport, 120, Qt::ScrollUpdate);
    // ScrollEnd closes the gesture without the pause. The 120 sent after it starts a new count, so
    // nothing may load yet, and the 120 after that completes the pull.
    wheel(viewport, 0, Qt::ScrollEnd);
    wheel(viewport, 120, Qt::ScrollUpdate);
    pumpUntil([] { return false; }, 30ms);
    EXPECT_EQ(lists(), loads + 2);
    wheel(viewport, 120, Qt::ScrollUpdate);
    ASSERT_TRUE(pumpUntil([&] { return lists() == loads + 3; }));
    ASSERT_TRUE(idle());

    // Scrolling down is no pull.
    advance(TopPullRefresh::kGesturePause + 50ms);
    // Twice the angle of a pull, but in the other direction.
    wheel(viewport, -480);
    pumpUntil([] { return false; }, 30ms);
    EXPECT_EQ(lists(), loads + 3);

    // An empty list can be pulled as well.
    rowCount = 0;
    // The board learns of the empty list only through a load. That load is a list request too, so
    // `loads` is taken anew once it is done.
    framework::detach(board->state()->load());
    ASSERT_TRUE(pumpUntil([&] { return lists() == loads + 4; }));
    ASSERT_TRUE(idle());
    loads = lists();
    auto *empty = board->findChild<QLabel *>(QStringLiteral("purchases-empty"));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(pumpUntil([&] { return empty->isVisible(); }));
    advance(TopPullRefresh::kGesturePause + 50ms);
    // With no rows the label is what the user sees, so the wheel goes to it and not to the list's
    // viewport.
    wheel(empty, 240);
    ASSERT_TRUE(pumpUntil([&] { return lists() == loads + 1; }));
}

} // namespace
} // namespace zelto::test
