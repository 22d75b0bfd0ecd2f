// Reports over a scripted back office: the queries, bodies and multipart
// forms the client sends; the report centre's stored copy, paging and
// access failures; one report's loads, actions and comments; the video
// screen's sign-in relay.

#include "zelto/core/tests/api_fixture.h"

#include "platform/auth_media_source.h"
#include "testing/fake_video.h"
#include "zelto/api/reports_api.h"
#include "zelto/api/ziziza_api.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/reports/report_center_screen.h"
#include "zelto/screens/reports/report_center_state.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/reports/report_video_screen.h"
#include "zelto/screens/reports/report_view_screen.h"
#include "zelto/screens/reports/report_view_state.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;

// Rows get consecutive ids from firstId. The total is 20 for each page whatever the row count, so
// one page with two rows still reports a total of 20.
Json listPage(int page, int totalPages, int firstId, int count) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back(Json{{"id", firstId + i}, {"subject", "Report " + std::to_string(firstId + i)}});
    return Json{{"ok", true}, {"page", page}, {"total_pages", totalPages}, {"total", totalPages * 20}, {"items", items}};
}

// A report page that permits nothing unless `can` says so. The three actions cover the cases the
// tests pick by index: 0 is the current status, 1 asks for minutes and 2 needs only a
// confirmation. The comment text mixes a break tag with doubly escaped brackets, which should be
// shown as "ab <c>".
Json viewPage(const std::string &subject, Json can = Json::object()) {
    return Json{{"ok", true},
                {"report", {{"subject", subject}, {"status_label", "Open"}, {"reopen_count", 2}, {"open_age", "3 d"}}},
                {"can", can},
                {"timeline", Json::array({Json{{"kind", "status"}, {"status_label", "Open"}, {"actor", "Aiko"}},
                                          Json{{"kind", "comment"}, {"text", "a<br />b &amp;lt;c&amp;gt;"}, {"user_name", "Bo"}}})},
                {"actions", Json::array({Json{{"status", "doing"}, {"label", "Doing"}, {"current", true}},
                                         Json{{"status", "done"}, {"label", "Done"}, {"needs_minutes", true}},
                                         Json{{"status", "hold"}, {"label", "Hold"}}})}};
}

// Signs in, fixes the language to English and puts up a window whose toast host the tests read.
// The language belongs to the whole process, so each test gives it back at the end.
class ReportsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        // Needed before any request or widget: the tests compare English texts literally and
        // expect "en" as the ui_lang sent.
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        host = new framework::ToastHost(window.get());
        window->show();
    }
    void TearDown() override {
        // The window and the pages in it go first, and events are pumped while the scripted server
        // still stands, so work left over from the screens ends before the base fixture is taken
        // down.
        window.reset();
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    QString toastText() const { return host->currentText(); }
    QString file(const QString &name, const QByteArray &bytes) {
        // The file lands in the fixture's directory, and QFile's destructor closes and flushes it
        // on return, so the bytes are on disk before the path is used.
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Requests are numbered in order of arrival, and at() makes an index beyond the last one an
    // error instead of a stray read.
    Query query(std::size_t i) const { return revaveServer.requests().at(i).query; }
    // The centre as the root page of a navigator filling the window.
    std::pair<framework::Navigator *, ReportCenterScreen *> openCentre() {
        // No layout holds the navigator, so it has to be sized to the window by hand. Page size
        // matters to the tests: the centre asks for more rows when those it has leave nothing to
        // scroll.
        auto *nav = new framework::Navigator(window.get());
        nav->makeRoot();
        nav->resize(window->size());
        nav->show();
        auto *centre = new ReportCenterScreen(QString());
        framework::detach(nav->push(centre, QStringLiteral("screen:reports")));
        return {nav, centre};
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window, so it must not be used once TearDown has reset that.
    framework::ToastHost *host = nullptr;
    QString language;
};

// ---- the client

TEST_F(ReportsTest, TheListSendsItsQueryAndTheViewItsId) {
    // The first case shows what is left out: a search of blanks trims to nothing and goes unsent,
    // as do the empty type and status. The folder is sent even when empty, as the second case
    // shows, and its search "  pump " goes out as "pump". The order of the pairs is compared too.
    const struct {
        QString folder, type, search, status;
        int page;
        Query sent;
    } cases[] = {
        {"sent", "", "   ", "", 1, {{"ui_lang", "en"}, {"folder", "sent"}, {"page", "1"}}},
        {"", "bug", "  pump ", "open", 3, {{"ui_lang", "en"}, {"folder", ""}, {"q", "pump"}, {"ftype", "bug"}, {"status", "open"}, {"page", "3"}}},
    };
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 1, 1, 1)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const Outcome o = run(ReportsApi::list(c.folder, c.type, c.search, c.status, c.page));
        ASSERT_TRUE(o.map) << i;
        EXPECT_EQ(query(i), c.sent) << i;
        EXPECT_EQ(revaveServer.requests().at(i).header("X-Zelto-Snapshot"), "1");
    }
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("x")));
    ASSERT_TRUE(run(ReportsApi::view(12)).map);
    // The two list calls took indexes 0 and 1, so the view call is request 2 and the files call
    // after it is 3.
    EXPECT_EQ(query(2), (Query{{"ui_lang", "en"}, {"id", "12"}}));
    revaveServer.on("GET", ReportsApi::kFilesPath, FakeResponse::json(Json{{"items", Json::array()}}));
    ASSERT_TRUE(run(ReportsApi::files(12)).map);
    EXPECT_EQ(query(3), (Query{{"kind", "report"}, {"id", "12"}}));
    EXPECT_EQ(QUrl(ReportsApi::fileUrl(12, 0)).path(), QStringLiteral("/api/mobile/file.php"));
    // The first file has index 0, and that zero must appear in the address rather than being
    // dropped as an empty value.
    EXPECT_EQ(QUrl(ReportsApi::fileUrl(12, 0)).query(), QStringLiteral("kind=report&id=12&att=0"));
}

