// The agent conversation: its calls in both protocols as transcripts against
// a scripted office source (answering at once and later on the clock), its
// poll, pause and close, the footer, button and label rules, and the panel.

#include "orvane_sales_design_tv/office/office_city.h"

#include "testing/fake_app_lifecycle.h"
#include "testing/fake_office_source.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>

namespace orvane_sales_design_tv {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeOfficeSource;
using testing_support::pumpEvents;
using Failure = FakeOfficeSource::Failure;
using Kind = OfficeAgentChat::Row::Kind;

// Drives the conversation object and its panel against a fake clock and a fake source that logs
// each call as a line of text. A test sets the answers, opens the dialog, lets the clock run until
// the source is quiet, and then compares the transcript, the state and the derived rows and
// footer. The fixture's thread and chat documents are the server side: a test changes them and the
// next load brings the change in. Tests on the fixture run once with immediate answers and once
// with delayed ones, so the expectations must hold for both timings.
QString qs(const char *s) { return QString::fromUtf8(s); }

// The access answer: the panel's texts under "ov3_chat_", the thread
// protocol when `v2`.
Json accessAnswer(bool v2) {
    Json a{{"allowed", true},
           {"copy",
            {{"ov3_chat_unavailable", "Unreachable"},
             {"ov3_chat_write", "You"},
             {"ov3_chat_thread_empty", "Nothing yet"},
             {"ov3_chat_st_working", "Working…"},
             {"ov3_chat_delivered", "Delivered"},
             {"ov3_chat_pending", "On its way"}}}};
    // The note protocol is marked by leaving the key out, not by a lower number.
    if (v2)
        a["talk_version"] = 2;
    return a;
}

// Capabilities under which both protocols allow writing: the thread tests rely on can_talk, the
// note tests on can_delegate together with an available bridge.
const Json kCanAll{{"can_talk", true}, {"can_delegate", true}, {"bridge", {{"available", true}}}};

// Holds the fake source, the documents it serves and the dialog under test. The integer parameter
// is the source's answer delay.
class OfficeCityTest : public testing_support::FakeClockTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // The base class goes first because the source's delays run on the clock that it provides.
        FakeClockTest::SetUp();
        source = std::make_shared<FakeOfficeSource>();
        source->setDelay(delay());
        source->answer(qs("access"), accessAnswer(true));
        // The document is read through this at the moment of the call, not copied here. That lets
        // a test assign to thread or chat between two polls and see the new content at the next
        // load.
        source->answer(qs("talk"), [this](const Json &) { return thread; });
        source->answer(qs("chat"), [this](const Json &) { return chat; });
    }
    void TearDown() override {
        // Window, panel task and dialog go before the clock moves, so no poll of theirs can start
        // during the long advance. The source's open waits then end while clock and event loop
        // still work, and the base class is torn down last.
        panelWindow.reset();
        panelShown.reset();
        talk.reset();
        pumpEvents();
        clock.advance(10min);  // ends the source's waits
        pumpEvents();
        FakeClockTest::TearDown();
    }
    framework::Duration delay() const { return framework::Duration(GetParam()); }

    OfficeAgentChat &open(Json item, Json copy = Json::object(), const char *lang = "en") {
        // Replaces any earlier dialog, which is destroyed here, so a reference returned by a
        // previous call dangles after the next one. Tests that open several dialogs take a new
        // reference each time.
        talk = std::make_unique<OfficeAgentChat>(source, qs(lang), std::move(item), std::move(copy));
        talk->open();
        settle();
        return *talk;
    }
    // Runs the clock until the source has answered every call.
    void settle() {
        // Each round moves by one answer delay, and by at least 1 ms so that the clock also
        // advances when the delay is zero. Several rounds are needed because a load chains calls:
        // talk or chat is asked only after access has answered. The limit of 50 keeps a source
        // that never falls quiet from hanging the test.
        for (int i = 0; i < 50 && source->pending() > 0; ++i)
            advance(std::max(delay(), 1ms));
        pumpEvents();
    }
    // Runs a request of the dialog to its end.
    void run(QCoro::Task<void> &&task) {
        // The task runs up to its first wait as soon as it is started; the loop then feeds it
        // clock time until it ends. A task still open after 50 rounds fails the assertion instead
        // of blocking.
        auto running = testing_support::start(std::move(task));
        for (int i = 0; i < 50 && !running.done(); ++i)
            advance(std::max(delay(), 1ms));
        ASSERT_TRUE(running.done());
    }
    // The clock moves on by `d` in total, the source answering on the way.
    void wait(framework::Duration d) {
        advance(d);
        // The advance may have started a poll whose answer is still due, so the wait goes on until
        // that answer is in.
        settle();
    }
    // Opens the panel for the thread "agent:1" over a 900 × 600 window;
    // `panelShown` ends when it closes.
    OfficeAgentChatPanel *openPanel() {
        panelWindow = std::make_unique<QWidget>();
        panelWindow->resize(900, 600);
        panelWindow->show();
        // The task returned for the panel is kept in panelShown, so a test can ask whether the
        // conversation has ended while the panel itself is found through the window.
        panelShown.emplace(testing_support::start(showOfficeAgentConversation(
            panelWindow.get(), Json::object(), qs("en"), source, Json{{"thread", "agent:1"}})));
        settle();
        return panelWindow->findChild<OfficeAgentChatPanel *>();
    }
    QStringList transcript() const { return source->transcript(); }
    // The body of the last POST.
    Json lastPost() const {
        // Walks the log from its end, because a successful send is followed by the GET of the
        // reload. Without any POST it returns a null value.
        for (auto it = source->log().rbegin(); it != source->log().rend(); ++it)
            if (it->method == QLatin1String("post"))
                return it->data;
        return Json();
    }

    // Declared first among the members, so it is destroyed after the dialog and the source that
    // are declared below it.
    testing_support::FakeAppLifecycle lifecycle;
    std::shared_ptr<FakeOfficeSource> source;
    // The starting thread document: everything allowed and no messages, which makes the list show
    // its empty line.
    Json thread = Json{{"capabilities", kCanAll}, {"messages", Json::array()}};
    Json chat = Json{{"capabilities", kCanAll}, {"agent", {{"messages", Json::array({"Hello"})}}}};
    std::unique_ptr<OfficeAgentChat> talk;
    std::unique_ptr<QWidget> panelWindow;
    std::optional<testing_support::Running<void>> panelShown;
};

