// The wiki's screens offscreen against a fake wiki server on the FakeClock:
// the index with its tabs, filters and grouping, the debounced search and its
// late answers, the offline and error views, a topic's blocks and the image
// view reading the file cache while the server is down.

#include "orvane_wiki/ui.h"

#include "framework/clamped_label.h"
#include "framework/navigator.h"
#include "platform/preferences.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::pumpUntil;
using testing_support::RecordedRequest;

namespace orvane_wiki {
namespace {

// Drives the wiki's screens inside a navigator against a local fake server, with debounces and
// answer delays running on a fake clock. A test first sets the server's answers, then opens a
// screen over the navigator's current page and reads it through its accessors and through child
// widgets found by object name. Time passes through advance(), but requests and answers still
// cross a socket, so the tests follow it with pumpUntil or waitForRequests. The guide below is the
// shared index answer, and the orders and counts expected in many tests are worked out from its
// cards.
const char *const kGuide = R"({
  "lang_fallback": true,
  "topics": [
    {"slug": "sign-in", "title": "Signing in", "tab": "screens", "topic": "login", "summary": "First steps"},
    {"slug": "chat-basics", "title": "Chat basics", "tab": "screens", "topic": "chats", "roles": ["operator"]},
    {"slug": "misc", "title": "Odd corners", "tab": "screens", "topic": ""},
    {"slug": "chat-admin", "title": "Chat settings", "tab": "screens", "topic": "chats", "roles": ["admin"],
     "platforms": ["web"]},
    {"slug": "faq-1", "title": "Why is the chat slow?", "tab": "faq", "topic": "chats", "summary": "network"},
    {"slug": "more-misc", "title": "More corners", "tab": "screens", "topic": ""}
  ],
  "news": [{"version": "2.0", "date": "2026-01-10", "items": [{"type": "new", "text": "Calls"},
                                                             {"type": "improved", "text": "Faster"}]}],
  "facets": {"screens": [{"id": "login"}, {"id": "chats", "label": "Conversas"}],
             "roles": ["operator", "admin", "supervisor"], "platforms": ["desktop", "web"]}
})";

