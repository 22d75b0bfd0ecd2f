// The case screen over a scripted back office: the requests of one case
// with products, the tabs and web hints of each mode, a ticket failing
// alone, a product's file list failing and then succeeding, and an older
// load's reply arriving after a newer one (both orders).

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/ziziza/case_screen.h"
#include "zelto/screens/ziziza/case_tabs.h"
#include "zelto/widgets/app_bar.h"

#include "framework/task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;

// Runs the real case screen against a fake server whose replies are built from the fields below at
// the moment a request arrives. A test can therefore change a status, a delay or caseReply between
// two loads of the same screen. The language is fixed to English because the tests compare label
// texts and query strings.
class ZizizaCaseScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        // The products cover the forms a file count can take: "2" as a string, 0, and no count,
        // plus an entry that is no object. Only product 5 leads to a file request, which is why a
        // normal load makes three requests.
        caseReply = Json{{"ok", true}, {"case_no", "C-7"}, {"title", "Frame"}, {"web_url", "https://office.example/c/7"},
                         {"products", Json::array({Json{{"id", 5}, {"name", "Frame A"}, {"file_count", "2"}},
                                                   Json{{"id", 6}, {"name", "Frame B"}, {"file_count", 0}},
                                                   Json{{"id", 8}, {"name", "Frame C"}}, "junk"})}};
        revaveServer.setFallback([this](const RecordedRequest &r) {
            FakeResponse out = [&] {
                if (r.path.endsWith(u"ziziza_case.php")) {
                    Json reply = caseReply;
                    // The title carries the number of the case request, so a test can tell from
                    // the app bar which reply is on show: the second request answers "Frame 2".
                    reply["title"] = QStringLiteral("Frame %1").arg(++caseCalls).toStdString();
                    FakeResponse a = FakeResponse::json(reply, caseStatus);
                    // Delays are handed out in request order, one for each case request; once the
                    // list is empty, replies come without delay.
                    if (!caseDelays.isEmpty()) a.delay = caseDelays.takeFirst();
                    return a;
                }
                if (r.path.endsWith(u"revave/v1/tickets.php")) {
                    FakeResponse a = FakeResponse::json(Json{{"ok", true}, {"ticket", {{"code", "T-7"}}}}, ticketStatus);
                    a.delay = ticketDelay;
                    return a;
                }
                if (r.path.endsWith(u"files.php")) {
                    FakeResponse a = FakeResponse::json(
                        Json{{"ok", true}, {"items", Json::array({Json{{"index", 0}, {"name", "a.pdf"}, {"ext", "pdf"}}})}}, filesStatus);
                    a.delay = filesDelay;
                    return a;
                }
                return FakeResponse::json(Json{{"ok", false}}, 404);
            }();
            return out;
        });
    }
    void TearDown() override {
        // The screen goes first, while the server and the language it was built with are still in
        // place. Tests that delete it themselves set the pointer to null, which makes this delete
        // harmless.
        delete screen;
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // The list row's number and title differ from those in caseReply, so the app bar shows whether
    // it still uses the row or already the loaded case. A quoteRow opens the screen in quote mode.
    void open(std::optional<Json> quoteRow = std::nullopt) {
        screen = new ZizizaCaseScreen(7, Json{{"case_no", "L-7"}, {"title", "From list"}}, std::move(quoteRow), Json::object());
        screen->resize(900, 700);
        screen->show();
    }
    // Waits for the load to end and for `expected` requests to be recorded. The count runs from
    // the last clearRequests(), so a test that loads again must raise `expected` or clear the
    // requests, or the old ones would satisfy it at once. A recorded request need not be answered
    // yet: file lists have to be awaited separately.
    bool settled() {
        return drive([&] { return !screen->state()->loading() && revaveServer.requests().size() >= expected; });
    }
    QStringList tabLabels() const {
        QStringList out;
        for (int i = 0; i < screen->tabBar()->count(); ++i) out << screen->tabBar()->tabText(i);
        return out;
    }
    QWidget *files(int product) const { return screen->findChild<QWidget *>(QStringLiteral("case-files-%1").arg(product)); }
    // Whether the tab's page is the large hint that the tab is edited on the web.
    bool editedOnTheWeb(const QString &key) const {
        auto *page = screen->findChild<QWidget *>(QStringLiteral("case-tab-") + key);
        // The wording decides, not the presence of the web button, since the money tab in quote
        // mode has that button as well. A missing page gives false.
        for (auto *text : page ? page->findChildren<QLabel *>("case-web-hint-text") : QList<QLabel *>())
            if (text->text().contains(QStringLiteral("is edited in"))) return true;
        return false;
    }
    QPushButton *webOpen(const QString &key) const {
        auto *page = screen->findChild<QWidget *>(QStringLiteral("case-tab-") + key);
        return page ? page->findChild<QPushButton *>(QStringLiteral("case-web-open")) : nullptr;
    }

    Json caseReply;
    int caseCalls = 0;
    int caseStatus = 200, ticketStatus = 200, filesStatus = 200;
    QList<std::chrono::milliseconds> caseDelays;
    std::chrono::milliseconds ticketDelay{0};
    std::chrono::milliseconds filesDelay{0};
    // The case, its ticket and the file list of product 5.
    std::size_t expected = 3;
    ZizizaCaseScreen *screen = nullptr;
    QString language;
};

