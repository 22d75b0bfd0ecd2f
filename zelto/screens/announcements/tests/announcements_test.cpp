// The announcements: the body as plain text, the seen-by summary, the grid's
// columns and the status rule as tables; the detail sheet's title, blocks and
// language chips over small fixtures; and the screen over a scripted back
// office: the query of each filter, one debounced search, the stored copy
// first, an older search answering last (both orders), marking read
// (success, a refusal inside a 2xx answer, a network failure), one reload
// per pull past the top, and the sheet's height under a drag.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/announcements/announcement_sheet.h"
#include "zelto/screens/announcements/announcements_screen.h"
#include "zelto/screens/announcements/announcements_state.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/screens/home/conversation_lists.h"

#include "framework/navigator.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

TEST(AnnouncementParts, PlainTextSummaryColumnsAndStatus) {
    struct Plain {
        const char *in, *out;
    };
    // Five breaks in a row shrink to one blank line, and the line ends left by closing tags are
    // trimmed at the end. Escaped angle brackets must come out as text: "&lt;tag&gt;" stays
    // "<tag>" and is not stripped as markup.
    for (const Plain &c : {Plain{"one<br>two &amp; three", "one\ntwo & three"},
                           {"a<br/><BR /><br><br ><br>b", "a\n\nb"},
                           {"<p>x</p><p>y</p>", "x\ny"},
                           {"  <div>&lt;tag&gt; &quot;q&quot;&nbsp;</div>\n\n", "<tag> \"q\""},
                           {"", ""}})
        EXPECT_EQ(annPlain(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The break and the run of a no-break space and an ideographic space each become one plain
    // space, so an excerpt stays on one line.
    EXPECT_EQ(annExcerpt(QStringLiteral("one<br>two\u00a0\u3000three &amp; four")), QStringLiteral("one two three & four"));

    // Without a label the summary falls back to "3/10". With one, the numbered placeholders are
    // filled by position, so %1$d may stand twice and both get 3.
    EXPECT_EQ(annSeenSummary(3, 10, Json::object()), QStringLiteral("3/10"));
    EXPECT_EQ(annSeenSummary(3, 10, Json{{"seen_by_summary", "%1$d of %2$d (%1$d)"}}), QStringLiteral("3 of 10 (3)"));

    // Both sides of each limit are tried: 700 and 1100 already belong to the wider layout.
    for (auto [width, columns] : {std::pair{699, 1}, {700, 2}, {1099, 2}, {1100, 3}}) EXPECT_EQ(annGridColumns(width), columns) << width;

    // Lower-case words joined by underscores are taken for raw codes and hidden, as is an empty
    // status. A capital, a space or a digit is enough to show it, and so is a single word without
    // an underscore.
    for (auto [status, shown] : {std::pair{"awaiting_review", false}, {"a_b_c", false}, {"Awaiting_review", true},
                                 {"awaiting review", true}, {"step_2", true}, {"published", true}, {"", false}})
        EXPECT_EQ(annStatusShown(QString::fromLatin1(status)), shown) << status;
}

// Runs the screen against a scripted server. The members below are read when a request comes in,
// so a test that changes count, delays, countedReads or markReply shapes the answers from the next
// request on.
class AnnouncementsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared beyond this fixture, so it is kept here and put back in TearDown.
        // Fixing it to "en" lets the tests compare ui_lang and the chosen translation.
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        revaveServer.setFallback([this](const RecordedRequest &r) { return answer(r); });
        signIn();
    }
    void TearDown() override {
        // The screen goes first and pending events run, so nothing of it is left to act once the
        // base fixture is taken down.
        delete screen;
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Any POST counts as a mark-read and gets markReply; other requests get a page. The search
    // text is appended to each title, so a test can tell which search a shown page belongs to.
    // Announcement 1 comes already read, and readers is sent as a string, which the code has to
    // read as a number.
    FakeResponse answer(const RecordedRequest &r) {
        if (r.method == u"POST") return markReply;
        Json items = Json::array();
        const std::string q = r.queryValue(QStringLiteral("q")).toStdString();
        for (int i = 1; i <= count; ++i)
            items.push_back({{"id", i}, {"title", "Notice " + std::to_string(i) + q}, {"read_by_me", i == 1 || countedReads.contains(i)},
                             {"readers", countedReads.contains(i) ? "5" : "4"}, {"audience", 10}, {"body", "Hello<br>there"}});
        FakeResponse out = FakeResponse::json(
            {{"items", items}, {"title", "Notices"}, {"read", "unread"},
             {"filters", {{"read", Json::array({{{"value", ""}, {"label", "All"}}, {{"value", "unread"}, {"label", "Unread"}}})},
                          {"scope", Json::array({{{"value", "team"}, {"label", "Team"}}, {{"value", ""}, {"label", "none"}}})}}}});
        // The delay is looked up by search text, so two searches under way at once can be made to
        // answer in either order.
        out.delay = delays.value(r.queryValue(QStringLiteral("q")), 0ms);
        return out;
    }
    // Removes the screen of an earlier pass, so a loop can call it again. The default width of 900
    // lies between 700 and 1100 and gives two columns.
    void open(int width = 900) {
        delete screen;
        screen = new AnnouncementsScreen(QStringLiteral("Menu label"));
        screen->resize(width, 700);
        screen->show();
    }
    bool settle(std::size_t n) {
        // The single | binds tighter than &&, so the last pump always counts as true and just lets
        // events run for 30 ms. The result rests on the request count and on data being there.
        // After the first page data is already set, so for later loads it is this pause that lets
        // the new answer land.
        return revaveServer.waitForRequests(n) && drive([&] { return screen->state()->data().has_value(); }) &&
               pumpUntil([&] { return false; }, 30ms) | true;
    }
    QString q(std::size_t i) const { return revaveServer.requests().at(i).queryValue(QStringLiteral("q")); }
    // Tells a parameter sent empty from one not sent at all, which comparing its value with an
    // empty string cannot do.
    bool has(std::size_t i, const char *key) const {
        for (const auto &[k, v] : revaveServer.requests().at(i).query)
            if (k == QLatin1String(key)) return true;
        return false;
    }
    // The screen can rebuild its chips, so pending events run first and only a visible button
    // counts. Null means that no such chip is shown.
    QPushButton *chip(const QString &name) const {
        pumpEvents();
        for (auto *b : screen->findChildren<QPushButton *>(name))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // Needs the announcement to be in the page shown: the optional is dereferenced unchecked.
    bool readOf(qint64 id) const { return asBool(screen->state()->item(id)->value("read_by_me", Json())); }

    AnnouncementsScreen *screen = nullptr;
    QHash<QString, std::chrono::milliseconds> delays;
    FakeResponse markReply = FakeResponse::json({{"ok", true}});
    QSet<int> countedReads;  // reads the back office already counts in its pages
    int count = 5;
    QString language;
};

TEST_F(AnnouncementsTest, EachFilterSendsItsQuery) {
    open();
    ASSERT_TRUE(settle(1));
    // Nothing is chosen yet, so the first request carries no filter, and the server's own choice
    // comes back in the page.
    EXPECT_FALSE(has(0, "read"));
    EXPECT_FALSE(has(0, "scope"));
    EXPECT_FALSE(has(0, "q"));
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Notices"));
    ASSERT_TRUE(chip(QStringLiteral("ann-read-unread")));
    EXPECT_TRUE(chip(QStringLiteral("ann-read-unread"))->isChecked());  // the page's own read filter
    // The page also offers a scope with an empty value, but it gets no chip: clicking the chosen
    // scope off, as below, is the way back to all scopes.
    EXPECT_FALSE(chip(QStringLiteral("ann-scope-")));

    chip(QStringLiteral("ann-read-"))->click();
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    EXPECT_TRUE(has(1, "read"));  // chosen, even empty
    EXPECT_EQ(revaveServer.requests().at(1).queryValue(QStringLiteral("read")), QString());
    // Lets the new page and its chips settle before the next click looks one up.
    settle(2);
    chip(QStringLiteral("ann-scope-team"))->click();
    ASSERT_TRUE(revaveServer.waitForRequests(3));
    EXPECT_EQ(revaveServer.requests().at(2).queryValue(QStringLiteral("scope")), QStringLiteral("team"));
    settle(3);
    chip(QStringLiteral("ann-scope-team"))->click();  // deselected
    ASSERT_TRUE(revaveServer.waitForRequests(4));
    EXPECT_FALSE(has(3, "scope"));
    settle(4);

    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("ann-search"));
    // Three keys are three changes, and each restarts the wait. At 399 ms there are still the four
    // requests from before; one millisecond more sends a single fifth with the whole text.
    QTest::keyClicks(search, QStringLiteral("abc"));
    advance(399ms);
    EXPECT_EQ(revaveServer.requests().size(), 4u);
    advance(1ms);
    ASSERT_TRUE(revaveServer.waitForRequests(5));
    EXPECT_EQ(q(4), QStringLiteral("abc"));
    settle(5);
    search->clear();
    // Blank text is still a change, so a load follows, but it trims to nothing and q is left out.
    QTest::keyClicks(search, QStringLiteral("   "));
    advance(AnnouncementsState::kSearchDelay);
    ASSERT_TRUE(revaveServer.waitForRequests(6));
    EXPECT_FALSE(has(5, "q"));
}

TEST_F(AnnouncementsTest, AnOlderSearchAnsweringLastIsDropped) {
    for (bool olderLast : {true, false}) {
        SCOPED_TRACE(olderLast ? "the older answer comes last" : "the older answer comes first");
        open();
        // The request log runs on through both passes, so the expected count starts from its
        // present size and not from 1.
        ASSERT_TRUE(settle(revaveServer.requests().size() + 1));
        const std::size_t n = revaveServer.requests().size();
        // The delays are swapped between the passes, so the result must not depend on which answer
        // arrives first.
        delays[QStringLiteral("a")] = olderLast ? 500ms : 100ms;
        delays[QStringLiteral("ab")] = olderLast ? 100ms : 500ms;
        auto *search = screen->findChild<QLineEdit *>(QStringLiteral("ann-search"));
        QTest::keyClicks(search, QStringLiteral("a"));
        advance(AnnouncementsState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        QTest::keyClicks(search, QStringLiteral("b"));
        advance(AnnouncementsState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 2));
        // The two advances add up to 500 ms, the longer delay, so both answers are due before the
        // check. The pumps between them let the event loop deliver what the clock released.
        advance(100ms);
        pumpUntil([] { return false; }, 50ms);
        advance(400ms);
        pumpUntil([] { return false; }, 100ms);
        ASSERT_FALSE(screen->state()->items().isEmpty());
        // "Notice 1" followed by "ab" can come only from the second search; the page of the first
        // would read "Notice 1a".
        EXPECT_EQ(asStr(screen->state()->items().first().value("title", Json())), QStringLiteral("Notice 1ab"));
    }
}

TEST_F(AnnouncementsTest, TheStoredCopyShowsFirst) {
    open();
    ASSERT_TRUE(settle(1));
    // A new screen starts with no data of its own, so whatever it shows before the server answers
    // must come from the copy stored by the first load.
    delete screen;
    screen = nullptr;
    count = 2;
    delays[QString()] = 1000ms;
    open();
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    // Pumps without moving the clock: the fresh answer is held for 1000 ms, so data appearing now
    // is the stored copy with its five announcements and not the new page of two.
    ASSERT_TRUE(pumpUntil([&] { return screen->state()->data().has_value(); }));
    EXPECT_EQ(screen->state()->items().size(), 5);  // the stored copy
    advance(1000ms);
    ASSERT_TRUE(pumpUntil([&] { return screen->state()->items().size() == 2; }));
    // The grid's model must follow the state when the fresh page replaces the stored one.
    EXPECT_EQ(screen->model()->items().size(), 2);
}

TEST_F(AnnouncementsTest, MarkingReadOnlyOnASuccess) {
    open(1200);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(screen->grid()->objectName(), QStringLiteral("ann-grid-3"));
    EXPECT_EQ(screen->model()->rowCount(), 2);  // five in three columns
    // Row 1, column 2 would be index 1 * 3 + 2 = 5, one past the last of five announcements, so
    // the cell stays empty.
    EXPECT_EQ(screen->model()->at(1, 2), nullptr);

    // Already read: no request.
    framework::detach(screen->state()->markRead(1));
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(revaveServer.requests().size(), 1u);

    struct Case {
        const char *what;
        FakeResponse reply;
        bool read;
    };
    FakeResponse drop;
    drop.dropConnection = true;
    // The success has to come last: once announcement 2 is read, markRead() returns without a
    // request and a later case would have nothing to check.
    const std::vector<Case> cases{{"a refusal inside 200", FakeResponse::json({{"ok", false}, {"error", "closed"}}), false},
                                  {"a network failure", drop, false},
                                  {"a success", FakeResponse::json({{"ok", true}}), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markReply = c.reply;
        const std::size_t n = revaveServer.requests().size();
        framework::detach(screen->state()->markRead(2));
        framework::detach(screen->state()->markRead(2));  // in flight: no second request
        // The coroutine runs up to its first co_await as soon as it is called, so the id is in the
        // set before any event is handled.
        EXPECT_TRUE(screen->state()->marking().contains(2));
        // Waits for the id to leave the set, which happens after a failure too; otherwise the next
        // case could not mark the same announcement.
        ASSERT_TRUE(pumpUntil([&] { return !screen->state()->marking().contains(2); }));
        const auto &post = revaveServer.requests().at(n);
        EXPECT_EQ(post.method, QStringLiteral("POST"));
        ASSERT_TRUE(post.json.has_value());
        EXPECT_EQ(*post.json, (Json{{"action", "mark_read"}, {"id", 2}}));
        EXPECT_EQ(post.queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
        std::size_t posts = 0;
        // Counts the POSTs of this case alone, starting at n, so page loads and earlier cases do
        // not add to it.
        for (std::size_t i = n; i < revaveServer.requests().size(); ++i) posts += revaveServer.requests()[i].method == u"POST";
        EXPECT_LE(posts, c.reply.dropConnection ? 3u : 1u);  // Qt resends a dropped request by itself
        EXPECT_EQ(readOf(2), c.read);
        // The page sends "4" for this announcement; a success raises it by one to 5, and a refusal
        // or a lost connection leaves it at 4.
        EXPECT_EQ(asInt(screen->state()->item(2)->value("readers", Json())), c.read ? 5 : 4);
    }
}

// The server's count and the local one must not add up. If the reload lands first, the page
// already says read with 5 readers and the mark's answer changes nothing. If the answer lands
// first, 4 becomes 5 locally and the reload then replaces it with the server's 5. Neither order
// may give 6.
TEST_F(AnnouncementsTest, AReadIsCountedOnceWhenAReloadAlreadyHoldsIt) {
    for (bool reloadFirst : {true, false}) {
        SCOPED_TRACE(reloadFirst ? "the reload lands before the mark's answer" : "the mark's answer lands first");
        // Forgets the read of the first pass, so announcement 2 is served unread again.
        countedReads.clear();
        open();
        ASSERT_TRUE(settle(revaveServer.requests().size() + 1));
        ASSERT_TRUE(pumpUntil([&] { return !readOf(2); }));  // the fresh page, not a stored one
        markReply = FakeResponse::json({{"ok", true}});
        // Holds back the answer but not the request, which opens the gap in which the reload can
        // overtake it.
        markReply.delay = 300ms;
        const std::size_t n = revaveServer.requests().size();
        framework::detach(screen->state()->markRead(2));
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        // The back office counted the read at once; a reload shows it counted.
        countedReads.insert(2);
        if (!reloadFirst) {
            advance(300ms);
            ASSERT_TRUE(pumpUntil([&] { return !screen->state()->marking().contains(2); }));
        }
        // The base class has to be named: this fixture's own settle(), which takes a request
        // count, hides the one that takes a task.
        ApiFixture::settle(screen->state()->load());  // its fresh page applied
        EXPECT_TRUE(readOf(2));
        if (reloadFirst) {
            advance(300ms);
            ASSERT_TRUE(pumpUntil([&] { return !screen->state()->marking().contains(2); }));
        }
        pumpUntil([] { return false; }, 30ms);
        EXPECT_TRUE(readOf(2));
        EXPECT_EQ(asInt(screen->state()->item(2)->value("readers", Json())), 5);
    }
}

TEST_F(AnnouncementsTest, ReloadsEveryMinuteOnlyWhileVisible) {
    // Builds its own screen inside a stack and leaves the fixture's screen pointer null, so
    // TearDown has nothing of it to delete.
    RetainedStack stack;
    AnnouncementsScreen *shown = nullptr;
    stack.setPages({{"ann", [&] { return shown = new AnnouncementsScreen(QString()); }},
                    {"other", [] { return new QWidget; }}});
    stack.setCurrent(QStringLiteral("ann"));
    stack.resize(900, 700);
    stack.show();
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    ASSERT_TRUE(drive([&] { return shown->state()->data().has_value(); }));
    advance(60s);
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    pumpUntil([] { return false; }, 50ms);
    stack.setCurrent(QStringLiteral("other"));
    // Three reload periods pass while the other page is shown, so a timer that kept running would
    // have added requests to the two.
    advance(180s);
    pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(revaveServer.requests().size(), 2u);  // hidden: no reloads
    stack.setCurrent(QStringLiteral("ann"));
    // Moves no time, so the third request comes from being shown again and not from the 60 s
    // period.
    advance(0ms);
    EXPECT_TRUE(revaveServer.waitForRequests(3));  // once when shown again
}

TEST_F(AnnouncementsTest, TheSheetShowsTheChosenLanguage) {
    // With no translations the sheet falls back to the announcement itself: its title, its body as
    // a single text block with the break turned into a line end, and no language chips.
    const Json plain{{"id", 1}, {"title", "Own"}, {"body", "a<br>b"}};
    {
        AnnouncementDetailSheet sheet(plain, Json::object());
        EXPECT_EQ(sheet.shownTitle(), QStringLiteral("Own"));
        ASSERT_EQ(sheet.shownBlocks().size(), 1);
        EXPECT_EQ(asStr(sheet.shownBlocks()[0].value("text", Json())), QStringLiteral("a\nb"));
        EXPECT_TRUE(sheet.findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^ann-lang-"))).isEmpty());
    }
    Json two = plain;
    two["content_language"] = "fr";
    // Covers a full translation, one with an empty title and no blocks, and an entry that is no
    // object and must be passed over. The content language is "fr", yet the sheet opens in "en",
    // the language of the app.
    two["translations"] = Json::array(
        {{{"lang", "en"}, {"label", "English"}, {"title", "Hello"}, {"blocks", Json::array({{{"type", "text"}, {"text", "Hi"}}})}},
         {{"lang", "ja"}, {"label", "日本語"}, {"title", ""}, {"blocks", Json::array()}},
         "not a map"});
    two["viewers"] = Json::array({{{"name", "Aiko"}}, {{"name", "Bruno"}}});
    two["readers"] = 2;
    // Sent as a string on purpose: the summary below must still read "2 of 10".
    two["audience"] = "10";
    AnnouncementDetailSheet sheet(two, Json{{"seen_by_summary", "%1$d of %2$d"}});
    EXPECT_EQ(sheet.lang(), QStringLiteral("en"));
    EXPECT_EQ(sheet.shownTitle(), QStringLiteral("Hello"));
    auto *ja = sheet.findChild<QPushButton *>(QStringLiteral("ann-lang-ja"));
    ASSERT_TRUE(ja);
    ja->click();
    EXPECT_EQ(sheet.lang(), QStringLiteral("ja"));
    EXPECT_EQ(sheet.shownTitle(), QStringLiteral("Own"));  // an empty title falls back
    // Only the title falls back to the original; a translation without blocks shows an empty body.
    EXPECT_TRUE(sheet.shownBlocks().isEmpty());
    // Runs pending events so that the text labels of the language shown before are gone when the
    // sheet is searched.
    pumpEvents();
    EXPECT_TRUE(sheet.findChildren<QLabel *>(QStringLiteral("ann-block-text")).isEmpty());
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("ann-seen-summary"))->text(), QStringLiteral("2 of 10"));
    // Two viewers need at least two labels; the test does not fix how many more the list may hold.
    EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("ann-viewers"))->findChildren<QLabel *>().size() >= 2, true);
}