// The fixture gives each test its own folder, server and navigator, so nothing stored by one test
// can turn up as an offline copy in another.
class WikiScreensTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Preferences go to a file in the temporary folder, so a run neither reads nor changes the
        // user's own settings.
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ASSERT_TRUE(server.start());
        nav.resize(900, 700);
        // This page stays at the bottom of the stack: it is the page the screens are opened from,
        // and a depth of 1 later means that every wiki page has closed.
        nav.push(new QWidget, QStringLiteral("home"));
        nav.show();
    }
    void TearDown() override {
        // The screens are closed and their pending events run while the server, the preferences
        // file and the fake clock are still in place. Only after that is the preferences path
        // reset and the base class torn down.
        nav.popToFirst();
        testing_support::pumpEvents();
        platform::Preferences::useFile(QString());
        FakeClockTest::TearDown();
    }
    Config config() const {
        Config c;
        c.product = QStringLiteral("zelto");
        c.endpoint = server.baseUrl().resolved(QUrl(QStringLiteral("api/wiki/v1.php")));
        // The language is fixed because the tests compare English texts such as "Role: Admin",
        // whatever the machine's locale is.
        c.language = [] { return std::optional<QString>(QStringLiteral("en")); };
        c.imageFolder = dir.filePath(QStringLiteral("img"));
        c.loopbackImages = true;
        // With no prefetching, the requests a test waits for by number are the index, search and
        // topic requests it caused itself.
        c.prefetchLimit = 0;
        return c;
    }
    // Answers the index with `index`, topics with `topic`, searches with `search`.
    void serve(Json index, FakeResponse search = FakeResponse::json({{"results", Json::array()}})) {
        // The answers are captured by value because the handler outlives this call. Calling
        // serve() again replaces them, which is how a test changes the server under an open
        // screen. An action other than index and search gets a 404.
        server.setFallback([index, search](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action == u"index") return FakeResponse::json(index);
            if (action == u"search") return search;
            return FakeResponse::text("", 404);
        });
    }
    OrvaneWikiScreen *openScreen(OrvaneWiki wiki) {
        // open() finishes only once its page has closed, so the running call is kept in the
        // fixture instead of being awaited here. A second call replaces the first.
        opened.emplace(testing_support::start(OrvaneWikiNav::open(wiki, nav.currentPage())));
        auto *screen = qobject_cast<OrvaneWikiScreen *>(nav.currentPage());
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void. A
        // test still gets the null pointer back.
        EXPECT_TRUE(screen);
        return screen;
    }
    OrvaneWikiScreen *openLoaded() {
        serve(Json::parse(kGuide));
        OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
        // Waiting for either outcome lets a failed load end the wait at once, and the test then
        // fails on its own check for the index.
        EXPECT_TRUE(pumpUntil([&] { return screen->index().has_value() || screen->failed(); }));
        return screen;
    }
    static bool busy(QWidget *screen) {
        // All matches are checked because several pages of one screen can hold a widget of the
        // same name, and isVisible() is false when a parent is hidden. findChild() alone might
        // return the hidden one.
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("orvane_wiki_busy")))
            if (w->isVisible()) return true;
        return false;
    }
    static bool visibleChild(QWidget *screen, const QString &name) {
        for (QWidget *w : screen->findChildren<QWidget *>(name))
            if (w->isVisible()) return true;
        return false;
    }
    // The screen over the guide, its search answered `delay` late, with "chat" typed and its search sent.
    OrvaneWikiScreen *typedWithSlowSearch(const Json &results, std::chrono::milliseconds delay, QLineEdit *&field) {
        FakeResponse slow = FakeResponse::json(results);
        slow.delay = delay;
        serve(Json::parse(kGuide), slow);
        OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
        EXPECT_TRUE(pumpUntil([&] { return screen->index().has_value(); }));
        field = screen->findChild<QLineEdit *>("orvane_wiki_search");
        field->setText("chat");
        // Exactly the debounce, so the search goes out now. The two requests awaited next are the
        // index and this search, whose answer is still held back by `delay` when the caller takes
        // over.
        advance(350ms);
        EXPECT_TRUE(server.waitForRequests(2));
        return screen;
    }
    std::size_t searches() const {
        std::size_t n = 0;
        for (const RecordedRequest &r : server.requests()) n += r.queryValue(QStringLiteral("action")) == u"search";
        return n;
    }

    // Members are destroyed in reverse order: the running call first, then the navigator with its
    // pages, then the server, and last the folder that holds their files.
    QTemporaryDir dir;
    FakeServer server;
    framework::Navigator nav;
    std::optional<testing_support::Running<QVariant>> opened;
};