TEST_F(ZizizaCaseScreenTest, LoadsTheCaseItsTicketAndTheFilesOfProductsWithFiles) {
    open();
    // No reply has been handled yet, so the title comes from the list row.
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("L-7  From list"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(drive([&] { return screen->state()->productFiles().contains(5); }));
    pumpEvents();
    QStringList sent;
    for (const RecordedRequest &r : revaveServer.requests()) {
        QStringList q;
        for (const auto &[k, v] : r.query) q << k + "=" + v;
        sent << r.path + "?" + q.join('&');
    }
    // The order in which the requests arrive is not part of the check, so both sides are compared
    // sorted.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"/api/mobile/files.php?kind=ticket&id=5",
                                 "/api/mobile/revave/v1/tickets.php?ui_lang=en&id=7",
                                 "/api/mobile/revave/v1/ziziza_case.php?ui_lang=en&id=7"}));
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("C-7  Frame 1"));
    EXPECT_EQ(screen->appBar()->subtitle(), QStringLiteral("Case (案件)"));
    // The state keeps the inner "ticket" object, without the envelope around it.
    EXPECT_EQ(screen->state()->ticket(), (Json{{"code", "T-7"}}));
    ASSERT_TRUE(files(5));
    // A file count of 0 sends no request, so product 6 has neither a list nor an error.
    EXPECT_FALSE(screen->state()->productFiles().contains(6) || screen->state()->productFileErrors().contains(6));
    EXPECT_EQ(screen->state()->productFiles().value(5).size(), 1);
}

// Each case gives the server's tabs, the mode, the expected labels, the tab selected first and the
// keys shown as web hints. Null and an empty array both fall back to the defaults of the mode.
// From the third list the entry with an empty key and the number 4 are dropped, and the server's
// order is kept. The first selected tab is the first native one, "spec" although "purchase"
// precedes it; with no native tab, as in the last case, it is simply the first. An unknown key
// serves as its own label.
TEST_F(ZizizaCaseScreenTest, TabsFollowTheServerOrElseTheDefaultsOfTheMode) {
    const Json quote{{"case_no", "Q-7"}, {"money", {{"total", "¥10"}}}};
    const struct {
        Json tabs;
        bool quote;
        QStringList labels;
        QString first;
        QStringList web;  // keys shown as web hints
    } cases[] = {
        {Json(), false,
         {"Case board", "Quote info", "Basic info", "Product / Spec", "Purchasing", "Receiving", "Amount / Due", "Quotation",
          "Delivery / Billing"},
         "board", {"quote", "purchase", "receiving", "money", "quotedoc", "delivbill"}},
        {Json::array(), true, {"Basic info", "Product / Spec", "Amount / Due", "Quotation"}, "basic", {"quotedoc"}},
        {Json::array({Json{{"key", "purchase"}}, Json{{"key", "spec"}}, Json{{"key", ""}}, 4, Json{{"key", "board"}}}), false,
         {"Purchasing", "Product / Spec", "Case board"}, "spec", {"purchase"}},
        {Json::array({Json{{"key", "receiving"}}, Json{{"key", "odd_key"}}}), false, {"Receiving", "odd_key"}, "receiving",
         {"receiving", "odd_key"}},
    };
    for (const auto &c : cases) {
        caseReply["tabs"] = c.tabs;
        open(c.quote ? std::optional<Json>(quote) : std::nullopt);
        ASSERT_TRUE(settled());
        EXPECT_EQ(tabLabels(), c.labels) << c.tabs.dump();
        EXPECT_EQ(screen->currentTab(), c.first) << c.tabs.dump();
        for (const QString &key : screen->state()->tabKeys()) {
            const bool web = c.web.contains(key);
            EXPECT_EQ(screen->state()->isNative(key), !web) << key.toStdString();
            const int at = screen->state()->tabKeys().indexOf(key);
            // A web tab is also marked in the bar itself, by a widget on the right side of its
            // tab.
            EXPECT_EQ(screen->tabBar()->tabButton(at, QTabBar::RightSide) != nullptr, web) << key.toStdString();
            EXPECT_EQ(editedOnTheWeb(key), web) << key.toStdString();
        }
        delete screen;
        screen = nullptr;
        // settled() counts recorded requests, so those of this case must not count for the next
        // screen.
        revaveServer.clearRequests();
    }
}