TEST_F(ReportsTest, ActionsPostTheirBodiesAndARefusalFails) {
    revaveServer.on("POST", ReportsApi::kViewPath, FakeResponse::json(Json{{"ok", true}}));
    // Bodies are compared as dumped text, which fixes the key order as well: id, action, then the
    // extras in the order given. Emptied minutes travel as "", whereas a move without minutes has
    // no such key.
    const struct {
        QString action;
        Json extra;
        std::string body;
    } cases[] = {
        {"status", Json{{"status", "done"}, {"resolution_minutes", ""}}, R"({"id":5,"action":"status","status":"done","resolution_minutes":""})"},
        {"status", Json{{"status", "hold"}}, R"({"id":5,"action":"status","status":"hold"})"},
        {"confirm", Json::object(), R"({"id":5,"action":"confirm"})"},
        {"reopen", Json{{"reopen_reason", "still broken"}}, R"({"id":5,"action":"reopen","reopen_reason":"still broken"})"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(run(ReportsApi::act(5, cases[i].action, cases[i].extra)).map) << i;
        const auto &r = revaveServer.requests().at(i);
        EXPECT_EQ(r.json->dump(), cases[i].body) << i;
        EXPECT_EQ(r.query, (Query{{"ui_lang", "en"}}));
        EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
    }
    // A 2xx "ok": false is a refusal with the server's text.
    revaveServer.on("POST", ReportsApi::kViewPath, FakeResponse::json(Json{{"ok", false}, {"error", "not_allowed"}, {"message", "Not yours."}}));
    // The HTTP status is 200, so only the body marks the refusal. Its `message` is preferred to
    // the code in `error`.
    const Outcome refused = run(ReportsApi::act(5, "confirm"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->status, 200);
    EXPECT_EQ(refused.error->message, QStringLiteral("Not yours."));
}

TEST_F(ReportsTest, ACommentStreamsItsFieldsAndFilesInOrder) {
    revaveServer.on("POST", ReportsApi::kViewPath, FakeResponse::json(Json{{"ok", true}}));
    // The two files cover both ways to a name and a type. The first is sent under the name given,
    // with the type its ending implies. The second has no name given and an unknown ending, so it
    // takes the name from its path and the general binary type.
    const QString shot = file("shot.png", "PNGDATA"), blob = file("blob.zzq", "BLOB");
    ASSERT_TRUE(run(ReportsApi::comment(9, "Looks fixed", {{shot, "Screen.png"}, {blob, ""}})).map);
    const auto &parts = revaveServer.requests().at(0).parts;
    // Four form fields and two files. The field order is checked by position, and both files share
    // one field name with the "[]" suffix.
    ASSERT_EQ(parts.size(), 6u);
    const QStringList names{"action", "id", "comment_text", "ui_lang", "comment_attachments[]", "comment_attachments[]"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(parts.at(i).name, names.at(i)) << i;
    EXPECT_EQ(parts.at(0).bytes, "comment");
    EXPECT_EQ(parts.at(1).bytes, "9");
    EXPECT_EQ(parts.at(2).bytes, "Looks fixed");
    EXPECT_EQ(parts.at(3).bytes, "en");
    EXPECT_EQ(parts.at(4).fileName, QStringLiteral("Screen.png"));
    EXPECT_EQ(parts.at(4).contentType, QStringLiteral("image/png"));
    EXPECT_EQ(parts.at(4).bytes, "PNGDATA");
    EXPECT_EQ(parts.at(5).fileName, QStringLiteral("blob.zzq"));
    EXPECT_EQ(parts.at(5).contentType, QStringLiteral("application/octet-stream"));

    // A file gone before sending fails the call and sends nothing.
    const Outcome gone = run(ReportsApi::comment(9, "again", {{dir.filePath("missing.pdf"), "missing.pdf"}}));
    ASSERT_TRUE(gone.error);
    EXPECT_TRUE(gone.error->message.contains(QStringLiteral("missing.pdf")));
    // Still the one request of the first comment: the missing file is noticed before anything is
    // sent.
    EXPECT_EQ(revaveServer.requests().size(), 1u);
}

// ---- the report centre

TEST_F(ReportsTest, TheCentrePaintsTheStoredCopyThenTheFreshPage) {
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 1, 1, 2)));
    {
        // This state exists only to leave a stored copy behind; the scope ends it, so the rows
        // seen below cannot come from its memory.
        ReportCenterState first;
        framework::detach(first.load());
        // Both flags are awaited because the first may drop as soon as a stored copy is shown,
        // with the request still under way.
        ASSERT_TRUE(drive([&] { return !first.loading() && !first.firstPagePending(); }));
    }
    FakeResponse later = FakeResponse::json(listPage(1, 1, 10, 3));
    // The delay opens a gap between the stored copy and the fresh page, in which the two-row state
    // can be looked at.
    later.delay = 500ms;
    revaveServer.on("GET", ReportsApi::kListPath, later);
    ReportCenterState state;
    framework::detach(state.load());
    ASSERT_TRUE(drive([&] { return !state.loading(); }));
    EXPECT_EQ(state.rows().size(), 2);  // the stored copy, while the request runs
    EXPECT_TRUE(state.firstPagePending());
    // Time is moved on only once the server has the request, so that the jump covers the reply's
    // delay.
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    advance(500ms);
    ASSERT_TRUE(drive([&] { return !state.firstPagePending(); }));
    // Three rows starting at id 10 can only be the later reply; the stored copy had two, starting
    // at 1.
    ASSERT_EQ(state.rows().size(), 3);
    EXPECT_EQ(asInt(state.rows().at(0).value("id", Json())), 10);
}