TEST_F(WikiScreensTest, LoadMovesToTheFirstTabWithTopicsAndShowsTheNotices) {
    OrvaneWikiScreen *screen = openLoaded();
    ASSERT_TRUE(screen->index());
    // The tab bar begins with start, but no card of the guide is filed there, so the load moves on
    // to screens.
    EXPECT_EQ(screen->currentTab(), "screens") << "start has no topics";
    for (const QString &tab : wikiTabs()) EXPECT_TRUE(screen->findChild<QWidget *>("orvane_wiki_tab_" + tab)) << tab.toStdString();
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_lang_fallback"));
    if (auto *notice = screen->findChild<QWidget *>("orvane_wiki_lang_fallback")) {
        const auto labels = notice->findChildren<QLabel *>();  // the icon, then the text
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(QFontInfo(labels.last()->font()).pixelSize(), 13) << "the notices' small type, not 13 points";
    }
    EXPECT_FALSE(visibleChild(screen, "orvane_wiki_offline"));
    EXPECT_FALSE(screen->findChild<QWidget *>("orvane_wiki_filter_platform") == nullptr) << "two platforms";

    // Grouped by screen, in the order of the first cards; the empty id is named by its first card.
    QStringList headings;
    for (QLabel *l : screen->findChildren<QLabel *>("orvane_wiki_group"))
        if (l->isVisible()) headings << l->text();
    // The login facet has no label and takes its heading from its first card, while chats has the
    // label "Conversas".
    EXPECT_EQ(headings, (QStringList{"Signing in", "Conversas", "Odd corners"}));
    // Grouping pulls chat-admin up beside chat-basics, ahead of misc, although misc comes first in
    // the guide. The faq card belongs to another tab and is absent.
    EXPECT_EQ(screen->shownSlugs(), (QStringList{"sign-in", "chat-basics", "chat-admin", "misc", "more-misc"}));

    QTest::mouseClick(screen->findChild<QWidget *>("orvane_wiki_tab_news"), Qt::LeftButton);
    testing_support::pumpEvents();
    EXPECT_EQ(screen->currentTab(), "news") << "a tab is picked on the tab bar";
    QStringList pills;
    for (QLabel *l : screen->findChildren<QLabel *>("orvane_wiki_news_pill"))
        if (l->isVisible()) pills << l->text() + " " + l->property("colour").toString();
    // The improved pill uses the palette's highlight colour, so the expected value is read from
    // the screen instead of being written out. The green of the new pill is fixed.
    const QString primary = screen->palette().color(QPalette::Highlight).name();
    EXPECT_EQ(pills, (QStringList{"New #1e7e34", "Improved " + primary}));

    // A guide with nothing in it stays on the first tab.
    serve(Json::object());
    screen->refresh();
    // The old index stays readable until the new answer arrives, so having an index is not enough:
    // the wait also needs it to be empty.
    ASSERT_TRUE(pumpUntil([&] { return screen->index() && screen->index()->isEmpty(); }));
    EXPECT_EQ(screen->currentTab(), "news") << "no tab has entries: the tab stays";
}

// A tile's long summary stops after two lines, the second cut with an
// ellipsis; the whole text stays its tooltip.
TEST_F(WikiScreensTest, ATilesLongSummaryStopsAfterTwoLinesWithAnEllipsis) {
    const std::string summary = "How to sign in with the company account, reset a forgotten password, keep the session on this "
                                "computer, and what to do when the server asks for a second factor on a new device, "
                                "or when the device is lost, the account locked after too many tries, the password "
                                "expired, or the company moved its chat server to another address over the weekend";
    serve(Json{{"topics", Json::array({Json{{"slug", "sign-in"}, {"title", "Signing in"}, {"tab", "screens"},
                                            {"topic", "login"}, {"summary", summary}}})}});
    OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
    ASSERT_TRUE(pumpUntil([&] { return screen->index().has_value(); }));
    // Lets the layout settle first, as the line breaks depend on the width the label finally gets.
    testing_support::pumpEvents();
    auto *label = screen->findChild<framework::ClampedLabel *>("orvane_wiki_tile_summary");
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->isVisible());
    const QStringList lines = label->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // The layout must give the label the full height its two lines need, or the second would be
    // cut off at the bottom.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(label->toolTip().toStdString(), summary);
}