// With 0 the source answers within the call itself; with 300 each answer needs the clock, so other
// events can fall between a call and its answer.
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OfficeCityTest, ::testing::Values(0, 300));

TEST(OfficeCityReaders, IllTypedPartsReadAsEmpty) {
    const Json map{{"a", 1}};
    for (const Json &v : {Json(), Json(3), Json("x"), Json::array({map})})
        EXPECT_EQ(cityMap(v), Json::object()) << v.dump();
    EXPECT_EQ(cityMap(map), map);
    EXPECT_TRUE(cityList(map).empty());
    EXPECT_TRUE(cityList(Json("x")).empty());
    // Of the six entries just the two maps stay, in their order; the number, the text, the null
    // and the nested list are dropped without an error.
    const std::vector<Json> kept = cityList(Json::array({map, 1, "x", Json(), Json::array(), Json{{"b", 2}}}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1], (Json{{"b", 2}}));
    // A whole number stored as floating point is written without its fraction, so 2.0 reads as
    // "2", and a null reads as empty text rather than as "null".
    EXPECT_EQ(cityText(Json{{"n", 2.0}, {"z", nullptr}}, "n"), qs("2"));
    EXPECT_EQ(cityText(Json{{"z", nullptr}}, "z"), QString());
}

TEST_P(OfficeCityTest, ThreadProtocolLoadSendAndAdoptedThread) {
    // The server names a more specific thread than the one asked for. The dialog takes that name
    // over, and later loads and sends must use it.
    thread["thread"] = "agent:7/main";
    OfficeAgentChat &c = open(Json{{"thread", "agent:7"}, {"title", "Ada"}});
    EXPECT_EQ(transcript(), (QStringList{qs("get access en"), qs("get talk en {\"thread\":\"agent:7\"}")}));
    EXPECT_TRUE(c.state().talkV2);
    EXPECT_EQ(c.state().thread, qs("agent:7/main"));
    EXPECT_EQ(c.rows().front().text, qs("Nothing yet"));
    // Idle: the next load in 4 s, without the access call, on the adopted thread.
    EXPECT_EQ(clock.nextDue(), OfficeAgentChat::kIdlePoll);
    source->clearLog();
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(transcript(), (QStringList{qs("get talk en {\"thread\":\"agent:7/main\"}")}));

    source->clearLog();
    // Both answers must report the running turn: the POST answer sets it first, and the reload
    // right after the send replaces it with what the thread document says.
    source->answerPost(qs("talk"), Json{{"ok", true}, {"turn", {{"state", "working"}}}});
    thread["turn"] = Json{{"state", "working"}};
    // The spaces and the line break around the text are there to be trimmed; the expected POST
    // below holds the bare sentence.
    c.setInput(qs("  Draft the report\n "));
    run(c._send());
    ASSERT_EQ(source->log().size(), 2u);
    // The nonce is random, so it is read from the logged POST, checked for its form of 32
    // lowercase hex digits, and then put into the expected transcript.
    const QString nonce = QString::fromStdString(source->log()[0].data.value("nonce", ""));
    EXPECT_TRUE(QRegularExpression(qs("^[0-9a-f]{32}\\z")).match(nonce).hasMatch()) << nonce.toStdString();
    EXPECT_EQ(transcript(), (QStringList{qs("post talk en {\"op\":\"talk\",\"thread\":\"agent:7/main\",\"lang\":\"en\","
                                           "\"text\":\"Draft the report\",\"nonce\":\"") +
                                             nonce + qs("\"}"),
                                         qs("get talk en {\"thread\":\"agent:7/main\"}")}));
    EXPECT_EQ(c.state().input, QString());
    EXPECT_EQ(c.state().nonce, QString());
    EXPECT_FALSE(c.state().sending);
    // A running turn: the send waits, the poll runs every 0.5 s and shows its state.
    EXPECT_TRUE(c._turnActive());
    EXPECT_FALSE(c.footer().sendEnabled);
    EXPECT_EQ(c.rows().back().kind, Kind::Turn);
    EXPECT_EQ(c.rows().back().text, qs("Working…"));
    EXPECT_EQ(clock.nextDue(), OfficeAgentChat::kTurnPoll);
    // The server ends the turn and delivers both messages together, so one poll has to drop the
    // turn row, enable sending and return to the idle interval.
    thread["turn"] = Json{{"state", "done"}};
    thread["messages"] = Json::array({Json{{"id", 1}, {"role", "user"}, {"text", "Draft the report"}},
                                      Json{{"id", 2}, {"text", "On it."}}});
    wait(OfficeAgentChat::kTurnPoll);
    EXPECT_FALSE(c._turnActive());
    EXPECT_TRUE(c.footer().sendEnabled);
    EXPECT_EQ(clock.nextDue(), OfficeAgentChat::kIdlePoll);
    // The two messages are the whole list: a turn in the state "done" adds no row of its own.
    ASSERT_EQ(c.rows().size(), 2u);
    EXPECT_EQ(c.rows()[1].card.text, qs("On it."));
}