TEST_F(AnnouncementsTest, APullPastTheTopReloadsOnceAndOpensNoCard) {
    open(900);
    ASSERT_TRUE(settle(1));
    // Sends the event straight to the target. A positive angle scrolls up, which at the top of the
    // grid counts as a pull.
    const auto wheel = [&](QWidget *target, int angle) {
        QWheelEvent e(QPointF(40, 20), target->mapToGlobal(QPointF(40, 20)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    QWidget *viewport = screen->grid()->viewport();
    // Five notches in a row, with no pause on the clock between them, belong to one gesture and
    // may cause one reload.
    for (int i = 0; i < 5; ++i) wheel(viewport, 120);
    ASSERT_TRUE(settle(2));
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(revaveServer.requests().size(), 2u);  // one pull, one reload
    EXPECT_EQ(revaveServer.requests().at(1).queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));

    // Over the search field and the chips too, when the grid stands at its top.
    advance(TopPullRefresh::kGesturePause + 50ms);
    // A single event of two notches is enough for a pull. The pause before it has ended the
    // earlier gesture, so this one counts as new.
    wheel(screen->findChild<QWidget *>(QStringLiteral("ann-head")), 240);
    ASSERT_TRUE(settle(3));

    // A mouse pulled down from inside a card reloads and does not open it.
    advance(TopPullRefresh::kGesturePause + 50ms);
    // The second card of the first row is announcement 2, which is unread. Opening it would send a
    // mark-read, so a wrong tap shows up in the request log; the first card is already read and
    // would send none.
    const QRect card = AnnCardDelegate::cells(screen->grid()->visualRect(screen->model()->index(0)), 2).at(1);
    // The press lands 10 below the card's top and the release kDragDistance + 18 below it. A
    // taller card keeps both ends inside it, so the release could pass for a tap on that card.
    ASSERT_GT(card.height(), TopPullRefresh::kDragDistance + 20);
    const QPoint from = card.topLeft() + QPoint(20, 10);
    const QPoint to = from + QPoint(0, TopPullRefresh::kDragDistance + 8);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Moves in steps of 4 pixels with the left button held, as a real drag does, until the
    // distance passes kDragDistance.
    for (int dy = 4; dy <= to.y() - from.y(); dy += 4) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy)), viewport->mapToGlobal(QPointF(from + QPoint(0, dy))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QCursor::setPos(viewport->mapToGlobal(to));  // where the grid looks for the tapped card
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    ASSERT_TRUE(settle(4));
    pumpUntil([] { return false; }, 50ms);
    for (const auto &r : revaveServer.requests()) EXPECT_EQ(r.method, QStringLiteral("GET"));  // no mark-read
    EXPECT_FALSE(screen->sheet());
    // A plain tap on the same card still opens it.
    QCursor::setPos(viewport->mapToGlobal(from));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    ASSERT_TRUE(revaveServer.waitForRequests(5));
    EXPECT_EQ(revaveServer.requests().at(4).method, QStringLiteral("POST"));
}

// The screen inside a navigator, so that the sheet is shown.
class AnnouncementSheetTest : public AnnouncementsTest {
protected:
    // The screen goes with the window that holds it. Its pointer is cleared before the base
    // TearDown, which would otherwise delete it a second time.
    void TearDown() override {
        delete window;
        window = nullptr;
        screen = nullptr;
        AnnouncementsTest::TearDown();
    }
    // The width decides how the sheet appears: the tests below get the route "sheet" at 700 and
    // "dialog" at 1200.
    void show(int width, int height) {
        window = new QWidget;
        window->resize(width, height);
        nav = new framework::Navigator(window);
        nav->makeRoot();
        nav->resize(width, height);
        screen = new AnnouncementsScreen(QString());
        framework::detach(nav->push(screen, QStringLiteral("screen:announcements")));
        window->show();
    }
    // Call it once a page has landed, since item(2) is dereferenced unchecked. Gives null when the
    // sheet does not become visible in time, so callers assert the result first.
    AnnouncementDetailSheet *openSheet() {
        screen->open(*screen->state()->item(2));
        if (!pumpUntil([&] { return screen->sheet() && screen->sheet()->isVisible(); })) return nullptr;
        pumpEvents();
        return screen->sheet();
    }
    // The card's share of the room the page leaves it.
    double share(AnnouncementDetailSheet *sheet) const {
        return double(sheet->parentWidget()->height()) / sheet->availableHeight();
    }
    // Presses in the middle of the grip, moves in four equal steps and releases at the full
    // distance; a positive dy goes down. The events go straight to the grip, so it gets them even
    // when the position lies far outside it.
    void drag(QWidget *grip, int dy) {
        const QPointF at(grip->width() / 2.0, grip->height() / 2.0);
        const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, local, grip->mapToGlobal(local), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(grip, &e);
        };
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, at + QPointF(0, dy * step / 4.0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + QPointF(0, dy), Qt::LeftButton, Qt::NoButton);
        pumpEvents();
    }

    QWidget *window = nullptr;
    framework::Navigator *nav = nullptr;
};

