// The context tab's listing, rows and state line; its reloads; and the
// creator sheet's searches and creation, read as transcripts.

#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/remembered_filters.h"
#include "zelto/screens/home/context_creator.h"
#include "zelto/screens/home/context_row.h"
#include "zelto/screens/home/context_tab.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/filter_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;

// Only the raw JSON is filled in, so the listing under test has to read its conditions from there.
ExternalQueueItem ctxQueueItem(Json m) {
    ExternalQueueItem item;
    item.raw = fields::share(std::move(m));
    return item;
}

Conversation ctxChat(Json m) { return Conversation::fromJson(std::move(m)); }

// Keeps the order of the items, so the comparisons below check the order as well as the members.
QList<qint64> ctxThreads(const QList<ExternalQueueItem> &items) {
    QList<qint64> out;
    for (const auto &i : items) out << i.threadId();
    return out;
}

QList<qint64> ctxIds(const QList<Conversation> &list) {
    QList<qint64> out;
    for (const Conversation &c : list) out << c.id;
    return out;
}

// An item that meets the conditions for waiting, which `extra` then overrides key by key to break
// one of them. The conversation id is 100 + thread, so thread 7 gets 107 and stays clear of the
// ids in the 900s that the chats use.
Json portal(qint64 thread, Json extra = Json::object()) {
    Json m{{"thread_id", thread}, {"kind", "client_portal"}, {"has_messages", true}, {"conversation_id", 100 + thread},
           {"name", "Client " + std::to_string(thread)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return m;
}

// Sets the one field that the member pointer names and leaves the others at their defaults, so
// each case varies a single choice.
ContextChoices ctxChoices(QString ContextChoices::*field, const char *value) {
    ContextChoices c;
    c.*field = QString::fromLatin1(value);
    return c;
}

class ContextTabTest : public EngineOpsTest {};

// Threads 2 to 6 each break one condition: another kind, no messages, the user already takes part,
// or a conversation that one of the two lists already has. That leaves 1, 7 and 8 under the
// default choices, and the cases narrow those three further.
TEST_P(ContextTabTest, WaitingPortalsByTheirConditions) {
    ExternalQueue queue;
    queue.items = {
        ctxQueueItem(portal(1)),
        ctxQueueItem(portal(2, {{"kind", "site"}})),
        ctxQueueItem(portal(3, {{"has_messages", false}})),
        ctxQueueItem(portal(4, {{"is_participant", true}})),
        ctxQueueItem(portal(5, {{"conversation_id", 900}})),  // listed in the main list
        ctxQueueItem(portal(6, {{"conversation_id", 901}})),  // listed in the context list
        ctxQueueItem(portal(7, {{"badge", 2}, {"context_sector", "dx"}, {"company", "Hoshino"}})),
        ctxQueueItem(portal(8, {{"context_sector", "quotes"}, {"context_code", "Q-77"}})),
    };
    const QList<Conversation> main = {ctxChat({{"id", 900}, {"name", "Main"}})};
    // Only 901 survives from these: 902 has no messages, and the second 901 repeats an id already
    // taken.
    const QList<Conversation> ctx = {ctxChat({{"id", 901}, {"name", "Ctx"}, {"has_messages", true}}),
                                     ctxChat({{"id", 902}, {"name", "No messages"}}),
                                     ctxChat({{"id", 901}, {"name", "Duplicate"}, {"has_messages", true}})};
    // Thread 7 is the one with a badge and thread 8 the one in the sector "quotes". The search
    // trims the query and ignores case, so "  HOSHINO " finds the company "Hoshino" and "q-77"
    // finds the code "Q-77".
    const struct {
        const char *name;
        ContextChoices choices;
        const char *query;
        QList<qint64> threads;
    } cases[] = {
        {"defaults", {}, "", {1, 7, 8}},
        {"internal audience", ctxChoices(&ContextChoices::audience, "internal"), "", {}},
        {"closed state", ctxChoices(&ContextChoices::filter, "closed"), "", {}},
        {"unread needs a badge", ctxChoices(&ContextChoices::filter, "unread"), "", {7}},
        {"sector", ctxChoices(&ContextChoices::sector, "quotes"), "", {8}},
        {"search the company", {}, "  HOSHINO ", {7}},
        {"search the code", {}, "q-77", {8}},
        {"search misses", {}, "nobody", {}},
    };
    for (const auto &c : cases) {
        const ContextListing l = contextListing(ctx, main, queue, c.choices, QString::fromLatin1(c.query));
        EXPECT_EQ(ctxThreads(l.waiting), c.threads) << c.name;
        // The conversations stay the same in every case, even for the search that misses: these
        // choices and the query narrow only the waiting items here. The buckets stay hidden
        // because no case picks the external audience.
        EXPECT_EQ(ctxIds(l.conversations), (QList<qint64>{901})) << c.name;
        EXPECT_FALSE(l.bucketsShown) << c.name;
    }
}

TEST_P(ContextTabTest, TheOutsideAudienceNarrowsByBucket) {
    ExternalQueue queue;
    // Thread 3 shares conversation 903 with a listed chat, so it must not appear as a waiting row
    // too. It carries the pending flag, which the chat itself does not have.
    queue.items = {ctxQueueItem(portal(1, {{"pending", true}})), ctxQueueItem(portal(2)),
                   ctxQueueItem(portal(3, {{"pending", true}, {"conversation_id", 903}, {"is_participant", true}}))};
    const QList<Conversation> ctx = {
        ctxChat({{"id", 903}, {"name", "Pending portal"}, {"has_messages", true}, {"external", {{"kind", "client_portal"}}}}),
        ctxChat({{"id", 904}, {"name", "Internal"}, {"has_messages", true}}),
    };
    ContextChoices outside;
    outside.audience = QStringLiteral("external");
    // Nothing remembered: pending while any is pending.
    ContextListing l = contextListing(ctx, {}, queue, outside, {});
    EXPECT_TRUE(l.bucketsShown);
    EXPECT_EQ(l.bucket, "pending");
    EXPECT_EQ(ctxIds(l.conversations), (QList<qint64>{903}));
    EXPECT_EQ(ctxThreads(l.waiting), (QList<qint64>{1}));
    // Conversations 903 and 904 plus the waiting threads 1 and 2 make four; thread 3 is not
    // counted again beside its conversation 903.
    EXPECT_EQ(l.counts.count(QStringLiteral("all")), 4);
    // A remembered bucket takes precedence over the pending default, although pending entries
    // still exist. Conversation 904 and thread 2, which carry no pending flag, are then the ones
    // listed.
    siteFilterSave(QStringLiteral("portal"), QStringLiteral("active"));
    l = contextListing(ctx, {}, queue, outside, {});
    EXPECT_EQ(ctxIds(l.conversations), (QList<qint64>{904}));
    EXPECT_EQ(ctxThreads(l.waiting), (QList<qint64>{2}));
    siteFilterSave(QStringLiteral("portal"), QStringLiteral("all"));
    l = contextListing(ctx, {}, queue, outside, {});
    EXPECT_EQ(ctxIds(l.conversations), (QList<qint64>{903, 904}));
}

// The spinner belongs to the first load only: a reload after a loaded, empty list keeps the empty
// line. Waiting rows suppress the "no results" line but not an error, whereas a listed
// conversation suppresses the error as well.
TEST_P(ContextTabTest, StateLineWhereNoConversationIsListed) {
    const std::optional<QString> none, failed = QStringLiteral("HTTP 500");
    const struct {
        bool loading, loaded;
        std::optional<QString> error;
        bool anyConversation, anyWaiting;
        const char *query;
        ContextStateLine line;
    } cases[] = {
        {true, false, none, false, false, "", ContextStateLine::spinner},
        {true, true, none, false, false, "", ContextStateLine::empty},
        {false, true, none, false, false, "x", ContextStateLine::noResults},
        {false, true, none, false, true, "x", ContextStateLine::none},
        {false, true, failed, false, true, "", ContextStateLine::error},
        {false, true, failed, true, false, "", ContextStateLine::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contextStateLine(c.loading, c.loaded, c.error, c.anyConversation, c.anyWaiting, QString::fromLatin1(c.query)),
                  c.line);
}

TEST_P(ContextTabTest, RowParticipantsSectorAndAudience) {
    // Appends one entry that is not an object after the n people, so each count below also shows
    // that a malformed participant is skipped.
    auto people = [](int n) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i) list.push_back(Json{{"id", i}, {"name", "P" + std::to_string(i)}});
        list.push_back("not a map");
        return list;
    };
    // At most five participants are shown, and the rest come from the stated count: 12 - 5 = 7
    // more, with a width of 5 * 21 + 24 = 129. A count below the number of people, 2 against 3,
    // gives 0 more rather than -1, and then the extra 24 is left out. Participants that are not a
    // list show nobody, yet the count of 1 still yields one more.
    const struct {
        Json context;
        int shown, more;
        double lead;
    } cases[] = {
        {{{"participants", people(8)}, {"participant_count", 12}}, 5, 7, 5 * 21 + 24},
        {{{"participants", people(3)}, {"participant_count", 2}}, 3, 0, 3 * 21},
        {{{"participants", "oops"}, {"participant_count", 1}}, 0, 1, 24},
    };
    for (const auto &c : cases) {
        const ContextParticipants p = contextParticipants(ctxChat({{"id", 1}, {"context", c.context}}));
        EXPECT_EQ(p.shown.size(), c.shown);
        EXPECT_EQ(p.more, c.more);
        EXPECT_EQ(p.leadWidth, c.lead);
    }
    const Conversation bare = ctxChat({{"id", 2}, {"name", "Bare"}, {"last_message_preview", "hello"}});
    EXPECT_EQ(contextParticipants(bare).shown.size(), 0);
    EXPECT_EQ(contextSectorStyle(bare).sector, "production");
    // The sector must match exactly: "DX" falls back to "production", just as a missing sector
    // does, while "dx" is recognised.
    EXPECT_EQ(contextSectorStyle(ctxChat({{"id", 3}, {"context", {{"sector", "DX"}}}})).sector, "production");
    EXPECT_EQ(contextSectorStyle(ctxChat({{"id", 3}, {"context", {{"sector", "dx"}}}})).sector, "dx");
    EXPECT_EQ(contextAudienceTag(bare).label, "Internal");
    EXPECT_EQ(contextRowNote(bare), "hello");
    // The external kind wins over the audience in the context, which says "internal" here.
    const TagSpec portalTag = contextAudienceTag(
        ctxChat({{"id", 4}, {"external", {{"kind", "client_portal"}}}, {"context", {{"audience", "internal"}}}}));
    EXPECT_EQ(portalTag.label, "Client portal");
    EXPECT_EQ(portalTag.fg, QColor(0x047857));
    EXPECT_EQ(contextAudienceTag(ctxChat({{"id", 5}, {"context", {{"audience", "external"}}}})).fg, QColor(0xBE123C));

    // The tap callback fails the test if it ever runs. While busy, the row has a spinner and no
    // badge, and its code is shown in upper case.
    ContextRow busy(ctxChat({{"id", 6}, {"context", {{"code", "po-58"}}}}), true, [] { ADD_FAILURE() << "tap while busy"; }, {});
    EXPECT_EQ(busy.findChild<QLabel *>(QStringLiteral("context-row-code"))->text(), "PO-58");
    EXPECT_TRUE(busy.findChild<QWidget *>(QStringLiteral("context-row-spinner")));
    EXPECT_FALSE(busy.findChild<QWidget *>(QStringLiteral("context-row-badge")));
}

TEST_P(ContextTabTest, TypingReloadsOnce250msAfterTheLastKeyWithTheFieldsInOrder) {
    script(QStringLiteral("context_list"), Json{{"ok", true}, {"items", Json::array()}});
    ContextTab tab({});
    ASSERT_TRUE(waitRequests(1));
    // The first load has to end before the typing starts, so that the second request can come only
    // from the search field.
    deliver([&] { return !engine().contextLoading.value(); });
    QLineEdit *search = tab.findChild<QLineEdit *>(QStringLiteral("aqui-filters-search"));
    ASSERT_TRUE(search);
    for (const char *t : {"p", "po", "po-5"}) {
        search->setText(QString::fromLatin1(t));
        advance(100ms);
    }
    // The last key came 100 ms before this point, so this makes 249 ms of silence, one short of
    // the delay. Each earlier key restarted the wait; otherwise the request for "p" would have
    // gone out by now.
    advance(149ms);
    testing_support::pumpEvents();
    EXPECT_EQ(sent(QStringLiteral("context_list")).size(), 1u);
    advance(1ms);
    ASSERT_TRUE(waitRequests(2));
    const auto lists = sent(QStringLiteral("context_list"));
    ASSERT_EQ(lists.size(), 2u);
    // Compared as a list of pairs, so the order of the fields counts too, and numbers are expected
    // as text.
    EXPECT_EQ(fieldsOf(lists[1]), (QList<QPair<QString, QString>>{{"q", "po-5"},
                                                                  {"filter", "active"},
                                                                  {"sector", "all"},
                                                                  {"scope", "mine"},
                                                                  {"audience", "all"},
                                                                  {"limit", "30"}}));
}

// The replies are scripted in the order of the requests: the initial load, the older search held
// back for 3000 ms, then the newest one. The older reply therefore arrives after the list already
// shows the newest, and it must change neither the rows nor the error.
TEST_P(ContextTabTest, ASlowReplyForOlderFiltersNeverReplacesTheNewest) {
    auto list = [](qint64 id, const char *name) {
        return Json{{"ok", true}, {"items", Json::array({Json{{"id", id}, {"name", name}, {"has_messages", true}}})}};
    };
    FakeResponse first = FakeResponse::json(list(1, "Initial"));
    FakeResponse older = FakeResponse::json(list(2, "Older filters"));
    older.delay = 3000ms;
    FakeResponse newer = FakeResponse::json(list(3, "Newest filters"));
    script(QStringLiteral("context_list"), {first, older, newer});
    ContextTab tab({});
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return engine().contextLoaded.value() && !engine().contextLoading.value(); }));
    QLineEdit *search = tab.findChild<QLineEdit *>(QStringLiteral("aqui-filters-search"));
    search->setText(QStringLiteral("older"));
    // Waits out the whole typing delay, so that "older" gets a request of its own instead of
    // merging with the next text.
    advance(250ms);
    ASSERT_TRUE(waitRequests(2));
    search->setText(QStringLiteral("newest"));
    advance(250ms);
    ASSERT_TRUE(waitRequests(3));
    // Loading has to end with the newest reply, although the older request is still unanswered.
    ASSERT_TRUE(deliver([&] { return !engine().contextLoading.value(); }));
    advance(3000ms);  // the older reply lands last
    // The condition is never true, so this pumps events for the full 200 ms and gives the late
    // reply time to be handled before the list is checked.
    testing_support::pumpUntil([] { return false; }, 200ms);
    testing_support::pumpEvents();
    EXPECT_EQ(ctxIds(tab.listing().conversations), (QList<qint64>{3}));
    EXPECT_EQ(engine().contextError.value(), std::nullopt);
}