TEST_F(WikiScreensTest, FiltersNarrowTheTiles) {
    OrvaneWikiScreen *screen = openLoaded();
    auto *role = screen->findChild<QToolButton *>("orvane_wiki_filter_role");
    ASSERT_TRUE(role);
    QStringList options;
    for (QAction *a : role->menu()->actions()) options << a->text();
    // The options follow the guide's facet list after "All". No text exists for the supervisor
    // role, so its key shows instead of the entry being left out.
    EXPECT_EQ(options, (QStringList{"All", "Operator", "Admin", "role_supervisor"}));
    role->menu()->actions().at(2)->trigger();  // admin
    testing_support::pumpEvents();
    EXPECT_EQ(screen->roleFilter(), "admin");
    // Cards without roles pass the filter and chat-basics drops out. With it gone, the first chats
    // card is now chat-admin, which comes after misc in the guide, so the chats group moves behind
    // the unnamed one.
    EXPECT_EQ(screen->shownSlugs(), (QStringList{"sign-in", "misc", "more-misc", "chat-admin"}));
    // Looked up again instead of using the earlier pointer, because choosing a filter may have
    // replaced the chip.
    role = screen->findChild<QToolButton *>("orvane_wiki_filter_role");
    EXPECT_EQ(role->text(), "Role: Admin");
    EXPECT_TRUE(role->isChecked());

    // The filters add up: admin is still set, and chat-admin now fails because it is listed for
    // web only.
    screen->setFilter("platform", "desktop");
    EXPECT_EQ(screen->shownSlugs(), (QStringList{"sign-in", "misc", "more-misc"}));
    // Both chats cards are out at this point, chat-basics by its role and chat-admin by its
    // platform, which brings up the empty view.
    screen->setFilter("screen", "chats");
    EXPECT_TRUE(screen->shownSlugs().isEmpty());
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_empty"));
    auto *clear = screen->findChild<QToolButton *>("orvane_wiki_filter_clear");
    ASSERT_TRUE(clear);
    clear->click();
    testing_support::pumpEvents();
    // One click resets all three filters, which brings back the five cards of the screens tab.
    EXPECT_EQ(screen->shownSlugs().size(), 5);
    EXPECT_FALSE(screen->findChild<QToolButton *>("orvane_wiki_filter_clear"));
    screen->setFilter("screen", "chats");
    EXPECT_EQ(screen->shownSlugs(), (QStringList{"chat-basics", "chat-admin"})) << "not grouped under a screen filter";
    EXPECT_EQ(searches(), 0u) << "no search outside search mode";
}

// A filter chip draws its label whole and, while nothing is chosen, a
// drop-down arrow after it and apart from it; a chosen value has no arrow.
TEST_F(WikiScreensTest, AFilterChipShowsItsLabelWholeWithTheArrowAfterIt) {
    OrvaneWikiScreen *screen = openLoaded();
    // Two filters are chosen and the screen filter is left open, so one pass covers chips with and
    // without the arrow.
    screen->setFilter("platform", "desktop");
    screen->setFilter("role", "operator");
    testing_support::pumpEvents();
    struct Case {
        const char *name;
        bool arrow;
    };
    for (const Case &c : {Case{"orvane_wiki_filter_screen", true}, Case{"orvane_wiki_filter_role", false},
                          Case{"orvane_wiki_filter_platform", false}}) {
        SCOPED_TRACE(c.name);
        auto *chip = screen->findChild<QToolButton *>(c.name);
        ASSERT_TRUE(chip);
        ASSERT_TRUE(chip->isVisible());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        const QImage image = chip->grab().toImage();
        // The grabbed image is in device pixels while the chip's measures are in logical ones, so
        // each distance below is multiplied by this ratio.
        const qreal dpr = image.devicePixelRatio();
        // Ink columns along the middle band, inside the chip's outline.
        const QColor ground = image.pixelColor(int(6 * dpr), image.height() / 2);
        QList<int> inked;
        // Four pixels are skipped on each side and only the middle half of the height is read, so
        // the outline does not count as ink.
        for (int x = int(4 * dpr); x < image.width() - int(4 * dpr); ++x)
            for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
                const QColor px = image.pixelColor(x, y);
                if (std::abs(px.lightness() - ground.lightness()) > 60) {
                    inked << x;
                    break;
                }
            }
        ASSERT_FALSE(inked.isEmpty());
        const QFontMetrics fm(chip->font());
        // The left padding of 12 plus the width of the text gives the column where the label must
        // end.
        const int textEnd = int((12 + fm.horizontalAdvance(chip->text())) * dpr);
        int gaps = 0;
        // A break counts only if it is wider than 3 pixels and begins near or after the end of the
        // text, so spaces between words are ignored. With a text 60 wide at ratio 1, textEnd is 72
        // and only breaks after column 70 or later count.
        for (int i = 1; i < inked.size(); ++i)
            if (inked[i] - inked[i - 1] > int(3 * dpr) && inked[i - 1] >= textEnd - int(2 * dpr)) ++gaps;
        if (c.arrow) {
            EXPECT_EQ(gaps, 1) << "the arrow stands apart after the text";
            EXPECT_GT(inked.back(), textEnd + int(4 * dpr));
        } else {
            EXPECT_EQ(gaps, 0);
            EXPECT_LE(inked.back(), textEnd + int(2 * dpr)) << "no arrow after a chosen value";
        }
    }
}