TEST_F(ReportsTest, AnAccessFailureShowsOnAFirstAndOnANextPage) {
    // Page 1 of 3, so there is a next page to ask for.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 3, 1, 20)));
    ReportCenterState state;
    framework::detach(state.load());
    ASSERT_TRUE(drive([&] { return !state.loading() && !state.firstPagePending(); }));
    // A next page refused: the rows go and the refusal stays as the error.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(Json{{"ok", false}, {"message", "No access"}}, 403));
    ASSERT_TRUE(state.loadMoreIfAny());
    EXPECT_FALSE(state.loadMoreIfAny());  // one next page at a time
    ASSERT_TRUE(drive([&] { return !state.loadingMore(); }));
    EXPECT_TRUE(state.rows().isEmpty());
    // A refusal takes the page data away with the rows, so nothing from before the loss of access
    // stays readable.
    EXPECT_FALSE(state.pageData());
    ASSERT_TRUE(state.error());
    // A first page refused the same way.
    framework::detach(state.load());
    ASSERT_TRUE(drive([&] { return !state.firstPagePending(); }));
    EXPECT_TRUE(state.error());
    // Any other failure of a next page leaves no error and keeps the rows.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 3, 1, 20)));
    framework::detach(state.load());
    ASSERT_TRUE(drive([&] { return !state.firstPagePending(); }));
    // The counterpart to the 403 above: a 500 says nothing about access, so the 20 rows already
    // loaded remain and the failure is not kept as an error.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(Json{{"message", "boom"}}, 500));
    ASSERT_TRUE(state.loadMoreIfAny());
    ASSERT_TRUE(drive([&] { return !state.loadingMore(); }));
    EXPECT_EQ(state.rows().size(), 20);
    EXPECT_FALSE(state.error());
}

TEST_F(ReportsTest, AFolderChangeDropsThePageOfTheOldFolder) {
    // The old folder's reply is held back so that it arrives after the new folder's. Its single
    // row has id 1, the new folder's two rows start at 50, and so the rows tell which reply was
    // applied.
    FakeResponse slow = FakeResponse::json(listPage(1, 1, 1, 1));
    slow.delay = 500ms;
    revaveServer.on("GET", ReportsApi::kListPath, slow);
    ReportCenterState state;
    framework::detach(state.load());
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 1, 50, 2)));
    state.setFolder(QStringLiteral("pending"));
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    ASSERT_TRUE(drive([&] { return !state.firstPagePending(); }));
    // Now the old folder's reply comes in too. Without this step the test would pass even if a
    // late reply replaced the rows.
    advance(500ms);
    pumpEvents();
    ASSERT_EQ(state.rows().size(), 2);
    EXPECT_EQ(asInt(state.rows().at(0).value("id", Json())), 50);
    // The folder is remembered for this user; an unknown stored value gives "sent".
    EXPECT_EQ(ReportCenterState(nullptr).folder(), QStringLiteral("pending"));
    rememberFilter(ReportCenterState::kFolderKey, QStringLiteral("bogus"));
    EXPECT_EQ(ReportCenterState(nullptr).folder(), QStringLiteral("sent"));
}

TEST_F(ReportsTest, ACentreWhosePageFitsItsWindowLoadsTheNextPage) {
    // Three rows leave nothing to scroll: the second page comes unasked, and nothing after the last.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(1, 2, 1, 3)));
    // The replies are served in the order they were scripted: the first request gets ids 1 to 3,
    // the second ids 4 to 6, which makes the six rows awaited below.
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(listPage(2, 2, 4, 3)));
    auto [nav, centre] = openCentre();
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    ASSERT_TRUE(drive([&] { return centre->state()->rows().size() == 6 && !centre->state()->loadingMore(); }));
    EXPECT_EQ(query(1).back(), (QPair<QString, QString>{"page", "2"}));
    // Leaves time for a third request to show itself. Page 2 of 2 also fits the window, so only
    // the page count stops the loading.
    advance(1000ms);
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 2u);
}