TEST_F(AnnouncementSheetTest, TheSheetIsDraggedBetweenHalfAndAlmostAllOfTheHeight) {
    show(700, 800);
    ASSERT_TRUE(settle(1));
    AnnouncementDetailSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    ASSERT_TRUE(sheet->draggable());
    const int room = sheet->availableHeight();
    ASSERT_GT(room, 700);
    // The tolerances are pixels turned into a share: 2.0 / room allows the card to be two pixels
    // off.
    EXPECT_NEAR(share(sheet), AnnouncementDetailSheet::kOpenExtent, 2.0 / room);

    QWidget *handle = sheet->findChild<QWidget *>(QStringLiteral("ann-sheet-handle"));
    QWidget *head = sheet->findChild<QWidget *>(QStringLiteral("ann-sheet-head"));
    ASSERT_TRUE(handle && head);
    struct Drag {
        const char *what;
        QWidget *grip;
        double by;  // of the room, down positive
        double extent;
    };
    // Each drag starts where the one before ended. The most less 0.27 gives 0.70, and 0.10 further
    // down gives 0.60. The overshoot of a drag is not carried over: after 1.50 down, a pull of
    // 0.25 up counts from the least and gives 0.75.
    const std::vector<Drag> drags{
        {"up past the most", handle, -0.20, AnnouncementDetailSheet::kMaxExtent},
        {"down a little, and it stays there", handle, 0.27, 0.70},
        {"down by the head row", head, 0.10, 0.60},
        {"down past the least: it stops, it does not close", handle, 1.50, AnnouncementDetailSheet::kMinExtent},
        {"up again", head, -0.25, 0.75},
    };
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.what);
        // The share becomes whole pixels here, which is why the extent is compared with a pixel
        // and a half of slack and the laid-out card with three.
        drag(d.grip, int(std::lround(d.by * room)));
        EXPECT_NEAR(sheet->extent(), d.extent, 1.5 / room);
        EXPECT_NEAR(share(sheet), d.extent, 3.0 / room);
        EXPECT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    }
    // The wheel over the content moves the sheet first: down raises it to its
    // most, then the content has the wheel; up at the content's top lowers it.
    QWidget *content = sheet->findChild<QScrollArea *>()->viewport();
    const auto wheel = [&](int angle) {
        QWheelEvent e(QPointF(20, 20), content->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(content, &e);
    };
    wheel(-120);
    // One notch down adds kWheelPixels, divided by the room to make it a share.
    EXPECT_NEAR(sheet->extent(), 0.75 + double(AnnouncementDetailSheet::kWheelPixels) / room, 1e-9);
    // Ten notches would go well past the limit, so the extent must stop exactly at it; the next
    // notch then finds nothing left to raise.
    wheel(-1200);
    EXPECT_DOUBLE_EQ(sheet->extent(), AnnouncementDetailSheet::kMaxExtent);
    wheel(-120);
    EXPECT_DOUBLE_EQ(sheet->extent(), AnnouncementDetailSheet::kMaxExtent);
    wheel(12000);
    EXPECT_DOUBLE_EQ(sheet->extent(), AnnouncementDetailSheet::kMinExtent);
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    // Moves away from the limit, so the resize below is checked with a share that clamping alone
    // could not produce.
    sheet->setExtent(0.75);
    pumpEvents();

    // A taller window keeps the share.
    window->resize(700, 1000);
    // The navigator is resized by hand, as in show(): no layout is set here that would make it
    // follow the window.
    nav->resize(700, 1000);
    pumpEvents();
    EXPECT_GT(sheet->availableHeight(), room);
    EXPECT_NEAR(share(sheet), 0.75, 3.0 / sheet->availableHeight());
    // The close button still closes it.
    QPointer<AnnouncementDetailSheet> open = sheet;
    sheet->findChild<QAbstractButton *>(QStringLiteral("ann-sheet-close"))->click();
    // Gives the closing up to 200 steps of 50 ms, which is 10 s on the test's clock. The sheet may
    // be deleted on the way, and the QPointer then turns null and ends the loop.
    for (int i = 0; i < 200 && open && open->isVisible(); ++i) advance(50ms);
    EXPECT_TRUE(!open || !open->isVisible());
}

TEST_F(AnnouncementSheetTest, TheDialogOfAWideWindowKeepsItsHeight) {
    show(1200, 800);
    ASSERT_TRUE(settle(1));
    AnnouncementDetailSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("dialog"));
    EXPECT_FALSE(sheet->draggable());
    EXPECT_NEAR(share(sheet), AnnouncementDetailSheet::kOpenExtent, 2.0 / sheet->availableHeight());
    // As a dialog the sheet still has its handle, but a drag of 200 up, and four notches of the
    // wheel after it, must leave the extent where it opened.
    drag(sheet->findChild<QWidget *>(QStringLiteral("ann-sheet-handle")), -200);
    QWheelEvent down(QPointF(20, 20), QPointF(), QPoint(), QPoint(0, -480), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet->findChild<QScrollArea *>()->viewport(), &down);
    EXPECT_DOUBLE_EQ(sheet->extent(), AnnouncementDetailSheet::kOpenExtent);
    EXPECT_NEAR(share(sheet), AnnouncementDetailSheet::kOpenExtent, 2.0 / sheet->availableHeight());
}

} // namespace
} // namespace zelto::test