TEST_F(WikiScreensTest, TypingSearchesAfterTheDebounceAndEmptyingEndsSearchMode) {
    FakeResponse results = FakeResponse::json({{"results", {{{"slug", "faq-1"}, {"title", "Why"}, {"tab", "faq"}}}}});
    serve(Json::parse(kGuide), results);
    OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
    ASSERT_TRUE(pumpUntil([&] { return screen->index().has_value(); }));
    auto *field = screen->findChild<QLineEdit *>("orvane_wiki_search");
    field->setText("chat");
    // Stops one millisecond short of the 350 ms debounce, and the next step completes it, so both
    // a shorter and a longer delay would fail.
    advance(349ms);
    EXPECT_EQ(searches(), 0u);
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return screen->results().has_value(); }));
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(server.requests().back().queryValue("q"), "chat");
    // The server's list is shown as it came: a local search for "chat" would have found three
    // cards.
    EXPECT_EQ(screen->shownSlugs(), QStringList{"faq-1"});
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_results"));
    EXPECT_FALSE(visibleChild(screen, "orvane_wiki_tab_faq")) << "no tab bar in search mode";

    // Typing and emptying within the debounce: search mode ends at once, nothing is asked.
    field->setText("chat room");
    // Blanks alone count as an empty field.
    field->setText("  ");
    EXPECT_FALSE(screen->results());
    // Longer than the debounce, so a timer left running by "chat room" would fire here and raise
    // the count.
    advance(400ms);
    EXPECT_EQ(searches(), 1u);
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_tab_faq"));
}

TEST_F(WikiScreensTest, EmptyingTheFieldDuringASlowSearchLeavesNoSpinner) {
    QLineEdit *field = nullptr;
    OrvaneWikiScreen *screen = typedWithSlowSearch({{"results", {{{"slug", "faq-1"}}}}}, 1000ms, field);
    EXPECT_TRUE(screen->searching());
    EXPECT_TRUE(busy(screen));

    field->clear();
    EXPECT_FALSE(screen->searching());
    EXPECT_FALSE(busy(screen));
    advance(1000ms);  // the late answer arrives and is dropped
    testing_support::pumpEvents();
    // The condition is never true, so this runs the event loop for 200 ms of real time. The answer
    // gets its chance to cross the socket, and the checks below then show that it changed nothing.
    pumpUntil([] { return false; }, 200ms);
    EXPECT_FALSE(screen->searching());
    EXPECT_FALSE(screen->results());
    EXPECT_FALSE(busy(screen));
    EXPECT_EQ(screen->shownSlugs().size(), 5) << "the tab page shows";
}

TEST_F(WikiScreensTest, AnAnswerForAnOldQueryIsDropped) {
    QLineEdit *field = nullptr;
    OrvaneWikiScreen *screen = typedWithSlowSearch({{"results", {{{"slug", "old"}}}}}, 1000ms, field);
    field->setText("chat room");  // the next search waits for its debounce
    // The debounce for "chat room" fires at 350 ms and the answer for "chat" is due at 1000 ms, so
    // the old answer arrives while the newer search is still open.
    advance(1000ms);              // its debounce fires, then the answer for "chat" arrives
    ASSERT_TRUE(server.waitForRequests(3));
    pumpUntil([] { return false; }, 200ms);
    // Both searches get the same body, so the slugs could not tell them apart. The proof is that
    // no results are set while a search still runs.
    EXPECT_FALSE(screen->results()) << "the answer for chat is dropped";
    EXPECT_TRUE(screen->searching()) << "the search for chat room runs";
    advance(1000ms);
    ASSERT_TRUE(pumpUntil([&] { return screen->results().has_value(); }));
    EXPECT_EQ(server.requests().back().queryValue("q"), "chat room");
}