TEST_P(OfficeCityTest, NoteProtocolLoadSendAndReceipt) {
    source->answer(qs("access"), accessAnswer(false));
    source->answerPost(qs("chat"), Json{{"ok", true}, {"receipt", "r9"}});
    // The numeric key shows two encodings: the GET sends it as the text "42", while the POST body
    // further down keeps the number 42.
    OfficeAgentChat &c = open(Json{{"key", 42}, {"title", "Invoice run"}}, Json::object(), "jp");
    EXPECT_EQ(transcript(), (QStringList{qs("get access jp"), qs("get chat jp {\"key\":\"42\"}")}));
    EXPECT_FALSE(c.state().talkV2);
    EXPECT_EQ(c.footer().maxChars, OfficeAgentChat::kMaxNoteChars);

    source->clearLog();
    // Set before the send because the reload after the POST already asks for the receipt's status.
    chat["receipt"] = Json{{"status", "delivered"}};
    c.setInput(qs("Please check the totals"));
    run(c._send());
    const QString nonce = QString::fromStdString(source->log()[0].data.value("nonce", ""));
    // The receipt id from the POST answer goes along as a parameter of the following GET, which is
    // how the dialog learns what became of the note.
    EXPECT_EQ(transcript(), (QStringList{qs("post chat jp {\"op\":\"note\",\"key\":42,\"lang\":\"jp\","
                                           "\"text\":\"Please check the totals\",\"nonce\":\"") +
                                             nonce + qs("\"}"),
                                         qs("get chat jp {\"key\":\"42\",\"receipt\":\"r9\"}")}));
    EXPECT_EQ(c.state().receipt, qs("r9"));
    EXPECT_EQ(c.rows().back().kind, Kind::Receipt);
    EXPECT_EQ(c.rows().back().text, qs("Delivered"));
    // A receipt without a status reads as pending.
    chat["receipt"] = Json::object();
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(c.state().receiptStatus, qs("pending"));
    EXPECT_EQ(c.rows().back().text, qs("On its way"));
}

TEST_P(OfficeCityTest, ATaskItemTalksOnItsTaskThread) {
    // An item with a key but no thread still uses the thread protocol when the server offers it;
    // the thread name is then built as "task:" plus the key, here "task:k1".
    open(Json{{"key", "k1"}, {"title", "Import"}});
    EXPECT_EQ(transcript().last(), qs("get talk en {\"thread\":\"task:k1\"}"));
}

TEST_P(OfficeCityTest, FailedCallsShowTheErrorLineAndPollingGoesOn) {
    // A failed access leaves the texts empty: the error comes from the opener's copy.
    source->fail(qs("access"), Failure::Network);
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}}, Json{{"unavailable", "Offline"}});
    // A load whose access call fails stops there: no talk request follows, yet the next load is
    // scheduled as usual.
    EXPECT_EQ(transcript(), QStringList{qs("get access en")});
    EXPECT_EQ(c.state().error, qs("Offline"));
    EXPECT_EQ(c.rows().back().kind, Kind::Error);
    EXPECT_EQ(clock.nextDue(), OfficeAgentChat::kIdlePoll);
    // An access answer without texts is asked again at the next load.
    source->answer(qs("access"), Json{{"allowed", true}, {"talk_version", 2}});
    // This answer allows the conversation but brings no texts, so access counts as not yet loaded.
    // Two idle intervals give two loads and therefore two access calls, where a dialog that has
    // its texts would make none.
    source->clearLog();
    wait(OfficeAgentChat::kIdlePoll);
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(source->count(qs("access")), 2);
    EXPECT_EQ(c.state().error, QString());

    // A failed load keeps the thread shown; the next one clears the error.
    source->answer(qs("access"), accessAnswer(true));
    // The kept message arrives with the same load that finally brings the server texts, which is
    // why the failure below shows "Unreachable" instead of the opener's "Offline".
    thread["messages"] = Json::array({Json{{"id", 5}, {"text", "Kept"}}});
    wait(OfficeAgentChat::kIdlePoll);
    // The failure hits one call, so the error line appears after this interval and is gone after
    // the following one.
    source->fail(qs("talk"), Failure::Http);
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(c.state().error, qs("Unreachable"));
    EXPECT_EQ(c.rows()[0].card.text, qs("Kept"));
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(c.state().error, QString());
}