// Three sources of a tab's address are told apart. A listed tab uses its own web_url, as
// "purchase" does; a listed tab with an empty or absent one has no address, and the button of
// "receiving" is disabled. A tab the server did not list, here "delivbill", takes the address of
// the case.
TEST_F(ZizizaCaseScreenTest, AWebHintOpensItsTabsAddressOrTheCasesAndIsOffWithoutOne) {
    caseReply["tabs"] = Json::array({Json{{"key", "receiving"}, {"web_url", ""}}, Json{{"key", "purchase"}, {"web_url", "https://office.example/p"}},
                                     Json{{"key", "quotedoc"}}});
    caseReply["tabs"].push_back(Json{{"key", "board"}});
    open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->state()->tabUrl(QStringLiteral("purchase")), QStringLiteral("https://office.example/p"));
    EXPECT_EQ(screen->state()->tabUrl(QStringLiteral("delivbill")), QStringLiteral("https://office.example/c/7"));
    EXPECT_EQ(screen->state()->tabUrl(QStringLiteral("quotedoc")), QString());
    ASSERT_TRUE(webOpen("receiving") && webOpen("purchase"));
    EXPECT_FALSE(webOpen("receiving")->isEnabled());
    EXPECT_TRUE(webOpen("purchase")->isEnabled());
    EXPECT_EQ(webOpen("purchase")->text(), QStringLiteral("Open “Purchasing” on the web"));
    auto *text = screen->findChild<QWidget *>("case-tab-purchase")->findChild<QLabel *>("case-web-hint-text");
    EXPECT_EQ(text->text(), QStringLiteral("“Purchasing” is edited in 業務管理 (web)."));
}

TEST_F(ZizizaCaseScreenTest, ATicketFailingAloneShowsTheErrorAndRetryRestoresTheTabs) {
    ticketStatus = 500;
    // A failed ticket ends the load before any file list is requested, so only the case and the
    // ticket are sent. Waiting for the usual three would never end well.
    expected = 2;
    open();
    ASSERT_TRUE(settled());
    pumpEvents();
    auto *error = screen->findChild<QWidget *>("case-error");
    ASSERT_TRUE(error && error->isVisible());
    EXPECT_FALSE(screen->tabBar()->isVisible());
    EXPECT_EQ(screen->appBar()->subtitle(), QString());
    EXPECT_EQ(revaveServer.requests().size(), 2u);  // no file lists after a failure

    ticketStatus = 200;
    // The two requests of the failed load plus three of the retry.
    expected = 5;
    auto *retry = error->findChild<QPushButton *>("status-block-action");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(settled());
    pumpEvents();
    EXPECT_TRUE(screen->tabBar()->isVisible());
    // The reply has no "tabs" and there is no quote row, so these are the nine defaults of case
    // mode.
    EXPECT_EQ(screen->tabBar()->count(), 9);

    // A refresh that fails after a success replaces the tabs with the error view.
    caseStatus = 500;
    expected = 7;
    screen->findChild<QAbstractButton *>("case-refresh")->click();
    ASSERT_TRUE(drive([&] { return screen->state()->error() != nullptr; }));
    pumpEvents();
    EXPECT_FALSE(screen->tabBar()->isVisible());
    ASSERT_TRUE(screen->findChild<QWidget *>("case-error"));
}