TEST_F(WikiScreensTest, ASearchTheServerCannotAnswerIsLocalAndOffline) {
    serve(Json::parse(kGuide), FakeResponse::text("", 500));
    OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
    ASSERT_TRUE(pumpUntil([&] { return screen->index().has_value(); }));
    EXPECT_FALSE(visibleChild(screen, "orvane_wiki_offline"));
    auto *field = screen->findChild<QLineEdit *>("orvane_wiki_search");
    field->setText("chat");
    // Return searches at once: the clock is not advanced in this test, so the debounce never
    // fires.
    emit field->returnPressed();
    ASSERT_TRUE(pumpUntil([&] { return screen->results().has_value(); }));
    // The local search covers every tab, so the faq card appears too. All three have "chat" in the
    // title and tie, which leaves them in the guide's order.
    EXPECT_EQ(screen->shownSlugs(), (QStringList{"chat-basics", "chat-admin", "faq-1"}));
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_offline"));
    field->setText("nothing like it");
    emit field->returnPressed();
    // The results of the first search are still set, so the wait asks for an empty list and not
    // just for results.
    ASSERT_TRUE(pumpUntil([&] { return screen->results() && screen->results()->isEmpty(); }));
    auto empties = screen->findChildren<QLabel *>("orvane_wiki_empty");
    ASSERT_FALSE(empties.isEmpty());
    // The tab page names its own empty label the same way, so the last one found is read here.
    EXPECT_EQ(empties.back()->text(), "Nothing found for \"nothing like it\".");
}

TEST_F(WikiScreensTest, NothingStoredAndNoServerShowsTheErrorViewWithRetry) {
    server.setFallback([](const RecordedRequest &) { return FakeResponse::text("", 500); });
    OrvaneWikiScreen *screen = openScreen(OrvaneWiki(config()));
    ASSERT_TRUE(pumpUntil([&] { return screen->failed(); }));
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_error"));
    // The server recovers before the click, so the retry itself has to load the index.
    serve(Json::parse(kGuide));
    QPushButton *retry = nullptr;
    for (QPushButton *b : screen->findChildren<QPushButton *>("orvane_wiki_retry"))
        if (b->isVisible()) retry = b;
    ASSERT_TRUE(retry);
    EXPECT_GE(retry->minimumHeight(), 40) << "the wiki's button size";
    retry->click();
    ASSERT_TRUE(pumpUntil([&] { return screen->index().has_value(); }));
    EXPECT_FALSE(screen->failed());
}

TEST_F(WikiScreensTest, TopicBlocksRender) {
    FakeResponse topic = FakeResponse::json(Json::parse(R"({"topic": {
        "slug": "t", "title": "The topic", "updated_at": "2024-05-01T10:00:00",
        "blocks": [{"t": "h", "l": 2, "text": "Big"}, {"t": "h", "l": 3, "text": "Small"}, {"t": "h", "l": 1, "text": "One"},
                   {"t": "li", "text": "bullet"}, {"t": "li", "n": 3, "text": "third"}, {"t": "note", "text": "Mind"},
                   {"t": "img"}, {"t": "quote", "text": "unknown kind"}, {"t": "p", "text": "para"}]}})"));
    // The delay holds the page in its loading state long enough to check the card's title and the
    // busy sign.
    topic.delay = 500ms;
    server.on("GET", "api/wiki/v1.php", topic);
    WikiTopicCard card;
    card.title = "Tapped card";
    auto pushed = testing_support::start(OrvaneWikiNav::openTopic(OrvaneWiki(config()), nav.currentPage(), "t", card));
    auto *screen = qobject_cast<OrvaneWikiTopicScreen *>(nav.currentPage());
    ASSERT_TRUE(screen);
    auto *title = screen->findChild<QLabel *>("orvane_wiki_topic_title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Tapped card") << "the card heads the page while loading";
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_busy"));
    ASSERT_TRUE(server.waitForRequests(1));
    advance(500ms);
    ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
    testing_support::pumpEvents();
    EXPECT_EQ(screen->findChild<QLabel *>("orvane_wiki_topic_title")->text(), "The topic");
    // Only the date part of the timestamp is shown.
    EXPECT_EQ(screen->findChild<QLabel *>("orvane_wiki_topic_updated")->text(), "Updated 2024-05-01");
    std::vector<bool> large;
    for (QWidget *h : screen->findChildren<QWidget *>("orvane_wiki_block_h")) large.push_back(h->property("large").toBool());
    // Level 2 alone is large: level 1 is drawn small, just like level 3.
    EXPECT_EQ(large, (std::vector<bool>{true, false, false}));
    QStringList markers;
    for (QLabel *m : screen->findChildren<QLabel *>("orvane_wiki_marker")) markers << m->text();
    // An item without a number gets a bullet, and one with a number shows that number, not its
    // position in the list.
    EXPECT_EQ(markers, (QStringList{"•", "3."}));
    EXPECT_EQ(screen->findChildren<QWidget *>("orvane_wiki_block_note").size(), 1);
    EXPECT_TRUE(screen->findChildren<QWidget *>("orvane_wiki_block_img").isEmpty()) << "no address: nothing";
    EXPECT_EQ(screen->findChildren<QWidget *>("orvane_wiki_block_p").size(), 2) << "an unknown kind is a paragraph";
    EXPECT_FALSE(visibleChild(screen, "orvane_wiki_offline"));

    // Short dates are not shown; a stale copy carries the offline note.
    server.on("GET", "api/wiki/v1.php", FakeResponse::text("", 503));
    nav.pop();
    auto again = testing_support::start(OrvaneWikiNav::openTopic(OrvaneWiki(config()), nav.currentPage(), "t", card));
    auto *stale = qobject_cast<OrvaneWikiTopicScreen *>(nav.currentPage());
    ASSERT_TRUE(pumpUntil([&] { return !stale->loading(); }));
    EXPECT_TRUE(stale->offline());
    EXPECT_TRUE(visibleChild(stale, "orvane_wiki_offline"));
}