TEST_P(OfficeCityTest, AFailedSendKeepsTextAndNonceAndAnEditMakesANewOne) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    // Queues two network failures, so that the first send fails and its text and nonce have to
    // stay for a retry.
    source->fail(qs("talk"), Failure::Network, 2);
    c.setInput(qs("hello"));
    run(c._send());
    EXPECT_EQ(c.state().error, qs("Unreachable"));
    EXPECT_EQ(c.state().input, qs("hello"));
    const std::string first = lastPost().value("nonce", "");
    run(c._send());
    // The retry sends unchanged text and so carries the same nonce, which marks both POSTs as one
    // message. Editing the text to "hello!" makes it another message with a nonce of its own.
    EXPECT_EQ(lastPost().value("nonce", ""), first);
    c.setInput(qs("hello!"));
    run(c._send());
    EXPECT_NE(lastPost().value("nonce", ""), first);
    EXPECT_EQ(lastPost().value("nonce", "").size(), 32u);
    EXPECT_EQ(c.state().input, QString());
    // Blank input sends nothing.
    source->clearLog();
    // Only white space is left after trimming to nothing, so the send returns before it makes a
    // nonce or a call.
    c.setInput(qs("  \n "));
    run(c._send());
    EXPECT_TRUE(transcript().isEmpty());
}

TEST_P(OfficeCityTest, SendsAndAnswersDoNotOverlap) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    // Slows the talk call in both runs, so the first send is still open when the other requests
    // arrive even where the source otherwise answers at once.
    source->setDelay(qs("talk"), 1s);
    source->clearLog();
    c.setInput(qs("one"));
    auto first = testing_support::start(c._send());
    EXPECT_TRUE(c.state().sending);
    EXPECT_FALSE(c.footer().sendEnabled);
    // The second send and the proposal answer find a request under way and return at once. They
    // are finished without a clock step, and the transcript still holds one POST.
    auto second = testing_support::start(c._send());
    auto answer = testing_support::start(c._proposal(Json{{"id", 3}}, qs("dismiss")));
    EXPECT_TRUE(second.done());
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(transcript().size(), 1);
    // The send needs more than one step, since after the POST it also waits for the reload, and
    // each of the two takes 1 s.
    for (int i = 0; i < 10 && !first.done(); ++i)
        advance(1s);
    EXPECT_TRUE(first.done());
    EXPECT_FALSE(c.state().sending);
}

TEST_P(OfficeCityTest, ProposalAnswersPostTheirOpAndReload) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    struct Case {
        Json id;
        const char *mode;
        const char *body;
    };
    // Accepting as a note or as a task shares the op "confirm" and differs in mode, while a
    // dismissal has no mode. The ids show the conversion to a whole number: the text "13" is sent
    // as 13 and 14.0 as 14.
    const Case cases[] = {
        {12, "note", R"({"op":"confirm","mode":"note","message_id":12,"lang":"en"})"},
        {"13", "task", R"({"op":"confirm","mode":"task","message_id":13,"lang":"en"})"},
        {14.0, "dismiss", R"({"op":"dismiss","message_id":14,"lang":"en"})"},
    };
    for (const Case &k : cases) {
        source->clearLog();
        run(c._proposal(Json{{"id", k.id}, {"proposal", {{"status", "open"}}}}, qs(k.mode)));
        EXPECT_EQ(transcript(), (QStringList{qs("post talk en ") + qs(k.body), qs("get talk en {\"thread\":\"agent:1\"}")}))
            << k.mode;
        // The sending flag must fall again after each answer, or the next case's request would be
        // turned away as overlapping.
        EXPECT_FALSE(c.state().sending);
    }
    source->fail(qs("talk"), Failure::Http);
    run(c._proposal(Json{{"id", 1}}, qs("note")));
    EXPECT_EQ(c.state().error, qs("Unreachable"));
}

TEST_P(OfficeCityTest, PausedWhileTheApplicationIsInactive) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    source->clearLog();
    lifecycle.report(false);
    EXPECT_TRUE(c.state().paused);
    // A minute covers many idle intervals, so a poll that survived the pause would show in the
    // transcript. The empty clock proves that the timer was removed, not merely ignored when it
    // fires.
    wait(60s);
    EXPECT_TRUE(transcript().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0u);
    lifecycle.report(true);
    settle();
    // Becoming active again loads at once instead of waiting for the rest of an interval, and then
    // normal polling resumes. Access is not asked again because its texts are already there.
    EXPECT_EQ(transcript(), QStringList{qs("get talk en {\"thread\":\"agent:1\"}")});
    EXPECT_EQ(clock.nextDue(), OfficeAgentChat::kIdlePoll);
    // Paused in the middle of a load: it ends without scheduling the next.
    if (delay().count() > 0) {
        // Meaningful just for the delayed run, as an immediate answer leaves no moment in the
        // middle of a load. The advance starts the poll's GET, the pause comes while it waits, and
        // the late answer must clear loading without setting a timer.
        source->clearLog();
        advance(OfficeAgentChat::kIdlePoll);
        lifecycle.report(false);
        settle();
        EXPECT_EQ(transcript().size(), 1);
        EXPECT_EQ(clock.pendingCount(), 0u);
        EXPECT_FALSE(c.state().loading);
    }
}