TEST_F(ReportsTest, TheCentreShowsFoldersFiltersAndRowsAndOpensAReport) {
    Json page = listPage(1, 1, 1, 2);
    // The counts come in three forms, as text, as a number and not at all, and the chips have to
    // cope with each.
    page["folders"] = Json::array({Json{{"key", "sent"}, {"label", "Sent"}, {"count", "2"}, {"icon", "fa-paper-plane"}},
                                   Json{{"key", "pending"}, {"label", "Waiting"}, {"count", 1}, {"icon", "fa-clock"}},
                                   Json{{"key", "done"}, {"label", "Done"}, {"icon", "fa-archive"}}});
    page["filters"] = Json{{"types", Json::array({Json{{"value", "bug"}, {"label", "Bug"}}})}, {"statuses", Json::array()}};
    // Only the first row may be confirmed, which gives it the green button pressed further down.
    // Its type is one of those with the amber tone checked on the badge.
    page["items"][0]["can_confirm"] = true;
    page["items"][0]["type"] = "criativo";
    page["items"][0]["type_label"] = "Creative";
    revaveServer.on("GET", ReportsApi::kListPath, FakeResponse::json(page));
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r")));
    auto [nav, centre] = openCentre();
    ASSERT_TRUE(drive([&] { return !centre->state()->loading() && !centre->state()->firstPagePending(); }));
    pumpEvents();
    auto *pending = centre->findChild<GyChip *>("reports-folder-pending");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->accent(), QColor(0xFFF97316));  // a waiting report
    EXPECT_NE(centre->findChild<GyChip *>("reports-folder-done")->accent(), QColor(0xFFF97316));
    EXPECT_EQ(centre->findChild<GyChip *>("reports-folder-sent")->findChild<QLabel *>("gy-chip-count")->text(), QStringLiteral("2"));
    EXPECT_TRUE(centre->findChild<GyChip *>("reports-folder-sent")->selected());
    EXPECT_FALSE(centre->findChild<QWidget *>("reports-clear"));
    {
        // The two filter menus stand a chip's gap apart: the type menu's border ends that far before the status menu.
        auto *type = centre->findChild<ReportFilterMenu *>("reports-type-menu");
        auto *status = centre->findChild<ReportFilterMenu *>("reports-status-menu");
        ASSERT_TRUE(type && status);
        // right() is the last column inside the widget, hence the +1. As the two widgets touch,
        // the visible gap must lie within the type menu's own width, and that is measured on its
        // picture next.
        EXPECT_EQ(type->geometry().right() + 1, status->x()) << "the row lays them side by side";
        const QImage shot = type->grab().toImage();
        int border = -1;
        // Walks in from the right edge at half height to the first pixel near the border colour. A
        // tolerance of 12 in each channel allows for smoothed edges, and fully transparent pixels
        // are passed over.
        for (int x = shot.width() - 1; x >= 0 && border < 0; --x) {
            const QColor c = shot.pixelColor(x, shot.height() / 2);
            if (c.alpha() > 0 && std::abs(c.red() - 0xE2) < 12 && std::abs(c.green() - 0xE8) < 12 && std::abs(c.blue() - 0xF0) < 12) border = x;
        }
        ASSERT_GE(border, 0);
        // Counts the columns right of the border: in a picture 100 wide with the border at 91
        // there are 8. One pixel less than the gap is accepted, for rounding.
        EXPECT_GE(shot.width() - 1 - border, GyChip::kGap - 1);
    }
    // Two rows loaded, out of the total of 20 that listPage gives for one page.
    EXPECT_EQ(centre->findChild<QLabel *>("reports-footer")->text(), QStringLiteral("2 / 20"));
    auto *badge = centre->findChild<QWidget *>("report-row-1")->findChild<QLabel *>("report-type-badge");
    // name() gives the colour as "#a16207" without its alpha, the form looked for in the style
    // sheet.
    EXPECT_TRUE(badge->styleSheet().contains(QColor(0xFFA16207).name()));

    // A type filter shows Clear, which empties it and reloads.
    centre->state()->setType(QStringLiteral("bug"));
    ASSERT_TRUE(drive([&] { return !centre->state()->firstPagePending(); }));
    pumpEvents();
    EXPECT_EQ(centre->findChild<ReportFilterMenu *>("reports-type-menu")->text(), QStringLiteral("Type: Bug"));
    // Looked up only now, because the button did not exist before a filter was set.
    auto *clear = centre->findChild<QPushButton *>("reports-clear");
    ASSERT_TRUE(clear);
    clear->click();
    ASSERT_TRUE(drive([&] { return !centre->state()->firstPagePending(); }));
    // A parameter that was not sent reads as an empty string, so this shows that the latest
    // request no longer filters by type.
    EXPECT_EQ(revaveServer.requests().back().queryValue("ftype"), QString());

    // The row's green button opens the report rather than confirming; closing it reloads the list.
    auto lists = [&] {
        std::size_t n = 0;
        for (const auto &r : revaveServer.requests()) n += r.path.endsWith(QLatin1String("reports_page.php"));
        return n;
    };
    centre->findChild<QWidget *>("report-row-1")->findChild<QPushButton *>("report-row-confirm")->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return nav->depth() == 2; }));
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("report/1"));
    for (const auto &r : revaveServer.requests()) EXPECT_NE(r.method, QStringLiteral("POST"));
    // Taken after the report has opened, so that exactly one further list request can be put down
    // to closing it.
    const std::size_t before = lists();
    nav->pop();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return lists() == before + 1; }));
    delete nav;
    pumpEvents();
}

TEST(ReportTablesTest, TypeTonesFolderIconsVideoNamesAndCommentCleaning) {
    EXPECT_EQ(reportTypeTone("bug").first, QColor(0xFFB91C1C));
    EXPECT_EQ(reportTypeTone("translation").second, QColor(0xFFFEF2F2));
    for (const char *t : {"idea", "criativo", "suggestion"}) EXPECT_EQ(reportTypeTone(t).first, QColor(0xFFA16207)) << t;
    // Type names are matched by case: "Bug" gets the neutral tone of unknown types, unlike "bug"
    // above.
    for (const char *t : {"Bug", "other", ""}) EXPECT_EQ(reportTypeTone(t).first, QColor(0xFF475569)) << t;
    EXPECT_EQ(reportFolderIcon("fa-paper-plane"), 0xe152u);
    EXPECT_EQ(reportFolderIcon("fa-inbox"), 0xe0f7u);
    EXPECT_EQ(reportFolderIcon("fa-circle-check"), 0xe226u);
    EXPECT_EQ(reportFolderIcon("fa-clock"), 0xe087u);
    EXPECT_EQ(reportFolderIcon("fa-box-archive"), 0xe041u);
    EXPECT_EQ(reportFolderIcon("fa-star"), 0xe0d7u);
    // Each row settles one rule: upper case in the ending is ignored, a video type wins over an
    // unrelated ending, "movie" inside a name means nothing, and an ending without its dot does
    // not count.
    const struct {
        const char *name, *mime;
        bool video;
    } names[] = {{"clip.MOV", "application/octet-stream", true}, {"a.webm", "", true}, {"x.bin", "video/mp4", true},
                 {"a.3gp", "", true}, {"movie.pdf", "", false}, {"mp4", "", false}};
    for (const auto &n : names) EXPECT_EQ(isReportVideoName(n.name, n.mime), n.video) << n.name;
    EXPECT_EQ(cleanReportComment("a<br />b &amp;lt;c&amp;gt;"), QStringLiteral("ab <c>"));
    // Break tags are removed and not turned into line breaks: the one line break left was already
    // in the text after "<br>". Only lower-case tags match, so "<BR>" stays, and the outer blanks
    // are trimmed last.
    EXPECT_EQ(cleanReportComment("  one<br>\ntwo &quot;q&quot;<BR> "), QStringLiteral("one\ntwo \"q\"<BR>"));
}

