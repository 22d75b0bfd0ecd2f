/*
 * Checks mail search in two layers: the controller that stores recent searches, runs queries and
 * looks up contacts, and the page built on it. Answers come from a fake mail service whose replies
 * can be scripted with a delay, and time moves when a test advances it, so waits and late answers
 * can be placed exactly. The controller tests call it directly and read back its lists and the
 * recorded requests. The last test clicks through the real page into the reader. Recent searches
 * pass from one controller to the next through the platform preferences.
 */
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/search_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/screens/thread_list.h"

#include "platform/preferences.h"

#include "testing/scoped_tz.h"

#include <QLineEdit>
#include <QTest>

namespace ormail_kit::test {
namespace {

// A null date becomes a JSON null, the row without a date that the 7-day test needs. The pointer
// is tested first because a string cannot be built from a null one.
Json searchRow(qint64 uid, const QString &subject, const char *date, bool attachment = false) {
    Json r = FakeMailService::row(uid, subject, QStringLiteral("t%1").arg(uid));
    r["date"] = date ? Json(date) : Json();
    r["hasAttachments"] = attachment;
    return r;
}

// Wraps the rows in a successful answer that arrives only after the delay. The key names the list
// inside the answer, so the same helper serves searches ("messages") and contact lookups
// ("contacts").
FakeResponse slowAnswer(std::vector<Json> rows, std::chrono::milliseconds delay, const char *key = "messages") {
    Json list = Json::array();
    for (Json &r : rows) list.push_back(std::move(r));
    FakeResponse reply = FakeResponse::json(Json{{"ok", true}, {key, list}});
    reply.delay = delay;
    return reply;
}

// Keeps the order of the rows, so comparing the result checks the order as well as which rows are
// there.
std::vector<qint64> searchUids(const std::vector<MailRow> &rows) {
    std::vector<qint64> out;
    for (const MailRow &r : rows) out.push_back(r.uid);
    return out;
}

class MailSearchTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        search = std::make_unique<SearchController>(QStringLiteral("INBOX"));
    }
    // The controller goes before the base fixture is torn down, the reverse of SetUp, so it does
    // not outlive what the base set up for it.
    void TearDown() override {
        search.reset();
        MailPageTest::TearDown();
    }
    std::vector<RecordedRequest> searches() const { return service->requestsTo(QStringLiteral("search")); }

    std::unique_ptr<SearchController> search;
};

// Pushing a text trims it, removes an entry that equals it in any letter case, puts it first as
// now written and cuts the list to six. Removing an entry is stricter and compares the exact case.
TEST(MailSearchRecents, TheRulesOfTheRecentList) {
    using S = SearchController;
    const QStringList six{"f", "e", "d", "c", "b", "a"};
    // Two more than the limit. Pushing "c" takes the old "c" out, which leaves seven, puts it in
    // front and cuts the eight to c, h, g, f, e, d, so "b" and "a" go together.
    const QStringList eight{"h", "g", "f", "e", "d", "c", "b", "a"};
    struct Case {
        const char *name;
        QStringList list;
        QString text;
        QStringList expected;
    };
    const std::vector<Case> pushes = {
        {"new text goes first", {"beta"}, "alpha", {"alpha", "beta"}},
        {"same text in other case is replaced, written as now", {"alpha", "Beta", "gamma"}, "beta", {"beta", "alpha", "gamma"}},
        {"trimmed", {"beta"}, "  alpha  ", {"alpha", "beta"}},
        {"blank changes nothing", {"beta"}, "   ", {"beta"}},
        {"a seventh drops the oldest", six, "g", {"g", "f", "e", "d", "c", "b"}},
        {"an overlong stored list is cut to six by the next search", eight, "c", {"c", "h", "g", "f", "e", "d"}},
    };
    for (const Case &c : pushes) EXPECT_EQ(S::withRecent(c.list, c.text), c.expected) << c.name;
    EXPECT_EQ(S::withoutRecent({"Ana", "ana", "ANA", "bo"}, "ana"), (QStringList{"Ana", "ANA", "bo"})) << "exact case only";

    // Without a value in expected, the stored text holds no usable list. That is a different
    // result from a list that is merely short, so both sides stay optional.
    struct Stored {
        const char *name;
        std::optional<QString> text;
        std::optional<QStringList> expected;
    };
    // Reading is lenient about elements but not about the whole: 5 and true become texts and empty
    // ones are dropped, while broken JSON or an object gives no list at all. Reading does not
    // apply the limit of six either, so eight stored entries come back as eight until the next
    // push cuts them.
    const std::vector<Stored> stored = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"not JSON", QStringLiteral("[\"a\""), std::nullopt},
        {"not a list", QStringLiteral("{\"a\":1}"), std::nullopt},
        {"texts of every element, empty ones dropped", QStringLiteral("[\"a\",\"\",5,true,\"b\"]"), QStringList{"a", "5", "true", "b"}},
        {"not cut when read", QStringLiteral("[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"]"),
         QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const Stored &s : stored) EXPECT_EQ(S::readRecents(s.text), s.expected) << s.name;
}