TEST_P(OfficeCityTest, AnswersAfterClosingChangeNothing) {
    source->setDelay(1s);
    // Built directly instead of through open(), which would run the clock until the answers are
    // in; here the access call has to be still open when the dialog closes.
    talk = std::make_unique<OfficeAgentChat>(source, qs("en"), Json{{"thread", "agent:1"}}, Json::object());
    talk->open();
    int changes = 0;
    QObject::connect(talk.get(), &OfficeAgentChat::changed, [&] { ++changes; });
    talk->close();
    // The first second lets the access answer land on the closed dialog. The second one would
    // expose a talk request that followed it.
    advance(1s);
    advance(1s);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(talk->state().serverCopy.empty());
    EXPECT_EQ(source->count(qs("talk")), 0);
    EXPECT_EQ(clock.pendingCount(), 0u);

    // A send whose answer lands after the dialog is gone.
    talk = std::make_unique<OfficeAgentChat>(source, qs("en"), Json{{"thread", "agent:1"}}, Json::object());
    // This time the dialog loads fully first, one second for access and one for the thread, so the
    // send is the sole request left open.
    talk->open();
    advance(1s);
    advance(1s);
    talk->setInput(qs("bye"));
    auto sending = testing_support::start(talk->_send());
    // Destroys the dialog while its own coroutine waits for the POST. The task must still run to
    // its end without an error, so after the wait it may not touch the dialog before knowing that
    // it is alive.
    talk.reset();
    advance(1s);
    EXPECT_TRUE(sending.done());
    EXPECT_FALSE(sending.error());
}

// Mended: a poll under way when a send lands may bring a document from
// before it; the next load then runs at once instead of in 4 s.
TEST_P(OfficeCityTest, ALoadUnderWayDuringASendIsFollowedAtOnce) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    source->setDelay(qs("talk"), 2s);
    source->answerPost(qs("talk"), Json{{"ok", true}, {"turn", Json::object()}});
    source->clearLog();
    // Starts the poll whose answer will be out of date: it is asked before the message is sent and
    // lands 2 s later.
    advance(OfficeAgentChat::kIdlePoll);  // the poll's GET waits 2 s
    ASSERT_TRUE(c.state().loading);
    // Later calls answer at once, while the GET already waiting keeps its 2 s. This way the POST
    // overtakes the poll.
    source->setDelay(qs("talk"), 0ms);
    c.setInput(qs("now"));
    run(c._send());
    // The send has ended, but the old GET is still open, so its reload could not start and has to
    // be remembered for later.
    EXPECT_TRUE(c.state().loading);
    // The old answer lands here and the remembered load follows in the same step, well before an
    // idle interval has passed.
    advance(2s);
    pumpEvents();
    EXPECT_EQ(source->count(qs("talk")), 2) << transcript().join(u'\n').toStdString();
}

// Mended: text typed while a message is on its way is not wiped by its success.
TEST_P(OfficeCityTest, TextTypedDuringASendStays) {
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    source->setDelay(qs("talk"), 1s);
    c.setInput(qs("first"));
    auto sending = testing_support::start(c._send());
    // Changes the field between the POST and its answer. On success the input is emptied only if
    // it still holds what was sent; the nonce is dropped in any case, so the longer text goes out
    // later as a new message.
    c.setInput(qs("first, and more"));
    for (int i = 0; i < 5 && !sending.done(); ++i)
        advance(1s);
    ASSERT_TRUE(sending.done());
    EXPECT_EQ(c.state().input, qs("first, and more"));
    EXPECT_EQ(c.state().nonce, QString());
}

TEST_P(OfficeCityTest, TextLookupFallsBackFromServerToCopyToKey) {
    // The server texts count only under their prefix, so the bare "write" is not used. The null
    // entry stands for a text that exists but has no value.
    source->answer(qs("access"), Json{{"copy", {{"ov3_chat_write", "Server"}, {"write", "bare"}, {"ov3_chat_nul", nullptr}}},
                                     {"talk_version", 2}});
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}}, Json{{"write", "Copy"}, {"host", "Copy host"}, {"n", 3}});
    // Traces the three steps: "write" is found at the server although the copy has it too, "host"
    // only in the copy, and "permission" in neither, so the key itself is shown. The number 3 is
    // turned into text and the null entry counts as missing.
    EXPECT_EQ(c.chatText(qs("write")), qs("Server"));
    EXPECT_EQ(c.chatText(qs("host")), qs("Copy host"));
    EXPECT_EQ(c.chatText(qs("n")), qs("3"));
    EXPECT_EQ(c.chatText(qs("nul")), qs("nul"));
    EXPECT_EQ(c.chatText(qs("permission")), qs("permission"));
}