// ---- one report

TEST_F(ReportsTest, OnlyTheNewestLoadOfAReportApplies) {
    // Both orders of arrival are tried. In the first round the older reply comes at 300 ms and the
    // newer at 800 ms, in the second round the other way about; the newer must win each time.
    for (bool newerFirst : {false, true}) {
        // The log starts afresh each round, because the waits below count from zero: every load
        // makes two requests, one for the view and one for the files, so three loads make 2, 4 and
        // 6.
        revaveServer.clearRequests();
        revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("first")));
        ReportViewState state(4);
        framework::detach(state.load());
        ASSERT_TRUE(drive([&] { return !state.loading(); }));
        FakeResponse older = FakeResponse::json(viewPage("older"));
        older.delay = newerFirst ? 800ms : 300ms;
        revaveServer.on("GET", ReportsApi::kViewPath, older);
        framework::detach(state.load());
        // The older load must have its request at the server before the newer reply is scripted,
        // or it could be handed that reply instead.
        ASSERT_TRUE(revaveServer.waitForRequests(4));
        FakeResponse newer = FakeResponse::json(viewPage("newer"));
        newer.delay = newerFirst ? 300ms : 800ms;
        revaveServer.on("GET", ReportsApi::kViewPath, newer);
        framework::detach(state.load());
        ASSERT_TRUE(revaveServer.waitForRequests(6));
        advance(1000ms);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return asStr(state.r().value("subject", Json())) == u"newer"; })) << newerFirst;
        // One more turn for the events, so that an older reply arriving last gets its chance to
        // overwrite the page before the final check.
        pumpEvents();
        EXPECT_EQ(asStr(state.r().value("subject", Json())), QStringLiteral("newer")) << newerFirst;
    }
}

TEST_F(ReportsTest, ActionsRunOneAtATimeAndToastTheirOutcome) {
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r")));
    ReportViewState state(4);
    framework::detach(state.load());
    ASSERT_TRUE(drive([&] { return !state.loading(); }));
    // The toast's sources in turn: the built-in text when the reply brings none, the server's
    // message after a success, the text of a refusal sent with status 200, and the message of a
    // failed request.
    const struct {
        FakeResponse reply;
        QString toast;
        bool done;
    } cases[] = {
        {FakeResponse::json(Json{{"ok", true}}), "Resolution confirmed.", true},
        {FakeResponse::json(Json{{"ok", true}, {"message", "Thanks!"}}), "Thanks!", true},
        {FakeResponse::json(Json{{"ok", false}, {"error", "Not allowed"}}), "Not allowed", false},
        {FakeResponse::json(Json{{"message", "Server down"}}, 500), "Server down", false},
    };
    for (const auto &c : cases) {
        FakeResponse reply = c.reply;
        reply.delay = 200ms;
        const std::size_t requests = revaveServer.requests().size();
        revaveServer.on("POST", ReportsApi::kViewPath, reply);
        // Shared ownership, because a failed assertion may leave the test while the coroutine
        // still has to write its result.
        auto done = std::make_shared<std::optional<bool>>();
        // The state and the result go in as parameters, which the coroutine keeps in its frame.
        // Captures would live in the temporary lambda and be gone after the first wait.
        framework::detach([](ReportViewState *s, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await s->confirm();
        }(&state, done));
        // True at once, since the task runs up to its first wait before control comes back here.
        EXPECT_TRUE(state.busy());
        // A second action while one runs is refused at once.
        auto second = std::make_shared<std::optional<bool>>();
        framework::detach([](ReportViewState *s, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await s->reopen(QStringLiteral("x"));
        }(&state, second));
        // No events have been pumped since the call, so a value here proves that the refusal did
        // not wait for anything.
        ASSERT_TRUE(second->has_value());
        EXPECT_FALSE(**second);
        ASSERT_TRUE(revaveServer.waitForRequests(requests + 1));
        advance(200ms);
        // After a success the result arrives only when the reload is through, so waiting for both
        // also keeps the next case from being refused as busy.
        ASSERT_TRUE(drive([&] { return done->has_value() && !state.busy(); }));
        EXPECT_EQ(**done, c.done);
        EXPECT_EQ(toastText(), c.toast);
    }
}

