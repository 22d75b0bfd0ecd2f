/*
 * Covers the service's event stream from its bytes to the calls a listener gets, then notification
 * taps and the on/off switch. EventBlockParser cuts chunks into named events with a JSON object;
 * Notifications opens the stream, remembers seen mails and calls onNew or onSync. The fixture
 * signs in, records these calls and pushes raw blocks through the fake server. Delivery is
 * asynchronous, so a push is followed by a wait before its effect is checked, and the tests
 * advance the time themselves to reach a retry.
 */
#include "ormail_kit/src/core/event_stream.h"
#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "framework/task.h"

namespace ormail_kit::test {
namespace {

// chopped(1) takes off the closing brace so that extra can add raw members before the brace is put
// back: with no rows and an unread count of 3 the data is {"messages":[],"inboxUnread":3}. A
// non-empty extra must therefore start with a comma.
QByteArray newEvent(const Json &rows, const char *extra = "") {
    return "event: new\ndata: " + QByteArray::fromStdString(Json{{"messages", rows}}.dump()).chopped(1) + extra + "}\n\n";
}

TEST(MailEventBlocks, BlocksAndLinesAsTheServiceWritesThem) {
    struct Case {
        const char *name;
        std::vector<QByteArray> chunks;
        std::vector<std::pair<QString, std::string>> events;  // name, data dump
    };
    // A block ends at an empty line, two \n in a row; "\r\n\r\n" has no such pair, so that block
    // stays unfinished. Fields match with colon and space, which is why "data:{}" does not count
    // as data, while the space at the end of "event: b " is trimmed from the name. A block without
    // a name or without a JSON object yields nothing.
    const std::vector<Case> cases = {
        {"one block", {"event: sync\ndata: {\"a\":1}\n\n"}, {{"sync", "{\"a\":1}"}}},
        {"split across chunks", {"event: sy", "nc\ndata: {}", "\n", "\n"}, {{"sync", "{}"}}},
        {"two in one chunk", {"event: a\ndata: {}\n\nevent: b\ndata: {}\n\n"}, {{"a", "{}"}, {"b", "{}"}}},
        {"the last line of a kind counts", {"event: a\nevent: b \ndata: {\"x\":1}\ndata: {\"x\":2}\n\n"}, {{"b", "{\"x\":2}"}}},
        {"no space after the colon", {"event: a\ndata:{}\n\n"}, {}},
        {"no event name", {"data: {}\n\n"}, {}},
        {"data that is not an object", {"event: a\ndata: [1]\n\nevent: b\ndata: nope\n\n"}, {}},
        {"comments and other lines", {": hello\nid: 4\nevent: a\nretry: 9\ndata: {}\n\n"}, {{"a", "{}"}}},
        {"carriage returns are no line ends", {"event: a\r\ndata: {}\r\n\r\n"}, {}},
        {"an unfinished block waits", {"event: a\ndata: {}\n"}, {}},
    };
    for (const Case &c : cases) {
        const auto events = EventBlockParser::parseChunks(c.chunks);
        ASSERT_EQ(events.size(), c.events.size()) << c.name;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].name, c.events[i].first) << c.name;
            EXPECT_EQ(events[i].data.dump(), c.events[i].second) << c.name;
        }
    }
}

TEST(MailEventBlocks, ACharacterSplitAcrossTwoChunksArrivesWhole) {
    const QByteArray block = QStringLiteral("event: new\ndata: {\"subject\":\"会議 ✓\"}\n\n").toUtf8();
    // Cut inside every multi-byte character in turn.
    for (int cut = 1; cut < block.size(); ++cut) {
        // The non-ASCII characters here take three bytes each in UTF-8. Decoding each chunk on its
        // own would turn a cut character into replacement characters, so the parser has to join
        // the bytes before it decodes them.
        const auto events = EventBlockParser::parseChunks({block.left(cut), block.mid(cut)});
        ASSERT_EQ(events.size(), 1u) << cut;
        EXPECT_EQ(QString::fromStdString(events[0].data["subject"].get<std::string>()), QStringLiteral("会議 ✓")) << cut;
    }
}

class MailNotificationsTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
        // Requests sent by the sign-in are dropped, so the counts in the tests begin with the
        // stream's own.
        service->server().clearRequests();
        n().onNew = [this](const std::vector<MailRow> &rows, std::optional<qint64> unread) {
            std::vector<qint64> uids;
            for (const MailRow &r : rows) uids.push_back(r.uid);
            announced.push_back(uids);
            unreads.push_back(unread);
        };
        n().onSync = [this] { ++syncs; };
    }
    Notifications &n() { return Notifications::instance(); }
    int streamRequests() const { return service->count(QStringLiteral("stream")); }
    // Waits for both ends: isOpen() is the client's view, and a push before the server has its
    // stream would reach no one. Asking for exactly 1 also shows that a stream stopped earlier is
    // gone.
    void open() {
        framework::detach(n().startStream());
        ASSERT_TRUE(eventually([&] { return n().isOpen(); }));
        ASSERT_TRUE(pumpUntil([&] { return service->server().openSseStreams() == 1; }));
    }
    void push(const QByteArray &bytes) {
        service->server().sendToSseStreams(bytes);
    }

    std::vector<std::vector<qint64>> announced;
    std::vector<std::optional<qint64>> unreads;
    int syncs = 0;
};

TEST_F(MailNotificationsTest, TheStreamAnnouncesEachMailOnceAndAsksForReloads) {
    open();
    const RecordedRequest r = service->requestsTo(QStringLiteral("stream")).at(0);
    EXPECT_EQ(r.method, QStringLiteral("GET"));
    EXPECT_EQ(r.header("Accept"), "text/event-stream");
    EXPECT_EQ(r.header("Authorization"), "Bearer mail-tok-1");

    push(newEvent(Json::array({FakeMailService::row(7, "A"), FakeMailService::row(8, "B")}), ",\"inboxUnread\":3"));
    ASSERT_TRUE(pumpUntil([&] { return announced.size() == 1; }));
    EXPECT_EQ(announced[0], (std::vector<qint64>{7, 8}));
    EXPECT_EQ(unreads[0], 3);
    // Seen rows are not announced again; an event with only seen rows calls nothing.
    push(newEvent(Json::array({FakeMailService::row(8, "B"), FakeMailService::row(9, "C")})));
    push(newEvent(Json::array({FakeMailService::row(9, "C")})));
    // Events are handled in order, so once this sync is counted the two before it are done, and a
    // size of 2 proves that the repeated row 9 called nothing.
    push("event: sync\ndata: {}\n\n");
    ASSERT_TRUE(pumpUntil([&] { return syncs == 1; }));
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1], (std::vector<qint64>{9}));
    EXPECT_EQ(unreads[1], std::nullopt);

    // Malformed events are dropped whole; rows without a uid are skipped.
    push("event: new\ndata: {\"messages\":{}}\n\n");
    // The row itself is good, but the unread count is text, so uid 20 must not be announced; the
    // third announcement below is 21 alone.
    push("event: new\ndata: {\"messages\":[{\"uid\":20}],\"inboxUnread\":\"x\"}\n\n");
    push("event: new\ndata: {\"messages\":[{\"subject\":\"no uid\"},5,{\"uid\":21}]}\n\n");
    push("event: other\ndata: {}\n\n");
    ASSERT_TRUE(pumpUntil([&] { return announced.size() == 3; }));
    EXPECT_EQ(announced[2], (std::vector<qint64>{21}));
    EXPECT_TRUE(n().isOpen());

    // After a stop the same mail may be announced again.
    finish(n().stopStream());
    EXPECT_TRUE(n().seen().empty());
    open();
    push(newEvent(Json::array({FakeMailService::row(7, "A")})));
    ASSERT_TRUE(pumpUntil([&] { return announced.size() == 4; }));
    EXPECT_EQ(announced[3], (std::vector<qint64>{7}));
}