// The order 500, 200, 403 on one screen passes through both changes: error to list, then list to
// error. After each load product 5 must be in exactly one of the two maps, and its area must show
// the matching widget.
TEST_F(ZizizaCaseScreenTest, AProductsFileListReplacesItsErrorAndTheOtherWayRound) {
    for (int status : {500, 200, 403}) {
        filesStatus = status;
        if (screen) {
            // Each reload sends the case, the ticket and one file list again, on top of what is
            // already recorded.
            expected = revaveServer.requests().size() + 3;
            framework::detach(screen->state()->load());
        } else {
            open();
        }
        const bool ok = status == 200;
        ASSERT_TRUE(settled());
        // settled() can return while the file reply is still on its way, so the map that this
        // status should fill is awaited as well.
        ASSERT_TRUE(drive([&] { return ok ? screen->state()->productFiles().contains(5) : screen->state()->productFileErrors().contains(5); }));
        pumpEvents();
        EXPECT_EQ(screen->state()->productFiles().contains(5), ok) << status;
        EXPECT_EQ(screen->state()->productFileErrors().contains(5), !ok) << status;
        // Index 3 is "Product / Spec" among the default tabs, the page that holds the file areas.
        screen->tabBar()->setCurrentIndex(3);
        ASSERT_TRUE(files(5));
        EXPECT_EQ(files(5)->findChild<QWidget *>("inline-error-message") != nullptr, !ok) << status;
        EXPECT_EQ(files(5)->findChild<QWidget *>("case-file-row") != nullptr, ok) << status;
    }
}

// A load needs both its case and its ticket reply, and every ticket takes 1000 ms. With delays of
// 2000 and 0 ms the older load is complete at 2000 ms and the newer at 1000 ms; with 0 and 2000 ms
// it is the other way round. In both orders the second case reply, "Frame 2", must remain.
TEST_F(ZizizaCaseScreenTest, OnlyTheNewestLoadIsShownWhicheverAnswersLast) {
    for (bool olderIsSlower : {true, false}) {
        // Restarts the title numbers, so that the newer load is "Frame 2" in both rounds.
        caseCalls = 0;
        ticketDelay = 1000ms;  // neither load ends before the clock moves
        caseDelays = olderIsSlower ? QList<std::chrono::milliseconds>{2000ms, 0ms} : QList<std::chrono::milliseconds>{0ms, 2000ms};
        open();
        // The first load's case and ticket must have been received before the second load starts,
        // or the delays could go to the wrong one.
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        framework::detach(screen->state()->load());  // a refresh while the first load runs
        ASSERT_TRUE(revaveServer.waitForRequests(4));
        advance(2000ms);
        expected = 5;  // both loads' case and ticket, and the newest load's file list only
        ASSERT_TRUE(drive([&] { return caseCalls == 2 && screen->state()->caseData() && screen->state()->productFiles().contains(5); }));
        advance(10ms);
        pumpEvents();
        EXPECT_EQ(screen->appBar()->title(), QStringLiteral("C-7  Frame 2")) << olderIsSlower;
        // A sixth request would mean that the superseded load had gone on to ask for its file
        // list.
        EXPECT_EQ(revaveServer.requests().size(), 5u) << olderIsSlower;
        delete screen;
        screen = nullptr;
        revaveServer.clearRequests();
    }
}

// The expected sides fit a column of 940 px: (1240 - 940) / 2 = 150, and (981 - 940) / 2 = 20.5,
// cut to 20. At 980 and below the side is a fixed 12, so it jumps at that width instead of
// shrinking smoothly.
TEST_F(ZizizaCaseScreenTest, ThePageCentresItsColumnAbove980) {
    const std::pair<int, int> cases[] = {{981, 20}, {980, 12}, {1240, 150}, {400, 12}};
    for (const auto &[width, side] : cases) {
        std::unique_ptr<QWidget> page(CaseTabs::page({CaseTabs::kv(QStringLiteral("Client"), QString())}));
        page->resize(width, 300);
        page->show();
        pumpEvents();
        EXPECT_EQ(CaseTabs::sideMargin(width), side) << width;
        auto *column = page->findChild<QWidget *>("case-page-column");
        ASSERT_TRUE(column);
        EXPECT_EQ(column->layout()->contentsMargins().left(), side) << width;
        auto *value = page->findChild<QLabel *>("case-kv-value");
        // An empty value is displayed as a dash.
        EXPECT_EQ(value->text(), QStringLiteral("—"));
    }
}