TEST_P(ContextTabTest, CreatorSearchesOnceAfterTypingAndShowsOnlyTheNewest) {
    FakeResponse initial = FakeResponse::json(Json{{"ok", true}, {"items", Json::array()}});
    FakeResponse older = FakeResponse::json(Json{{"ok", true}, {"items", Json::array({Json{{"id", 1}, {"title", "Old"}}})}});
    older.delay = 3000ms;
    // The bare number 3 among the items is not an object and must be dropped, which is why one
    // result is expected at the end.
    FakeResponse newer = FakeResponse::json(
        Json{{"ok", true}, {"items", Json::array({Json{{"type", "quote"}, {"id", 2}, {"title", "New"}}, Json(3)})}});
    script(QStringLiteral("context_search"), {initial, older, newer});
    ContextCreator creator(QStringLiteral("quotes"));
    // Opening the creator searches without any typing, after the same 250 ms delay and with an
    // empty query.
    advance(250ms);
    ASSERT_TRUE(waitRequests(1));
    EXPECT_EQ(fieldsOf(sent(QStringLiteral("context_search"))[0]),
              (QList<QPair<QString, QString>>{{"q", ""}, {"sector", "quotes"}, {"limit", "20"}}));
    ASSERT_TRUE(deliver([&] { return !creator.searching(); }));
    for (const char *t : {"o", "ol", "old"}) {
        creator.setSearchText(QString::fromLatin1(t));
        advance(100ms);
    }
    // With the 100 ms that followed the last key this reaches the 250 ms delay, so the three keys
    // lead to a single request for "old".
    advance(150ms);
    ASSERT_TRUE(waitRequests(2));
    creator.setSearchText(QStringLiteral("new"));
    advance(250ms);
    ASSERT_TRUE(waitRequests(3));
    EXPECT_EQ(sent(QStringLiteral("context_search")).size(), 3u);
    ASSERT_TRUE(deliver([&] { return !creator.searching(); }));
    advance(3000ms);
    testing_support::pumpUntil([] { return false; }, 200ms);
    ASSERT_EQ(creator.results().size(), 1);
    // The item has no code, so nothing stands before the separator; the title shows that this is
    // the newest reply and not "Old".
    EXPECT_EQ(contextDemandLine(creator.results()[0]), " · New");
}