TEST_F(MailNotificationsTest, AMailOfAnotherMailboxIsAnnouncedThoughItsUidWasSeen) {
    open();
    push(newEvent(Json::array({FakeMailService::row(42, "A")})));
    ASSERT_TRUE(pumpUntil([&] { return announced.size() == 1; }));
    // The stream stays open across the switch: a newer home took it over.
    service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "team@mail.test"}});
    // This makes the other mailbox active. Uids are counted per mailbox, so 42 is now a different
    // mail; its second copy is a repeat and stays silent, which leaves two announcements.
    finish(state().refreshMe());
    push(newEvent(Json::array({FakeMailService::row(42, "B")})));
    push(newEvent(Json::array({FakeMailService::row(42, "B")})));
    push("event: sync\ndata: {}\n\n");
    ASSERT_TRUE(pumpUntil([&] { return syncs == 1; }));
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1], (std::vector<qint64>{42}));
}

TEST_F(MailNotificationsTest, AFailingListenerDoesNotCloseTheStream) {
    n().onSync = [this] {
        ++syncs;
        throw std::runtime_error("listener failed");
    };
    open();
    // Both events come in one write, so the second call shows that the exception from the first
    // did not end the reading.
    push("event: sync\ndata: {}\n\nevent: sync\ndata: {}\n\n");
    ASSERT_TRUE(pumpUntil([&] { return syncs == 2; }));
    EXPECT_TRUE(n().isOpen());
}

TEST_F(MailNotificationsTest, AnEndedStreamOpensAgainFiveSecondsLaterEachTime) {
    open();
    for (int round = 1; round <= 2; ++round) {
        service->server().endSseStreams();
        ASSERT_TRUE(pumpUntil([&] { return !n().isOpen() && n().retrying(); })) << round;
        // One tick before the delay ends nothing may be sent. The second round waits just as long,
        // so the delay does not grow with repeated endings.
        advance(Notifications::kRetry - framework::Duration(1));
        EXPECT_EQ(streamRequests(), round);
        advance(framework::Duration(1));
        ASSERT_TRUE(eventually([&] { return n().isOpen(); })) << round;
        EXPECT_EQ(streamRequests(), round + 1);
    }
}

TEST_F(MailNotificationsTest, AnErrorPageOrNoReplyIsRetriedWhileWanted) {
    service->script(QStringLiteral("GET"), QStringLiteral("stream"),
                    FakeResponse::text("<html>Bad gateway</html>", 502, "text/html"));
    FakeResponse drop;
    drop.dropConnection = true;
    for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), QStringLiteral("stream"), drop);
    framework::detach(n().startStream());
    // The error page is read like a stream that ends: a retry 5 s later.
    ASSERT_TRUE(pumpUntil([&] { return n().retrying(); }));
    EXPECT_TRUE(announced.empty());
    advance(Notifications::kRetry);
    ASSERT_TRUE(pumpUntil([&] { return n().retrying(); }));  // the dropped connection: again
    service->clearScripts();
    // The transport may already have sent a request the next drop answered (it resends once on a
    // connection the server closed), so a further retry can be due before the stream opens.
    ASSERT_TRUE(eventually([&] {
        // Advancing inside the condition lets each further retry fall due; a single advance could
        // leave the last one pending.
        if (n().retrying()) advance(Notifications::kRetry);
        return n().isOpen();
    }));

    // Stopped while waiting: nothing opens any more.
    service->server().endSseStreams();
    ASSERT_TRUE(pumpUntil([&] { return n().retrying(); }));
    // A retry is already waiting here, so the stop has to cancel it; twice the delay then passes
    // to show that no request follows.
    const int before = streamRequests();
    finish(n().stopStream());
    advance(Notifications::kRetry * 2);
    EXPECT_EQ(streamRequests(), before);
    EXPECT_FALSE(n().retrying());
}