TEST_F(ReportsTest, ACommentIsClearedOnlyWhenTheServerTookIt) {
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r", Json{{"comment", true}})));
    const QString shot = file("shot.png", "PNG");
    // Three ways to fail, namely an error status, a refusal inside a 200 reply and a broken
    // connection, and one success. Text and files share the same fate in each.
    const struct {
        FakeResponse reply;
        bool cleared;
    } cases[] = {
        {FakeResponse::json(Json{{"message", "boom"}}, 500), false},
        {FakeResponse::json(Json{{"ok", false}, {"error", "too_long"}}), false},
        {[] { FakeResponse r; r.dropConnection = true; return r; }(), false},
        {FakeResponse::json(Json{{"ok", true}}), true},
    };
    for (const auto &c : cases) {
        // A new screen for each case, so neither text nor picked files carry over from the one
        // before.
        ReportViewScreen screen(4);
        screen.resize(900, 700);
        screen.show();
        ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
        screen.state()->addPicked({shot, "shot.png"});
        auto *field = screen.findChild<QPlainTextEdit *>("report-comment");
        ASSERT_TRUE(field);
        field->setPlainText(QStringLiteral("  my words "));
        revaveServer.on("POST", ReportsApi::kViewPath, c.reply);
        framework::detach(screen.sendComment());
        ASSERT_TRUE(drive([&] { return !screen.state()->busy(); }));
        // busy() drops inside run(), before send() clears the picked files and the screen its
        // field, so the events get another turn before either is checked.
        pumpEvents();
        EXPECT_EQ(field->toPlainText().isEmpty(), c.cleared);
        EXPECT_EQ(screen.state()->picked().isEmpty(), c.cleared);
    }
    // Sent, but the reload fails: the comment is gone from the field all the same.
    ReportViewScreen screen(4);
    screen.show();
    ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
    auto *field = screen.findChild<QPlainTextEdit *>("report-comment");
    field->setPlainText(QStringLiteral("once"));
    // Scripted only after the first load, so the comment's POST still succeeds and just the reload
    // after it meets the failure.
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(Json{{"message", "down"}}, 500));
    framework::detach(screen.sendComment());
    ASSERT_TRUE(drive([&] { return !screen.state()->busy(); }));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    // The failed reload is kept as the page's error, but it does not turn the sent comment into a
    // failed one.
    EXPECT_TRUE(screen.state()->error());
    // A sent comment is followed by the view and files requests of the reload. With those two at
    // the end of the log, the POST is the third from last; otherwise it is the last itself.
    const auto &parts = revaveServer.requests().back().method == u"GET" ? revaveServer.requests().at(revaveServer.requests().size() - 3).parts
                                                                         : revaveServer.requests().back().parts;
    EXPECT_FALSE(parts.empty());
}

TEST_F(ReportsTest, WhatIsTypedWhileACommentTravelsStaysInTheField) {
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r", Json{{"comment", true}})));
    // What the field holds when the reply arrives decides. Unchanged text goes; text that goes on
    // after the sent words loses those words and the line break, leaving "second"; text that no
    // longer starts with "first" stays whole.
    const struct {
        const char *what, *after, *left;
    } cases[] = {
        {"nothing more typed", "first", ""},
        {"a second line typed", "first\nsecond", "second"},
        {"the sent text rewritten", "fist, second", "fist, second"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReportViewScreen screen(4);
        screen.show();
        ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
        auto *field = screen.findChild<QPlainTextEdit *>("report-comment");
        ASSERT_TRUE(field);
        field->setPlainText(QStringLiteral("first"));
        FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
        slow.delay = 300ms;
        revaveServer.on("POST", ReportsApi::kViewPath, slow);
        const std::size_t before = revaveServer.requests().size();
        framework::detach(screen.sendComment());
        // The comment is on its way with "first" before the field changes, so the new text cannot
        // be part of what was sent.
        ASSERT_TRUE(revaveServer.waitForRequests(before + 1));
        field->setPlainText(QString::fromUtf8(c.after));
        advance(300ms);
        ASSERT_TRUE(drive([&] { return !screen.state()->busy(); }));
        pumpEvents();
        EXPECT_EQ(field->toPlainText(), QString::fromUtf8(c.left));
    }
}

TEST_F(ReportsTest, APickedFileGoneBeforeSendingKeepsTheCommentAndFiles) {
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r", Json{{"comment", true}})));
    ReportViewScreen screen(4);
    screen.show();
    ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
    const QString kept = file("kept.txt", "k"), gone = file("gone.txt", "g");
    screen.state()->addPicked({kept, "kept.txt"});
    screen.state()->addPicked({gone, "gone.txt"});
    // Removed after it was picked, so the loss can only be noticed when the comment is put
    // together.
    QFile::remove(gone);
    auto *field = screen.findChild<QPlainTextEdit *>("report-comment");
    field->setPlainText(QStringLiteral("with files"));
    const std::size_t before = revaveServer.requests().size();
    framework::detach(screen.sendComment());
    ASSERT_TRUE(drive([&] { return !screen.state()->busy(); }));
    // One missing file stops the whole comment; the words and the file that still exists are not
    // sent without it.
    EXPECT_EQ(revaveServer.requests().size(), before);  // nothing went out
    EXPECT_TRUE(toastText().contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("with files"));
    // The missing file stays in the list too. The toast names it, and the user can take it out and
    // send again.
    EXPECT_EQ(screen.state()->picked().size(), 2);
}

TEST_F(ReportsTest, TheDialogsCollectWhatEachMoveNeeds) {
    // The dialogs are looked for under the window, so the report is shown as a page inside it here
    // and not as a window of its own as in the comment tests.
    auto *nav = new framework::Navigator(window.get());
    nav->makeRoot();
    nav->resize(window->size());
    nav->show();
    Json page = viewPage("r", Json{{"manage", true}, {"reopen", true}});
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(page));
    revaveServer.on("POST", ReportsApi::kViewPath, FakeResponse::json(Json{{"ok", true}}));
    auto *screen = new ReportViewScreen(4);
    framework::detach(nav->push(screen, QStringLiteral("report/4")));
    ASSERT_TRUE(drive([&] { return !screen->state()->loading(); }));
    // Hidden widgets are found by name as well, so visibility is what tells an open dialog from
    // one already closed.
    auto shown = [&](const char *name) -> QWidget * {
        for (QWidget *w : window->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    };
    // Gathers only the bodies posted, in order, leaving out the page and file requests that
    // surround every action. Each caller may read them as JSON, since none of the moves here sends
    // a form.
    auto posts = [&] {
        std::vector<Json> out;
        for (const auto &r : revaveServer.requests())
            if (r.method == u"POST") out.push_back(*r.json);
        return out;
    };

    // Minutes: filled with "0" for a report without any; Cancel sends nothing, an emptied field sends "".
    for (bool save : {false, true}) {
        framework::detach(screen->changeStatus(gyList(page["actions"]).at(1)));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return shown("report-minutes"); }));
        auto *minutes = shown("report-minutes")->findChild<QLineEdit *>("report-minutes-field");
        // The report has no minutes in viewPage, which is the case that brings up "0".
        EXPECT_EQ(minutes->text(), QStringLiteral("0"));
        minutes->clear();
        shown("report-minutes")->findChild<QPushButton *>(save ? "report-minutes-save" : "report-minutes-cancel")->click();
        ASSERT_TRUE(drive([&] { return !shown("report-minutes") && !screen->state()->busy(); }));
    }
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts().at(0).dump(), R"({"id":4,"action":"status","status":"done","resolution_minutes":""})");

    // A move without minutes asks first, titled "Update status", with the target's label.
    framework::detach(screen->changeStatus(gyList(page["actions"]).at(2)));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shown("confirm-dialog"); }));
    EXPECT_EQ(shown("confirm-dialog")->findChild<QLabel *>("confirm-dialog-title")->text(), QStringLiteral("Update status"));
    EXPECT_EQ(shown("confirm-dialog")->findChild<QLabel *>("confirm-dialog-message")->text(), QStringLiteral("Hold"));
    EXPECT_EQ(shown("confirm-dialog")->findChild<QPushButton *>("confirm-dialog-confirm")->text(), QStringLiteral("Hold"));
    shown("confirm-dialog")->findChild<QPushButton *>("confirm-dialog-confirm")->click();
    ASSERT_TRUE(drive([&] { return posts().size() == 2 && !screen->state()->busy(); }));
    EXPECT_EQ(posts().at(1).dump(), R"({"id":4,"action":"status","status":"hold"})");

    // Reopen: the note and a disabled button until the reason has a letter.
    framework::detach(screen->reopenReport());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shown("report-reopen"); }));
    QWidget *dialog = shown("report-reopen");
    auto *reason = dialog->findChild<QPlainTextEdit *>("report-reopen-field");
    auto *confirm = dialog->findChild<QPushButton *>("report-reopen-confirm");
    auto *required = dialog->findChild<QLabel *>("report-reopen-required");
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_TRUE(required->isVisible());
    // Blanks do not count as a reason, so the button must stay disabled although the field is no
    // longer empty.
    reason->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled());
    reason->setPlainText(QStringLiteral("  still slow  "));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_FALSE(required->isVisible());
    confirm->click();
    ASSERT_TRUE(drive([&] { return posts().size() == 3 && !screen->state()->busy(); }));
    // The blanks around the reason are trimmed before it is sent.
    EXPECT_EQ(posts().at(2).dump(), R"({"id":4,"action":"reopen","reopen_reason":"still slow"})");
    // The page brings no labels and the reply no message, so the toast falls back to the built-in
    // text.
    EXPECT_EQ(toastText(), QStringLiteral("Reopened"));
    nav->popToFirst();
    delete nav;
    pumpEvents();
}