TEST_F(MailSearchTest, ASearchIsStoredBeforeItsRequestAndLoadsInTheNextPage) {
    platform::Preferences::I().setString(SearchController::kRecentKey, QStringLiteral("[\"a1\",\"b2\",\"a3\",\"a4\",\"a5\",\"a6\",\"a7\"]"));
    search->loadRecents();
    EXPECT_EQ(search->recents().size(), 7);
    EXPECT_EQ(search->matchingRecents(QString()).size(), 5);
    // The filter is trimmed and ignores case, so " A " looks for "a". Six of the seven entries
    // match, all but b2, and the cut at five then leaves out a7. With no filter the same cut gives
    // 5 of 7.
    EXPECT_EQ(search->matchingRecents(QStringLiteral(" A ")), (QStringList{"a1", "a3", "a4", "a5", "a6"}));

    // The delay holds the search open at its request, so the checks up to settle see the state in
    // between. With an instant answer they could not tell storing before the request from storing
    // after it.
    service->script(QStringLiteral("GET"), QStringLiteral("search"), slowAnswer({}, 1000ms));
    auto running = testing_support::start(search->run(QStringLiteral("  Invoice ")));
    const auto kept = SearchController::readRecents(platform::Preferences::I().getString(SearchController::kRecentKey));
    // The new search takes the first place and five of the old seven stay, so a6 and a7 fall off
    // the end. The text is stored trimmed but keeps its capital.
    EXPECT_EQ(kept, (QStringList{"Invoice", "a1", "b2", "a3", "a4", "a5"})) << "stored while the request waits";
    EXPECT_TRUE(search->loading());
    EXPECT_FALSE(search->suggest());
    settle(running);
    ASSERT_EQ(searches().size(), 1u);
    EXPECT_EQ(searches()[0].queryValue(QStringLiteral("q")), QStringLiteral("Invoice"));
    EXPECT_EQ(searches()[0].queryValue(QStringLiteral("folder")), QStringLiteral("INBOX"));

    // A second controller shares nothing with the first but the preferences, as a page opened
    // later would.
    SearchController next(QStringLiteral("INBOX"));
    next.loadRecents();
    EXPECT_EQ(next.recents().front(), QStringLiteral("Invoice"));

    // Blank searches ask nothing and store nothing.
    finish(search->run(QStringLiteral("   ")));
    EXPECT_EQ(searches().size(), 1u);
    EXPECT_EQ(search->recents().size(), 6);
}