// The box follows its content until the maximum: two entries need at least 2 * 52 = 104 and fit,
// while nine would need at least 468 and are held at 220.
TEST_P(ContextTabTest, TheResultsBoxGrowsWithItsEntriesUpTo220) {
    auto items = [](int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i) list.push_back(Json{{"id", i + 1}, {"code", "Q" + std::to_string(i)}, {"title", "Demand"}});
        return FakeResponse::json(Json{{"ok", true}, {"items", list}});
    };
    script(QStringLiteral("context_search"), {items(2), items(9)});
    ContextCreator creator(QStringLiteral("quotes"));
    // Gives the creator a fixed, roomy size, so that the measured height comes from the entries
    // and not from a cramped window.
    creator.resize(480, 900);
    advance(250ms);
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return !creator.searching() && creator.results().size() == 2; }));
    auto *box = creator.findChild<QWidget *>(QStringLiteral("context-creator-results-box"));
    ASSERT_TRUE(box);
    EXPECT_GE(box->height(), 2 * 52);  // both entries whole, no scrolling
    EXPECT_LT(box->height(), ContextCreator::kResultsMaxHeight);
    creator.setSearchText(QStringLiteral("q"));
    advance(250ms);
    ASSERT_TRUE(waitRequests(2));
    ASSERT_TRUE(deliver([&] { return !creator.searching() && creator.results().size() == 9; }));
    EXPECT_EQ(box->height(), ContextCreator::kResultsMaxHeight);
}