TEST_F(ReportsTest, ClosingTheScreenWhileSendingTouchesNothing) {
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(viewPage("r", Json{{"comment", true}})));
    auto *screen = new ReportViewScreen(4);
    screen->show();
    ASSERT_TRUE(drive([&] { return !screen->state()->loading(); }));
    screen->findChild<QPlainTextEdit *>("report-comment")->setPlainText(QStringLiteral("bye"));
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    slow.delay = 300ms;
    revaveServer.on("POST", ReportsApi::kViewPath, slow);
    const std::size_t before = revaveServer.requests().size();
    framework::detach(screen->sendComment());
    ASSERT_TRUE(revaveServer.waitForRequests(before + 1));
    // Deleted while the POST is still waiting for its reply. The coroutines resume later without
    // their screen and state, which is what the guards after each wait are for.
    delete screen;
    advance(300ms);
    pumpEvents();
    // Nothing is left to inspect. Getting here with the events still running is the result, as
    // touching the deleted screen would have ended the test earlier.
    EXPECT_TRUE(testing_support::pumpUntil([] { return true; }));
}

TEST_F(ReportsTest, TheViewShowsTheCardsItsFlagsAllow) {
    // Two pages from the same base: the manager's flags bring the status card, the composer and
    // the locked note, and the reporter's bring the confirmation card with its two buttons.
    Json manager = viewPage("Pump broken", Json{{"manage", true}, {"comment", true}, {"status_locked", true}});
    Json reporter = viewPage("Pump broken", Json{{"confirm", true}, {"reopen", true}});
    reporter["report"]["is_awaiting"] = true;
    reporter["report"]["awaiting_notice"] = "Waiting for you";
    reporter["report"]["is_completed"] = true;
    // The type is a general one, so the file can be recognised as a video only by its name.
    revaveServer.on("GET", ReportsApi::kFilesPath,
                    FakeResponse::json(Json{{"items", Json::array({Json{{"index", 0}, {"name", "clip.MOV"}, {"mime", "application/octet-stream"}}})}}));
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(manager));
    {
        ReportViewScreen screen(4);
        // Wider than kWideFrom, so the cards take the fixed width of 960 that is checked below.
        screen.resize(1400, 800);
        screen.show();
        ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
        pumpEvents();
        EXPECT_TRUE(screen.findChild<QWidget *>("report-card-status"));
        EXPECT_FALSE(screen.findChild<QWidget *>("report-card-confirm"));
        EXPECT_TRUE(screen.findChild<QWidget *>("report-card-files"));
        EXPECT_TRUE(screen.findChild<QWidget *>("report-composer")->isVisible());
        EXPECT_TRUE(screen.findChild<QWidget *>("report-status-locked"));
        EXPECT_FALSE(screen.findChild<QPushButton *>("report-status-doing")->isEnabled());  // current
        // The lock shows its note but does not disable the other moves; of the two buttons
        // checked, only the current status is off.
        EXPECT_TRUE(screen.findChild<QPushButton *>("report-status-hold")->isEnabled());
        EXPECT_TRUE(screen.findChild<QWidget *>("report-open-age"));
        // The number comes from the reopen_count of 2 in viewPage.
        EXPECT_EQ(screen.findChild<QWidget *>("report-reopened-pill")->findChild<QLabel *>("gy-pill-label")->text(), QStringLiteral("Reopened ×2"));
        EXPECT_EQ(screen.findChild<QLabel *>("report-comment-text")->text(), QStringLiteral("ab <c>"));
        EXPECT_EQ(screen.findChild<QWidget *>("report-card-header")->width(), ReportViewScreen::kCardsWidth);
        EXPECT_TRUE(screen.findChild<QWidget *>("report-event-0")->findChild<QWidget *>("report-latest"));
    }
    revaveServer.on("GET", ReportsApi::kViewPath, FakeResponse::json(reporter));
    ReportViewScreen screen(4);
    // Below kWideFrom, where the cards follow the viewport instead, less 24 pixels for the two
    // side margins.
    screen.resize(900, 800);
    screen.show();
    ASSERT_TRUE(drive([&] { return !screen.state()->loading(); }));
    pumpEvents();
    EXPECT_FALSE(screen.findChild<QWidget *>("report-card-status"));
    EXPECT_TRUE(screen.findChild<QWidget *>("report-card-confirm"));
    EXPECT_TRUE(screen.findChild<QWidget *>("report-awaiting-notice"));
    EXPECT_TRUE(screen.findChild<QPushButton *>("report-confirm-btn"));
    EXPECT_TRUE(screen.findChild<QPushButton *>("report-reopen-btn"));
    // The page still carries "3 d", but a completed report does not show how long it has been
    // open.
    EXPECT_FALSE(screen.findChild<QWidget *>("report-open-age"));
    EXPECT_EQ(screen.findChild<QWidget *>("report-card-header")->width(), screen.findChild<QScrollArea *>("report-scroll")->viewport()->width() - 24);
    // The composer is still found as a child, because it is kept through rebuilds; without the
    // comment flag it is merely hidden.
    EXPECT_FALSE(screen.findChild<QWidget *>("report-composer")->isVisible());
}