TEST_F(MailNotificationsTest, ARefusedTokenWaitsForTheNextStart) {
    service->revokeAll();
    // With an empty ticket the new sign-in fails, so the refused token is dropped and nothing
    // replaces it.
    host.tickets = {QString()};  // the new sign-in fails too
    framework::detach(n().startStream());
    ASSERT_TRUE(eventually([&] { return streamRequests() == 1 && !state().token(); }));
    pumpEvents();
    EXPECT_FALSE(n().isOpen());
    EXPECT_FALSE(n().retrying());  // no token at the retry decision
    advance(Notifications::kRetry * 2);
    EXPECT_EQ(streamRequests(), 1);
    // The stream is still wanted: the missing token, not a stop, holds back the retry.
    EXPECT_TRUE(n().wanted());
}

TEST_F(MailNotificationsTest, AStopWhileOpeningClosesTheNewStreamAndAStartAfterItOpensOne) {
    FakeResponse slow;
    // The reply comes after 3 s and then stays open, which leaves time to stop while the request
    // is under way.
    slow.sse = {{": open\n\n", std::chrono::milliseconds(0)}};
    slow.closeAfterSse = false;
    slow.delay = 3000ms;
    service->script(QStringLiteral("GET"), QStringLiteral("stream"), slow);
    framework::detach(n().startStream());
    framework::detach(n().startStream());  // joins: one request
    ASSERT_TRUE(pumpUntil([&] { return streamRequests() == 1; }));
    finish(n().stopStream());
    advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return service->server().openSseStreams() == 0; }));
    pumpEvents();
    EXPECT_FALSE(n().isOpen());
    EXPECT_EQ(streamRequests(), 1);

    // Stopped and started again while the first open is under way: the later start wins.
    service->script(QStringLiteral("GET"), QStringLiteral("stream"), slow);
    framework::detach(n().startStream());
    ASSERT_TRUE(pumpUntil([&] { return streamRequests() == 2; }));
    finish(n().stopStream());
    framework::detach(n().startStream());
    advance(3000ms);
    // This wait also accepts a pending retry; the next one demands an open stream and exactly one
    // on the server, so the stopped open may not leave a second connection behind.
    ASSERT_TRUE(eventually([&] { return n().isOpen() || n().retrying(); }));
    ASSERT_TRUE(eventually([&] { return n().isOpen() && service->server().openSseStreams() == 1; }));
}

TEST_F(MailNotificationsTest, TapsNameAFolderAndAUid) {
    struct Case {
        const char *payload;
        std::optional<NotificationTap> tapped;
    };
    // A payload is folder, bar and uid, with exactly one bar. A uid that is no number becomes 0
    // and still gives a tap, while a missing or second bar gives none.
    const Case cases[] = {{"INBOX|42", NotificationTap{"INBOX", 42}},
                          {"INBOX|abc", NotificationTap{"INBOX", 0}},
                          {"INBOX|1|2", std::nullopt},
                          {"INBOX", std::nullopt},
                          {"", std::nullopt}};
    for (const Case &c : cases) {
        // Cleared each time, or the cases that expect no tap would see the value of the one
        // before.
        n().tapped.set(std::nullopt);
        n().handleTap(QString::fromLatin1(c.payload));
        EXPECT_EQ(n().tapped.value(), c.tapped) << c.payload;
    }
}

TEST_F(MailNotificationsTest, TheSwitchStoresItsStateAndTheDesktopGrantsNothing) {
    EXPECT_FALSE(finish(n().setEnabled(false)));
    EXPECT_EQ(platform::Preferences::I().getBool(QStringLiteral("ormail_embed_notify_new_mail")), false);
    EXPECT_TRUE(n().initialised());
    // The result is the state reached, not the one asked for: without permission the switch stays
    // off.
    EXPECT_FALSE(finish(n().setEnabled(true)));  // the desktop is never asked
    EXPECT_FALSE(n().enabled());
    EXPECT_FALSE(n().permitted());
}

} // namespace
} // namespace ormail_kit::test