TEST_P(ContextTabTest, CreateSendsOneRequestAndExplainsRefusals) {
    script(QStringLiteral("context_search"),
           Json{{"ok", true}, {"items", Json::array({Json{{"type", "quote"}, {"id", 12}, {"code", "Q-12"}, {"title", "T"}}})}});
    // Four replies used up in order: a refusal with a known error code, one with its own message,
    // one with neither, and a success.
    script(QStringLiteral("context_create"),
           {FakeResponse::json(Json{{"ok", false}, {"error", "context_already_exists"}}),
            FakeResponse::json(Json{{"ok", false}, {"error", "denied"}, {"message", "Not your demand."}}),
            FakeResponse::json(Json{{"ok", false}}),
            FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", 77}, {"name", "Q-12"}}}})});
    // Three people, one of them a bot, which must not be offered as a member; hence the two people
    // expected below.
    engine().contacts.force({ChatUser::fromJson(Json{{"id", 5}, {"name", "Rui"}}, false),
                             ChatUser::fromJson(Json{{"id", 3}, {"name", "Ana"}}, false),
                             ChatUser::fromJson(Json{{"id", 4}, {"name", "Bot"}, {"is_bot", true}}, false)});
    ContextCreator creator(QStringLiteral("all"));
    EXPECT_EQ(contextCreatorPeople(engine().contacts.value()).size(), 2);
    advance(250ms);
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return creator.results().size() == 1 && !creator.searching(); }));
    auto *create = creator.findChild<QPushButton *>(QStringLiteral("context-creator-create"));
    // Nothing can be created until a demand is chosen.
    EXPECT_FALSE(create->isEnabled());
    creator.choose(0);
    ASSERT_TRUE(create->isEnabled());
    create->click();
    // The first click has already begun a creation, so this one must send nothing; the count of
    // one request is checked after the reply.
    create->click();  // a double tap
    ASSERT_TRUE(waitRequests(2));
    ASSERT_TRUE(deliver([&] { return !creator.creating(); }));
    EXPECT_EQ(sent(QStringLiteral("context_create")).size(), 1u);
    EXPECT_EQ(fieldsOf(sent(QStringLiteral("context_create"))[0]),
              (QList<QPair<QString, QString>>{{"context_type", "quote"}, {"context_id", "12"}}));
    // The server's code "context_already_exists" is turned into the text kept under
    // "context_exists".
    EXPECT_EQ(creator.error(), std::optional<QString>(w(QStringLiteral("context_exists"))));

    // The server's own message, else the tab's error text.
    const QString refusals[] = {QStringLiteral("Not your demand."), w(QStringLiteral("context_error"))};
    // Counts searches and creations together: one search and one creation so far, so the two
    // refusals wait for requests 3 and 4 and the success for 5. The chosen demand survives a
    // refusal, which is why clicking again is enough.
    std::size_t requests = 2;
    for (const QString &expected : refusals) {
        create->click();
        ASSERT_TRUE(waitRequests(++requests));
        ASSERT_TRUE(deliver([&] { return !creator.creating(); }));
        EXPECT_EQ(creator.error(), std::optional<QString>(expected));
    }
    // The ids are sent in the order of choice, 5 before 3, as one JSON text. With nobody chosen
    // the field is left out altogether, as the first request showed.
    creator.toggleMember(5);
    creator.toggleMember(3);
    create->click();
    ASSERT_TRUE(waitRequests(++requests));
    ASSERT_TRUE(deliver([&] { return !creator.creating(); }));
    const auto creates = sent(QStringLiteral("context_create"));
    ASSERT_EQ(creates.size(), 4u);
    EXPECT_EQ(fieldsOf(creates[3]),
              (QList<QPair<QString, QString>>{{"context_type", "quote"}, {"context_id", "12"}, {"member_user_ids", "[5,3]"}}));
    // The conversation from the reply must stand first in the engine's list.
    ASSERT_FALSE(engine().contextConversations.value().isEmpty());
    EXPECT_EQ(engine().contextConversations.value()[0].id, 77);
}

// Runs every test above twice, once for each value of the parameter, with the suffix "Immediate"
// for false and "Delayed" for true.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ContextTabTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