// The same three tabs are opened in both modes, and only "money" changes: a web hint in case mode,
// a native page with the quote's amounts in quote mode. The board's pills come from the list row,
// and the label "Total" from the label map given as the last constructor argument.
TEST_F(ZizizaCaseScreenTest, TheNativeTabsShowTheLoadedCaseRowTicketAndFiles) {
    caseReply["tabs"] = Json::array({Json{{"key", "board"}}, Json{{"key", "spec"}}, Json{{"key", "money"}, {"web_url", "https://office.example/m"}}});
    const struct {
        const char *name;
        bool quote;
        bool moneyNative;
    } modes[] = {{"case", false, false}, {"quote", true, true}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        const Json row{{"case_no", "L-7"}, {"state_label", "Open"}, {"responsible", "Aiko"}};
        screen = new ZizizaCaseScreen(7, row, mode.quote ? std::optional<Json>(Json{{"amount", "¥5,000"}}) : std::nullopt,
                                      Json{{"amount", "Total"}});
        screen->resize(900, 700);
        screen->show();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(drive([&] { return screen->state()->productFiles().contains(5); }));
        pumpEvents();
        auto *board = screen->findChild<QWidget *>("case-tab-board");
        ASSERT_TRUE(board);
        QStringList pills;
        for (QWidget *pill : board->findChildren<QWidget *>("case-pill")) pills << pill->findChild<QLabel *>("gy-pill-label")->text();
        EXPECT_EQ(pills, (QStringList{"Open", "Aiko"}));
        ASSERT_TRUE(files(5) && files(6));
        auto *name = files(5)->findChild<QLabel *>("case-file-name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), QStringLiteral("a.pdf"));
        // Product 6 has a count of 0, so its area says there are no files without having asked for
        // a list.
        EXPECT_TRUE(files(6)->findChild<QWidget *>("case-files-none"));
        auto *money = screen->findChild<QWidget *>("case-tab-money");
        ASSERT_TRUE(money);
        EXPECT_EQ(editedOnTheWeb(QStringLiteral("money")), !mode.moneyNative);
        QStringList values;
        for (QWidget *kv : money->findChildren<QWidget *>("case-kv"))
            values << kv->findChild<QLabel *>("case-kv-label")->text() + u'=' + kv->findChild<QLabel *>("case-kv-value")->text();
        // value(0) yields an empty string for an empty list, so in case mode this checks that the
        // money page has no key-value rows.
        EXPECT_EQ(values.value(0), mode.moneyNative ? QStringLiteral("Total=¥5,000") : QString());
        ASSERT_TRUE(webOpen("money"));
        // The button is present in both modes and enabled by the tab's own web_url.
        EXPECT_TRUE(webOpen("money")->isEnabled());
        delete screen;
        screen = nullptr;
        revaveServer.clearRequests();
    }
}

// The file reply is held back for 1000 ms, so the screen settles with a spinner in the file area.
// When the list arrives, the spec page has to change while the board widget stays the same object
// and the selected tab stays selected.
TEST_F(ZizizaCaseScreenTest, AFileListArrivingReplacesOnlyTheProductsPage) {
    filesDelay = 1000ms;
    open();
    ASSERT_TRUE(settled());
    pumpEvents();
    // A QPointer turns null when its widget is destroyed, so a rebuilt board cannot pass the later
    // comparison by reusing the old address.
    QPointer<QWidget> board = screen->findChild<QWidget *>("case-tab-board");
    QPointer<QWidget> spec = screen->findChild<QWidget *>("case-tab-spec");
    ASSERT_TRUE(board && spec && files(5));
    EXPECT_TRUE(files(5)->findChild<QWidget *>("case-files-spinner"));
    screen->tabBar()->setCurrentIndex(3);
    advance(1000ms);
    ASSERT_TRUE(drive([&] { return screen->state()->productFiles().contains(5); }));
    pumpEvents();
    EXPECT_EQ(screen->findChild<QWidget *>("case-tab-board"), board.data());  // the board keeps its place
    ASSERT_TRUE(files(5));
    EXPECT_TRUE(files(5)->findChild<QWidget *>("case-file-row"));
    EXPECT_EQ(screen->currentTab(), QStringLiteral("spec"));
    EXPECT_TRUE(files(5)->isVisible());
}

} // namespace
} // namespace zelto::test