TEST_F(WikiScreensTest, ATopicThatCannotLoadShowsTheErrorView) {
    // The answer succeeds as a request but its topic is a list and not an object, which has to
    // count as a failed load. No earlier copy exists to fall back on.
    server.on("GET", "api/wiki/v1.php", FakeResponse::json({{"topic", Json::array()}}));
    auto pushed = testing_support::start(OrvaneWikiNav::openTopic(OrvaneWiki(config()), nav.currentPage(), "t", {}));
    auto *screen = qobject_cast<OrvaneWikiTopicScreen *>(nav.currentPage());
    ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
    EXPECT_TRUE(screen->failed());
    EXPECT_TRUE(visibleChild(screen, "orvane_wiki_error"));
}

TEST_F(WikiScreensTest, TheZoomViewMagnifiesUpToFiveTimesAndATapClosesIt) {
    OrvaneWiki wiki(config());
    const QString cached = QStringLiteral("https://wiki.example.invalid/zoom.png");
    ASSERT_TRUE(QDir().mkpath(wiki.imageFolder()));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The picture is placed where the wiki looks for cached images, under the hash of its address.
    // That name has no extension, so the format must be given when saving.
    ASSERT_TRUE(picture.save(QDir(wiki.imageFolder()).filePath(wikiHash(cached)), "PNG"));
    auto zoomed = testing_support::start(wikiZoom(nav.currentPage(), cached, wiki, WikiStrings("en")));
    QWidget *view = nav.currentPage();
    ASSERT_EQ(view->objectName(), "orvane_wiki_zoom");
    auto *close = view->findChild<QToolButton *>("orvane_wiki_zoom_close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Close");
    auto *image = view->findChild<WikiImage *>();
    ASSERT_TRUE(image);
    testing_support::pumpEvents();
    const int base = image->width();
    ASSERT_GT(base, 0);
    for (int i = 0; i < 20; ++i) {
        // A delta of 240 is two notches of an ordinary wheel. Twenty such events ask for far more
        // than five times, so the width ends at the limit.
        QWheelEvent wheel(QPointF(view->rect().center()), view->mapToGlobal(QPointF(view->rect().center())), QPoint(),
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    EXPECT_EQ(image->width(), base * 5) << "at most five times";
    // The tap lands in the bottom left corner, so closing does not depend on hitting the middle of
    // the view.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, view->height() - 10));
    ASSERT_TRUE(pumpUntil([&] { return zoomed.done(); }));
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(WikiScreensTest, AnswersForClosedScreensAreDropped) {
    FakeResponse slow = FakeResponse::json(Json::parse(kGuide));
    slow.delay = 300ms;
    server.on("GET", "api/wiki/v1.php", slow);
    OrvaneWiki wiki(config());
    auto index = testing_support::start(OrvaneWikiNav::open(wiki, nav.currentPage()));
    ASSERT_TRUE(server.waitForRequests(1));
    // The page goes while its request is still unanswered. The call must finish with the page, not
    // with the answer.
    nav.pop();
    auto topic = testing_support::start(OrvaneWikiNav::openTopic(wiki, nav.currentPage(), "t", {}));
    ASSERT_TRUE(server.waitForRequests(2));
    nav.pop();
    testing_support::pumpEvents();
    EXPECT_TRUE(index.done());
    EXPECT_TRUE(topic.done());
    advance(300ms);
    // No timers left on the fake clock means both delayed answers have been released. The real 200
    // ms after it let them reach the client, where a closed screen would show any wrong access.
    ASSERT_TRUE(pumpUntil([&] { return clock.pendingCount() == 0; }));
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(nav.depth(), 1) << "nothing came back to life";
}

TEST_F(WikiScreensTest, ImagesComeFromTheFileCacheWhileTheServerIsDown) {
    // The .invalid domain is reserved and never resolves, so this picture can come only from the
    // file written below.
    const QString cached = QStringLiteral("https://wiki.example.invalid/shot.png");
    OrvaneWiki wiki(config());
    ASSERT_TRUE(QDir().mkpath(wiki.imageFolder()));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QDir(wiki.imageFolder()).filePath(wikiHash(cached)), "PNG"));
    QString down;
    {
        // The server stops at the end of this block, which leaves an address with a real port
        // where nothing listens any more.
        FakeServer gone;
        ASSERT_TRUE(gone.start());
        down = gone.baseUrl().resolved(QUrl("img/gone.png")).toString();
    }

    WikiImage fromFile(wiki, cached, WikiImage::Fit::Contain, Qt::AlignCenter);
    WikiImage failing(wiki, down, WikiImage::Fit::Contain, Qt::AlignCenter);
    ASSERT_TRUE(pumpUntil([&] { return fromFile.shown() != WikiImage::Shown::Loading && failing.shown() != WikiImage::Shown::Loading; }));
    EXPECT_EQ(fromFile.shown(), WikiImage::Shown::File);
    // The 40 by 20 picture keeps its proportions, so a width of 400 needs a height of 200. The
    // failed image has no proportions to go by and asks for 72.
    EXPECT_EQ(fromFile.heightForWidth(400), 200);
    EXPECT_EQ(failing.shown(), WikiImage::Shown::Failed);
    EXPECT_EQ(failing.heightForWidth(400), 72);

    // A file that does not decode fails too.
    const QString broken = QStringLiteral("https://wiki.example.invalid/broken.png");
    QFile junk(QDir(wiki.imageFolder()).filePath(wikiHash(broken)));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    // The same widget is reused, so its earlier File state must not survive the change of address.
    fromFile.setUrl(broken);
    ASSERT_TRUE(pumpUntil([&] { return fromFile.shown() != WikiImage::Shown::Loading; }));
    EXPECT_EQ(fromFile.shown(), WikiImage::Shown::Failed);

    // An address that names a local file is not read, though the file is an image.
    const QString local = QDir(wiki.imageFolder()).filePath(wikiHash(cached));
    // This is the same red picture that was shown from the cache, so the failure comes from the
    // kind of address and not from decoding.
    fromFile.setUrl(QUrl::fromLocalFile(local).toString());
    ASSERT_TRUE(pumpUntil([&] { return fromFile.shown() != WikiImage::Shown::Loading; }));
    EXPECT_EQ(fromFile.shown(), WikiImage::Shown::Failed);
}

} // namespace
} // namespace orvane_wiki