// The attachment and 7-day chips filter rows already loaded and combine as "and"; visible() shows
// the result while rows() keeps the whole answer. The 7-day limit is inclusive: from 2026-01-15
// 10:00 UTC it reaches back to 2026-01-08 10:00:00 UTC, which row 1 meets and row 2 misses by a
// second.
TEST_F(MailSearchTest, TheChipsNarrowOnTheDeviceAndTheSentChipAsksAgain) {
    // The zone matters for row 4, whose date has no offset and is read as local time. Read as UTC,
    // its 07:00 would be three hours past the limit and the row would drop out.
    testing_support::ScopedTz tz("America/Sao_Paulo");  // UTC-3; the clock stands at 2026-01-15 10:00 UTC
    service->setRows(QStringLiteral("INBOX"), {searchRow(1, "Plan a", "2026-01-08T10:00:00Z", true),   // exactly seven days
                                               searchRow(2, "Plan b", "2026-01-08T09:59:59Z", true),   // one second older
                                               searchRow(3, "Plan c", nullptr, true),                  // no date
                                               searchRow(4, "Plan d", "2026-01-08T07:00:00", false),   // local time: 10:00 UTC
                                               searchRow(5, "Plan e", "2026-01-14T12:00:00Z", false)});
    service->setRows(QStringLiteral("INBOX.Sent"), {searchRow(9, "Plan sent", "2026-01-14T12:00:00Z")});

    // Before any search the sent chip only flips.
    EXPECT_FALSE(search->toggleSent());
    EXPECT_TRUE(search->toggleSent() == false && !search->chipSent());
    EXPECT_TRUE(searches().empty());

    finish(search->run(QStringLiteral("plan")));
    EXPECT_EQ(searchUids(search->visible()), (std::vector<qint64>{1, 2, 3, 4, 5}));
    // Row 2 is too old, and row 3 goes as well because a row without a date never counts as
    // recent.
    search->toggle7d();
    EXPECT_EQ(searchUids(search->visible()), (std::vector<qint64>{1, 4, 5}));
    search->toggleAttach();
    EXPECT_EQ(searchUids(search->visible()), (std::vector<qint64>{1}));
    // With only the attachment chip left on, the old row and the undated one come back, while 4
    // and 5 stay out for having no attachment.
    search->toggle7d();
    EXPECT_EQ(searchUids(search->visible()), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(searches().size(), 1u) << "the attachment and 7-day chips ask nothing";
    search->toggleAttach();

    // Now there is a query, so the chip asks for a new search. It does not send one itself: the
    // caller passes the kept query to run, and rowsFolder then names the folder the shown rows
    // came from.
    ASSERT_TRUE(search->toggleSent());
    finish(search->run(search->query()));
    EXPECT_EQ(searches().back().queryValue(QStringLiteral("folder")), QStringLiteral("INBOX.Sent"));
    EXPECT_EQ(searchUids(search->rows()), (std::vector<qint64>{9}));
    EXPECT_EQ(search->rowsFolder(), QStringLiteral("INBOX.Sent"));
    ASSERT_TRUE(search->toggleSent());
    finish(search->run(search->query()));
    EXPECT_EQ(searches().back().queryValue(QStringLiteral("folder")), QStringLiteral("INBOX"));
    EXPECT_EQ(search->rowsFolder(), QStringLiteral("INBOX"));
}

// A keystroke starts the wait again and drops the earlier one. The second comes at 100 ms, so at
// 279 ms the first wait would long have ended at 180, yet nothing has been sent; one more
// millisecond sends the single lookup, with "an " trimmed to "an".
TEST_F(MailSearchTest, ContactsAreLookedUpOnce180MsAfterTheLastKeystroke) {
    const auto contacts = [&] { return service->count(QStringLiteral("contacts")); };
    service->script(QStringLiteral("GET"), QStringLiteral("contacts"),
                    slowAnswer({Json{{"email", "ana@x.test"}, {"name", "Ana"}}}, 0ms, "contacts"));
    search->onChanged(QStringLiteral("a"));
    advance(100ms);
    search->onChanged(QStringLiteral("an "));
    advance(179ms);
    EXPECT_EQ(contacts(), 0);
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return !search->contacts().empty(); }));
    EXPECT_EQ(contacts(), 1);
    EXPECT_EQ(service->requestsTo(QStringLiteral("contacts"))[0].queryValue(QStringLiteral("q")), QStringLiteral("an"));

    // Erasing the text, or clearing, within the 180 ms leaves no lookup behind.
    search->onChanged(QStringLiteral("bo"));
    EXPECT_TRUE(search->suggest());
    search->onChanged(QString());
    // The contacts found for "an" are gone as soon as the text is erased, with no time advanced in
    // between.
    EXPECT_TRUE(search->contacts().empty());
    search->onChanged(QStringLiteral("bo"));
    advance(100ms);
    search->clear();
    advance(1000ms);
    EXPECT_EQ(contacts(), 1);

    // A failed lookup leaves the contacts out, without a word.
    service->script(QStringLiteral("GET"), QStringLiteral("contacts"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    search->onChanged(QStringLiteral("cy"));
    advance(180ms);
    ASSERT_TRUE(eventually([&] { return contacts() == 2; }));
    // Counting the request only shows that it was sent, so the events run once more to let the
    // failed answer be handled before the list is checked.
    pumpEvents();
    EXPECT_TRUE(search->contacts().empty());
}

// Both orders are needed. When the older answer comes last it must not overwrite the newer one,
// and when it comes first it must not show while the newer one is still awaited.
TEST_F(MailSearchTest, OnlyTheNewestSearchAndLookupApplyWhateverOrderTheyAnswerIn) {
    for (const bool olderLast : {true, false}) {
        // A search of the inbox, then the sent chip asks the same in Sent: the inbox answer must not show under it.
        service->script(QStringLiteral("GET"), QStringLiteral("search"), slowAnswer({searchRow(1, "Inbox hit", "2026-01-14T12:00:00Z")}, olderLast ? 3000ms : 500ms));
        service->script(QStringLiteral("GET"), QStringLiteral("search"), slowAnswer({searchRow(9, "Sent hit", "2026-01-14T12:00:00Z")}, olderLast ? 500ms : 3000ms));
        // Requests add up over both rounds, so the waits count from here. Waiting for the first
        // request before starting the second also makes sure that the scripted answers go out in
        // the order they were written.
        const size_t before = searches().size();
        auto first = testing_support::start(search->run(QStringLiteral("hit")));
        ASSERT_TRUE(pumpUntil([&] { return searches().size() == before + 1; }));
        ASSERT_TRUE(search->toggleSent());
        auto second = testing_support::start(search->run(search->query()));
        ASSERT_TRUE(pumpUntil([&] { return searches().size() == before + 2; }));
        // The two steps add up to 3000 ms: the quick answer arrives in the first and the slow one
        // in the second, with events run in between so that they are handled apart.
        advance(500ms);
        pumpEvents();
        advance(2500ms);
        settle(first);
        settle(second);
        EXPECT_EQ(searchUids(search->rows()), (std::vector<qint64>{9})) << olderLast;
        EXPECT_EQ(search->rowsFolder(), QStringLiteral("INBOX.Sent")) << olderLast;
        EXPECT_FALSE(search->loading());
        // Turns the sent chip off again, so the second round also begins with a search of the
        // inbox.
        search->toggleSent();

        // Two lookups answered out of order: the list is the newest one's.
        const int asked = service->count(QStringLiteral("contacts"));
        service->script(QStringLiteral("GET"), QStringLiteral("contacts"),
                        slowAnswer({Json{{"email", "old@x.test"}}}, olderLast ? 3000ms : 500ms, "contacts"));
        service->script(QStringLiteral("GET"), QStringLiteral("contacts"),
                        slowAnswer({Json{{"email", "new@x.test"}}}, olderLast ? 500ms : 3000ms, "contacts"));
        search->onChanged(QStringLiteral("ol"));
        advance(180ms);
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts")) == asked + 1; }));
        search->onChanged(QStringLiteral("ne"));
        advance(180ms);
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts")) == asked + 2; }));
        advance(500ms);
        pumpEvents();
        advance(2500ms);
        ASSERT_TRUE(pumpUntil([&] { return !search->contacts().empty(); })) << olderLast;
        for (int i = 0; i < 20; ++i) pumpEvents();  // the other answer is in by now
        // One entry, not two: an answer replaces the list and does not add to it, and the outdated
        // answer is dropped whole.
        ASSERT_EQ(search->contacts().size(), 1u) << olderLast;
        EXPECT_EQ(search->contacts()[0].email, QStringLiteral("new@x.test")) << olderLast;
    }
}

TEST_F(MailSearchTest, ThePageSearchesNarrowsAndOpensTheNarrowedListInTheReader) {
    service->setRows(QStringLiteral("INBOX"), {searchRow(1, "Offer 1", "2026-01-14T12:00:00Z", true), searchRow(2, "Offer 2", "2026-01-14T11:00:00Z"),
                                               searchRow(3, "Offer 3", "2026-01-14T10:00:00Z", true), searchRow(4, "Offer 4", "2026-01-14T09:00:00Z", true),
                                               searchRow(5, "Offer 5", "2026-01-14T08:00:00Z", true)});
    auto *page = push(new SearchScreen(QStringLiteral("INBOX")));
    ASSERT_TRUE(page->field());
    EXPECT_TRUE(child(QStringLiteral("ormail-search-start"))) << "the starting hint with no recent searches";
    EXPECT_FALSE(child(QStringLiteral("ormail-search-clear"))->isVisibleTo(page));

    // A blank submit does nothing.
    QTest::keyClicks(page->field(), QStringLiteral("   "));
    QTest::keyClick(page->field(), Qt::Key_Return);
    pumpEvents();
    EXPECT_TRUE(searches().empty());
    EXPECT_TRUE(page->controller().suggest());

    page->field()->clear();
    QTest::keyClicks(page->field(), QStringLiteral("offer"));
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("ormail-search-clear"))->isVisibleTo(page));
    ASSERT_TRUE(child(QStringLiteral("ormail-search-go")));
    QTest::mouseClick(child(QStringLiteral("ormail-search-go")), Qt::LeftButton);
    // Waits for the list as well as the controller, since the rows have to reach the list's model
    // before they can be counted or clicked. The streamed values show where the search stood if
    // the wait runs out.
    ASSERT_TRUE(eventually([&] { return !page->controller().loading() && page->list()->model().count() == 5; }))
        << searches().size() << " " << page->controller().query().toStdString() << " " << page->controller().rows().size() << " "
        << page->controller().suggest() << " " << page->list()->model().count();
    EXPECT_FALSE(page->controller().suggest());

    // The attachment chip (in the results, through the panel's chip) narrows to 1, 3, 4, 5.
    page->controller().toggleAttach();
    pumpEvents();
    ASSERT_EQ(page->list()->model().count(), 4);
    // The chip is looked up inside the results, so one with the same name in another part of the
    // page cannot answer for it.
    QWidget *results = child(QStringLiteral("ormail-search-results"));
    ASSERT_TRUE(results->findChild<QWidget *>(QStringLiteral("ormail-search-chip-attach")));
    EXPECT_TRUE(results->findChild<QWidget *>(QStringLiteral("ormail-search-chip-attach"))->property("selected").toBool());
    // Position 2 tells the two lists apart: in the narrowed 1, 3, 4, 5 it is uid 4, in the full
    // list it would be uid 3. The reader must get the same list and index, or its position would
    // not match the row that was clicked.
    const QRect third = page->list()->visualRect(page->list()->model().index(2));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, third.center() + QPoint(60, 0));
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ReaderScreen *>(nav->currentPage()); }));
    auto *reader = qobject_cast<ReaderScreen *>(nav->currentPage());
    EXPECT_EQ(reader->row().uid, 4);
    EXPECT_EQ(reader->index(), 2);
    EXPECT_EQ(reader->folder(), QStringLiteral("INBOX"));
    ASSERT_TRUE(reader->rows());
    EXPECT_EQ(searchUids(*reader->rows()), (std::vector<qint64>{1, 3, 4, 5}));
    nav->pop();
    pumpEvents();

    // Chips that hide every row leave the chips row and "Nothing found." to turn one off.
    page->controller().toggle7d();
    // A month later the rows of 14 January are all older than seven days. Toggling the attachment
    // chip twice leaves it on as before, but makes the page narrow its rows again at the new time.
    clock.setWall(QDateTime(QDate(2026, 2, 15), QTime(10, 0), Qt::UTC));
    page->controller().toggleAttach();
    page->controller().toggleAttach();
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("ormail-search-empty")));
    EXPECT_TRUE(results->findChild<QWidget *>(QStringLiteral("ormail-search-chip-7d")));

    // Clearing goes back to the panel, with the search in the recent list.
    QTest::mouseClick(child(QStringLiteral("ormail-search-clear")), Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(page->controller().suggest());
    EXPECT_TRUE(page->field()->text().isEmpty());
    // The blank submit stored nothing, so "offer" is the only recent search and stands at index 0.
    // Removing it therefore leaves no entry to move up into its place.
    auto *recent = child(QStringLiteral("ormail-search-recent-0"));
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->property("text").toString(), QStringLiteral("offer"));
    QTest::mouseClick(child(QStringLiteral("ormail-search-recent-remove-0")), Qt::LeftButton);
    pumpEvents();
    EXPECT_FALSE(child(QStringLiteral("ormail-search-recent-0")));
}

} // namespace
} // namespace ormail_kit::test