TEST_P(OfficeCityTest, FooterFollowsCapabilitiesAndRequests) {
    struct Case {
        bool v2;
        Json caps;
        const char *turn;
        bool canWrite;
        const char *line;
        bool sendEnabled;
    };
    // Cannot talk, but may delegate and has no bridge, the combination for which the footer names
    // the host as the reason.
    const Json away{{"can_talk", false}, {"can_delegate", true}, {"bridge", {{"available", false}}}};
    // Values that look like consent but are not the boolean true; they must not open the footer.
    const Json none{{"can_talk", "yes"}, {"can_delegate", 1}};
    // Where writing is barred, the line reads "host" if can_delegate is true but no bridge is
    // available, and "permission" otherwise. A bridge that is not a map counts as unavailable. The
    // send flag follows running requests and turns, not rights, so it stays true in rows that may
    // not write.
    const Case cases[] = {
        {true, kCanAll, "", true, "", true},
        {true, kCanAll, "working", true, "", false},
        {true, kCanAll, "done", true, "", true},
        {true, away, "", false, "host", true},
        {true, none, "", false, "permission", true},
        {true, Json(7), "", false, "permission", true},
        {false, kCanAll, "", true, "", true},
        {false, Json{{"can_talk", true}, {"can_delegate", true}, {"bridge", {{"available", false}}}}, "", false, "host", true},
        {false, Json{{"can_delegate", true}, {"bridge", true}}, "", false, "host", true},
        {false, Json{{"can_talk", true}}, "", false, "permission", true},
    };
    for (const Case &k : cases) {
        source->answer(qs("access"), accessAnswer(k.v2));
        // The documents are replaced before the dialog opens, as its first load reads them; each
        // case gets a dialog of its own, so no turn or error carries over.
        thread = Json{{"capabilities", k.caps}, {"turn", {{"state", k.turn}}}};
        chat = Json{{"capabilities", k.caps}};
        OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
        const OfficeAgentChat::Footer f = c.footer();
        const std::string what = (k.v2 ? "thread " : "note ") + k.caps.dump() + " " + k.turn;
        EXPECT_EQ(f.canWrite, k.canWrite) << what;
        EXPECT_EQ(f.line, qs(k.line)) << what;
        EXPECT_EQ(f.sendEnabled, k.sendEnabled) << what;
        EXPECT_EQ(f.maxChars, k.v2 ? OfficeAgentChat::kMaxThreadChars : OfficeAgentChat::kMaxNoteChars) << what;
    }
}

TEST_P(OfficeCityTest, ProposalButtonsFollowDelegationAndNotes) {
    struct Case {
        bool canAct;
        Json proposal;
        QStringList buttons;
    };
    // A proposal that can become a note offers note, the alternative task button and dismiss;
    // otherwise the plain task button takes the lead. Without the right to act just dismiss
    // remains, and a proposal that is not open, or not a map, has no buttons.
    const Case cases[] = {
        {true, Json{{"status", "open"}, {"can_note", true}},
         {qs("office-chat-note"), qs("office-chat-task-alt"), qs("office-chat-dismiss")}},
        {true, Json{{"status", "open"}, {"can_note", false}}, {qs("office-chat-task"), qs("office-chat-dismiss")}},
        {true, Json{{"status", "open"}}, {qs("office-chat-task"), qs("office-chat-dismiss")}},
        {false, Json{{"status", "open"}, {"can_note", true}}, {qs("office-chat-dismiss")}},
        {true, Json{{"status", "accepted"}, {"can_note", true}}, {}},
        {true, Json("open"), {}},
    };
    for (const Case &k : cases) {
        OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
        // Calls the card builder directly with the right to act as an argument, so the buttons are
        // tested apart from the capabilities in the thread document.
        const OfficeAgentChat::Card card = c._talkMessage(Json{{"id", 1}, {"proposal", k.proposal}}, k.canAct);
        QStringList names;
        for (const auto &b : card.buttons) {
            names << b.name;
            EXPECT_TRUE(b.enabled);
        }
        EXPECT_EQ(names, k.buttons) << k.proposal.dump();
    }
    // All of them wait while a request is sending.
    OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
    // Keeps the POST open in both runs, so the card below is built while the dialog is sending.
    source->setDelay(qs("talk"), 1s);
    c.setInput(qs("x"));
    auto sending = testing_support::start(c._send());
    const OfficeAgentChat::Card waiting = c._talkMessage(Json{{"proposal", {{"status", "open"}}}}, true);
    ASSERT_EQ(waiting.buttons.size(), 2u);
    for (const auto &b : waiting.buttons)
        EXPECT_FALSE(b.enabled) << b.name.toStdString();
    // One second for the POST and one for the reload after it, so the send ends before its task
    // object leaves the scope.
    advance(1s);
    advance(1s);
}

TEST_P(OfficeCityTest, SenderLabelFallbacks) {
    struct Case {
        Json subject;
        Json item;
        const char *role;
        const char *sender;
    };
    // For an agent the name is tried first, then the item's title, then the text for
    // "conversation", which has no entry here and so shows its key. Empty and null values fall
    // through like missing ones. The user's own messages take the "write" text, "You", whatever
    // the subject is.
    const Case cases[] = {
        {Json{{"name", "Ada"}}, Json{{"title", "Task"}}, "agent", "Ada"},
        {Json{{"name", "Ada"}}, Json{{"title", "Task"}}, "user", "You"},
        {Json::object(), Json{{"title", "Task"}}, "agent", "Task"},
        {Json("Ada"), Json::object(), "", "conversation"},
        {Json{{"name", ""}}, Json{{"title", nullptr}}, "agent", "conversation"},
    };
    for (const Case &k : cases) {
        thread = Json{{"subject", k.subject}};
        Json item = k.item;
        // Added to every item so that the dialog has a thread to load; the title under test stays
        // as the case gave it.
        item["thread"] = "agent:1";
        OfficeAgentChat &c = open(item);
        EXPECT_EQ(c._talkMessage(Json{{"role", k.role}, {"text", "hi"}}, false).sender, qs(k.sender)) << k.subject.dump();
    }
}