// ---- video

TEST_F(ReportsTest, AReportVideoGoesThroughTheRelayWithTheSignInOnly) {
    // Takes the place of real playback and must exist before the first screen asks for a player.
    testing_support::FakeVideo video;
    const QString fileUrl = ReportsApi::fileUrl(4, 0);
    {
        ReportVideoScreen screen(fileUrl, "clip.mp4", true);
        ASSERT_TRUE(drive([&] { return screen.phase() == ReportVideoScreen::Phase::Ready; }));
        const QUrl played(screen.playedAddress());
        // The scripted server may be local as well, so the host alone proves little. The differing
        // port below shows that the player was not given the file's own address.
        EXPECT_EQ(played.host(), QStringLiteral("127.0.0.1"));
        EXPECT_GE(played.path().size(), 60);  // the unguessable path
        EXPECT_NE(played.port(), revaveServer.port());
    }
    {
        ReportVideoScreen screen(QStringLiteral("https://cdn.example.com/a.mp4"), "a.mp4", false);
        ASSERT_TRUE(drive([&] { return screen.phase() == ReportVideoScreen::Phase::Ready; }));
        // Without the sign-in no relay is put in between, and the player gets the address
        // unchanged.
        EXPECT_EQ(screen.playedAddress(), QStringLiteral("https://cdn.example.com/a.mp4"));
        screen.togglePlay();
        // Players are numbered from 0 in the order they are made, so 1 is this screen's; 0
        // belonged to the screen above.
        ASSERT_TRUE(drive([&] { return !video.player(1)->playing(); }));
    }
    // Applies to the player made next, so it must be set before the screen is built.
    video.next.failOpen = true;
    ReportVideoScreen failed(fileUrl, "clip.mp4", true);
    ASSERT_TRUE(drive([&] { return failed.phase() == ReportVideoScreen::Phase::Failed; }));
    EXPECT_TRUE(failed.findChild<QWidget *>("report-video-outside"));
}

TEST_F(ReportsTest, TheRelayForwardsRangesWithTheHeadersAndServesOnlyItsPath) {
    // The server answers with a fixed partial reply. What matters is that status, body and
    // Content-Range come through the relay unchanged.
    revaveServer.on("GET", "/api/mobile/file.php",
                    FakeResponse::text("0123456789", 206, "video/mp4").withHeader("Content-Range", "bytes 2-9/10"));
    platform::AuthMediaSource relay(QUrl(ReportsApi::fileUrl(4, 0)), Api::I().headers(true));
    ASSERT_TRUE(relay.start());
    QNetworkAccessManager net;
    QNetworkRequest req{QUrl(relay.address())};
    // The only header this client sets for itself. The sign-in is left out on purpose, so when it
    // turns up at the server it must have been added by the relay.
    req.setRawHeader("Range", "bytes=2-");
    QNetworkReply *reply = net.get(req);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(reply->readAll(), "0123456789");
    EXPECT_EQ(reply->rawHeader("Content-Range"), "bytes 2-9/10");
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    // Both headers arrive in one request: Authorization from those handed to the relay, Range from
    // the client.
    EXPECT_EQ(revaveServer.requests().at(0).header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(revaveServer.requests().at(0).header("Range"), "bytes=2-");
    delete reply;
    // Same host and port, only the path differs, so the 404 depends on the path alone.
    QUrl other(relay.address());
    other.setPath(QStringLiteral("/guess"));
    QNetworkReply *guessed = net.get(QNetworkRequest(other));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return guessed->isFinished(); }));
    EXPECT_EQ(guessed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    // The count has not moved: the relay turned the wrong path away itself, without passing it on
    // to the server along with the sign-in.
    EXPECT_EQ(revaveServer.requests().size(), 1u);
    delete guessed;
}

} // namespace
} // namespace zelto::test