TEST_P(OfficeCityTest, ListRowsInBothProtocols) {
    // The last 80 of 120 messages, oldest first, then the live line and the turn.
    Json messages = Json::array();
    // Each message also carries a list of files with a stray number in it, which must vanish from
    // the card while the named file stays.
    for (int i = 1; i <= 120; ++i)
        messages.push_back(Json{{"id", i}, {"text", "m" + std::to_string(i)},
                                {"files", Json::array({Json{{"name", "a.pdf"}, {"size", 2048}}, 5})}});
    thread = Json{{"messages", messages}, {"live", {{"label", "At the desk"}}}, {"turn", {{"state", "thinking"}}}};
    {
        OfficeAgentChat &c = open(Json{{"thread", "agent:1"}});
        const auto rows = c.rows();
        // 80 message rows plus the live line and the turn. Of 120 messages the first 40 are cut,
        // so row 0 is message 41 and row 79 is message 120.
        ASSERT_EQ(rows.size(), 82u);
        EXPECT_EQ(rows[0].card.text, qs("m41"));
        EXPECT_EQ(rows[79].card.text, qs("m120"));
        EXPECT_EQ(rows[0].card.files, QStringList{qs("a.pdf · 2048 B")});
        EXPECT_EQ(rows[80].kind, Kind::Live);
        EXPECT_EQ(rows[80].text, qs("At the desk"));
        EXPECT_EQ(rows[81].kind, Kind::Turn);
        // The server texts hold an entry for "working" but none for "thinking", so the lookup ends
        // at the key, "st_" plus the state.
        EXPECT_EQ(rows[81].text, qs("st_thinking"));
    }
    // A turn with its own text and no messages: no empty line.
    thread = Json{{"messages", "none"}, {"turn", {{"state", "working"}, {"text", "Reading mail"}}}};
    {
        const auto rows = open(Json{{"thread", "agent:1"}}).rows();
        // Messages given as text read as an empty list, yet the turn counts as content, so the
        // empty line is left out and the turn's own text replaces its state label.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].text, qs("Reading mail"));
    }
    // The note protocol: one card per entry, else the item's progress or title.
    source->answer(qs("access"), accessAnswer(false));
    // The entries are bare values rather than maps. Each one still makes a card: the number is
    // shown as its text, and even the null keeps its place in the count.
    chat = Json{{"agent", {{"messages", Json::array({"Hi", 3, nullptr})}}}};
    {
        const auto rows = open(Json{{"key", "k"}, {"progress", "50%"}}).rows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1].card.text, qs("3"));
        EXPECT_EQ(rows[0].card.sender, QString());
    }
    // The fallback order: progress wins over the title when an item has both, and the title stands
    // in when there is no progress.
    for (const auto &[item, shown] : {std::pair{Json{{"key", "k"}, {"progress", "50%"}, {"title", "T"}}, "50%"},
                                      std::pair{Json{{"key", "k"}, {"title", "T"}}, "T"}}) {
        // A map where a list is expected reads as no messages, which is what brings the fallback
        // into play.
        chat = Json{{"agent", {{"messages", Json::object()}}}};
        const auto rows = open(item).rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].card.text, qs(shown));
    }
}

// ---------------------------------------------------------------------------
// The panel.

TEST_P(OfficeCityTest, PanelSitsAtTheRightOverItsBarrierAndClosesByEither) {
    // Name and message contain markup on purpose: a label that interpreted rich text would show
    // them in bold or italics instead of as written.
    thread["subject"] = Json{{"name", "<b>Ada</b>"}};
    thread["messages"] = Json::array({Json{{"id", 1}, {"text", "<i>hi</i>"}, {"proposal", {{"status", "open"}, {"can_note", true}}}}});
    // The panel is 430 wide but never wider than its window, so a window of 300 is covered in
    // full.
    for (const auto &[width, expected] : {std::pair{1000, 430}, std::pair{300, 300}}) {
        panelWindow = std::make_unique<QWidget>();
        panelWindow->resize(width, 600);
        panelWindow->show();
        // The opener passes some widget inside the window. The barrier has to cover the whole
        // window nevertheless, as the geometry check against the window's rect shows.
        auto *context = new QWidget(panelWindow.get());
        auto shown = testing_support::start(showOfficeAgentConversation(
            context, Json{{"close", "Shut"}}, qs("en"), source, Json{{"thread", "agent:1"}, {"title", "Ada"}}));
        settle();
        // Runs the slide to its end, since before that the panel is not yet at its final place and
        // the geometry check would fail.
        advance(OfficeAgentChatPanel::kSlide);
        auto *barrier = panelWindow->findChild<OfficeAgentChatPanel *>(qs("office-chat-barrier"));
        ASSERT_TRUE(barrier);
        EXPECT_EQ(barrier->accessibleName(), qs("Shut"));
        EXPECT_EQ(barrier->geometry(), panelWindow->rect());
        auto *panel = barrier->findChild<QWidget *>(qs("office-chat-panel"));
        // The left edge is the window width less the panel width: 1000 - 430 = 570 in the wide
        // case, 0 in the narrow one.
        EXPECT_EQ(panel->geometry(), QRect(width - expected, 0, expected, 600));
        EXPECT_EQ(panelWindow->focusWidget(), barrier->findChild<QPlainTextEdit *>(qs("office-chat-input")))
            << "typing goes into the message field";
        // Server texts stay plain text.
        auto *sender = barrier->findChild<QLabel *>(qs("office-chat-sender"));
        ASSERT_TRUE(sender);
        EXPECT_EQ(sender->text(), qs("<b>Ada</b>"));
        EXPECT_EQ(sender->textFormat(), Qt::PlainText);
        EXPECT_TRUE(sender->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(shown.done());
        if (width == 1000) {
            // The point (10, 10) lies left of 570 and so on the bare barrier, which closes the
            // conversation.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            // The whole width is the panel: only its close button closes it.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
            EXPECT_FALSE(shown.done());
            QTest::mouseClick(barrier->findChild<QPushButton *>(qs("office-chat-close")), Qt::LeftButton);
        }
        // The panel is removed through the event loop, so the events must run before the checks
        // that the task has ended and the widget is gone.
        pumpEvents();
        EXPECT_TRUE(shown.done());
        EXPECT_FALSE(panelWindow->findChild<OfficeAgentChatPanel *>());
        // Closing must also take the poll timer along, or it would fire for a conversation that is
        // no longer shown.
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
}

TEST_P(OfficeCityTest, PanelFollowsNewMessagesOnlyFromTheEnd) {
    auto messages = [](int n) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i)
            list.push_back(Json{{"id", i}, {"text", "Message " + std::to_string(i)}});
        return list;
    };
    // Enough messages to overflow the 600 pixel window; with a short list there would be nothing
    // to scroll.
    thread["messages"] = messages(30);
    OfficeAgentChatPanel *barrier = openPanel();
    ASSERT_TRUE(barrier);
    QScrollBar *bar = barrier->findChild<QScrollArea *>(qs("office-chat-list"))->verticalScrollBar();
    // The range must exceed the slack within which a position still counts as the end. Otherwise
    // scrolling to 0 below would itself be "at the end" and the list would rightly follow.
    ASSERT_GT(bar->maximum(), OfficeAgentChat::kBottomSlack);
    EXPECT_EQ(bar->value(), bar->maximum()) << "opens at the end";

    // A poll that brings nothing new, then the user reads back: the next
    // message does not pull the list away from where the user is.
    wait(OfficeAgentChat::kIdlePoll);
    // Moves the bar as a user reading back would. The choice to follow depends on the position
    // just before new content arrives, so this has to happen before the next poll.
    bar->setValue(0);
    thread["messages"] = messages(31);
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_EQ(bar->value(), 0);

    // Back at the end, the next message is followed.
    bar->setValue(bar->maximum());
    // Remembers the old range, so the check after the poll can tell that the list really grew and
    // the bar moved along, instead of both standing still.
    const int before = bar->maximum();
    thread["messages"] = messages(32);
    wait(OfficeAgentChat::kIdlePoll);
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_P(OfficeCityTest, PanelSendsAnswersAndCapsTheInput) {
    thread["messages"] = Json::array({Json{{"id", 4}, {"text", "Note this?"}, {"proposal", {{"status", "open"}, {"can_note", true}}}}});
    OfficeAgentChatPanel *barrier = openPanel();
    ASSERT_TRUE(barrier);
    auto *input = barrier->findChild<QPlainTextEdit *>(qs("office-chat-input"));
    ASSERT_TRUE(input && input->isVisible());
    EXPECT_EQ(input->placeholderText(), qs("You"));
    // Ten characters over the limit: the field cuts the text back to exactly the maximum of the
    // thread protocol.
    input->setPlainText(QString(OfficeAgentChat::kMaxThreadChars + 10, u'a'));
    EXPECT_EQ(input->toPlainText().size(), OfficeAgentChat::kMaxThreadChars);
    input->setPlainText(qs("Ship it"));
    source->clearLog();
    // Goes through the real button, which covers the path from the field to the dialog's input,
    // through the POST, and back to the emptied field.
    QTest::mouseClick(barrier->findChild<QPushButton *>(qs("office-chat-send")), Qt::LeftButton);
    settle();
    ASSERT_FALSE(source->log().empty());
    EXPECT_EQ(source->log()[0].data.value("text", ""), "Ship it");
    EXPECT_EQ(input->toPlainText(), QString());

    source->clearLog();
    QTest::mouseClick(barrier->findChild<QPushButton *>(qs("office-chat-note")), Qt::LeftButton);
    settle();
    ASSERT_FALSE(source->log().empty());
    // The button on the card leads to the same request as a direct proposal answer, with the id
    // taken from the message it belongs to.
    EXPECT_EQ(source->log()[0].data, (Json{{"op", "confirm"}, {"mode", "note"}, {"message_id", 4}, {"lang", "en"}}));

    // A user who may not write sees the footer line.
    thread["capabilities"] = Json{{"can_talk", false}};
    wait(OfficeAgentChat::kIdlePoll);
    // The right to write is withdrawn by a poll while the panel is open, so the field must hide
    // without reopening and give way to the line with the reason.
    EXPECT_FALSE(input->isVisible());
    EXPECT_EQ(barrier->findChild<QLabel *>(qs("office-chat-footer-line"))->text(), qs("permission"));
    // Closes in code instead of by a click; the task that showed the panel has to end in this case
    // as well.
    barrier->closePanel();
    pumpEvents();
    EXPECT_TRUE(panelShown->done());
}

} // namespace
} // namespace orvane_sales_design_tv
