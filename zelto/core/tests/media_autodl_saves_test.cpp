// The auto-download rules saved on the server: what each save sends, the
// change shown at once, and what a failure or refusal takes back, with the
// answers of two saves arriving in both orders.

#include "api_fixture.h"

#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/app_lang.h"

namespace zelto::test {
namespace {

using Kinds = QSet<QString>;
using std::chrono::milliseconds;

// Scripts the chat server with a queue of answers, so a test decides what each save gets back and
// when. MediaAutoDownload is one shared instance, so its state is reset before and after each
// test.
class MediaAutoDownloadSaveTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // Starts from the default rules; the language is fixed because saves send it as ui_lang
        // and the expected error texts are English.
        MediaAutoDownload::I().resetForTesting();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        // Drops what was recorded during setup, so requests()[0] is the first save of the test.
        chatServer.clearRequests();
        // Answers in order, the last one repeating; script() replaces them.
        chatServer.setFallback([this](const RecordedRequest &) {
            // A test that scripts nothing gets a plain success without a summary.
            if (answers_.empty()) return FakeResponse::json(Json{{"ok", true}});
            FakeResponse r = answers_.front();
            // The last answer stays in the queue: a one-entry script serves each later request,
            // while two entries go to the first and second request in order of arrival.
            if (answers_.size() > 1) answers_.erase(answers_.begin());
            return r;
        });
    }
    // Replaces the whole queue, so a repeating answer from an earlier step cannot leak into the
    // next one.
    void script(std::vector<FakeResponse> answers) { answers_ = std::move(answers); }
    void TearDown() override {
        MediaAutoDownload::I().resetForTesting();
        ApiFixture::TearDown();
    }
    std::vector<FakeResponse> answers_;
    MediaAutoDownload &media() { return MediaAutoDownload::I(); }
    // A network missing from the map reads as an empty set, the same as a network with nothing
    // switched on.
    Kinds kindsOf(const char *network) { return media().state().value().kinds.value(QLatin1String(network)); }
    // The delay holds the reply back on the test clock; it is what lets two answers arrive in the
    // opposite order to their requests.
    static FakeResponse answer(const Json &body, int status, int delayMs) {
        FakeResponse r = FakeResponse::json(body, status);
        r.delay = milliseconds(delayMs);
        return r;
    }
    // Runs the event loop until both saves finished, moving the clock in steps.
    template <typename A, typename B>
    void finishBoth(A &a, B &b) {
        // Each round pumps the loop and then moves the clock 50 ms, so a reply delayed by 300 ms
        // is due after six rounds. The limit of 50 rounds, 2500 ms of test time, keeps a stuck
        // save from hanging the test.
        for (int i = 0; i < 50 && !(a.done() && b.done()); ++i) {
            testing_support::pumpUntil([&] { return a.done() && b.done(); }, std::chrono::milliseconds(40));
            advance(milliseconds(50));
        }
        // A fatal assertion needs a void function and leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(a.done() && b.done());
    }
};

TEST_F(MediaAutoDownloadSaveTest, EachSaveSendsItsScopeAndAppliesTheSummary) {
    // The summary gives wifi only "photo" where the default has four kinds, so a wifi check after
    // a save of mobile shows whether the summary was taken over.
    const Json summary = {{"global", {{"mobile", Json::array({"photo", "video"})}, {"wifi", Json::array({"photo"})}}},
                          {"conversations", {{"12", "off"}}}};
    // One entry answers all three saves below.
    script({FakeResponse::json(Json{{"ok", true}, {"summary", summary}})});
    int notified = 0;
    auto sub = media().state().listen([&](const auto &) { ++notified; });

    // The set is built with video first; sets have no order, so the "photo,video" expected in the
    // form has to come from the save itself.
    EXPECT_EQ(settle(media().saveNetwork(QStringLiteral("mobile"), Kinds{QStringLiteral("video"), QStringLiteral("photo")})),
              std::nullopt);
    EXPECT_EQ(kindsOf("mobile"), (Kinds{QStringLiteral("photo"), QStringLiteral("video")}));
    EXPECT_EQ(kindsOf("wifi"), Kinds{QStringLiteral("photo")});  // from the summary
    EXPECT_EQ(media().conversationMode(12), "off");
    EXPECT_EQ(notified, 2);  // the change at once, then the summary

    EXPECT_EQ(settle(media().saveConversation(12, QStringLiteral("default"))), std::nullopt);
    EXPECT_EQ(settle(media().resetDefaults()), std::nullopt);

    ASSERT_EQ(chatServer.requests().size(), 3u);
    const RecordedRequest &net = chatServer.requests()[0];
    EXPECT_EQ(net.queryValue("action"), "media_autodl_prefs_set");
    EXPECT_EQ(net.formValue("scope"), "global");
    EXPECT_EQ(net.formValue("mobile"), "photo,video");  // canonical order
    // Saving one network leaves the other out of the form, so the save carries no value for a rule
    // the user did not touch.
    EXPECT_FALSE(net.formValue("wifi").size());
    EXPECT_EQ(net.formValue("ui_lang"), "en");
    const RecordedRequest &conv = chatServer.requests()[1];
    EXPECT_EQ(conv.formValue("scope"), "conversation");
    EXPECT_EQ(conv.formValue("conversation_id"), "12");
    EXPECT_EQ(conv.formValue("mode"), "default");
    const RecordedRequest &defaults = chatServer.requests()[2];
    // A reset has no scope of its own: it is a global save that spells out the default kinds of
    // each network.
    EXPECT_EQ(defaults.formValue("scope"), "global");
    EXPECT_EQ(defaults.formValue("mobile"), "photo");
    EXPECT_EQ(defaults.formValue("wifi"), "photo,audio,video,document");
    // Roaming has no kinds by default, yet the field must be sent. The raw form is searched so
    // that a field left out is told apart from one that is there with an empty value.
    const auto roaming = std::find_if(defaults.form.begin(), defaults.form.end(), [](const auto &f) { return f.first == u"roaming"; });
    ASSERT_NE(roaming, defaults.form.end());
    EXPECT_EQ(roaming->second, "");
}

// The returned optional is the text to show, with nullopt for success. The server's own message
// wins when there is one, and "ok": false counts as a refusal even with status 200.
TEST_F(MediaAutoDownloadSaveTest, AFailureOrARefusalTakesTheChangeBackWithTheTextToShow) {
    struct Case {
        const char *name;
        FakeResponse reply;
        QString text;
    };
    const std::vector<Case> cases = {
        {"server message", FakeResponse::json(Json{{"ok", false}, {"message", "Policy locked by admin"}}, 403),
         QStringLiteral("Policy locked by admin")},
        {"refusal in a 200", FakeResponse::json(Json{{"ok", false}, {"message", "Not allowed"}}), QStringLiteral("Not allowed")},
        {"refusal without text", FakeResponse::json(Json{{"ok", false}}), QStringLiteral("Could not save. Please try again.")},
        {"server error", FakeResponse::json(Json::object(), 500), QStringLiteral("Could not save. Please try again.")},
    };
    for (const Case &c : cases) {
        // Each case starts from the defaults, which are then the values a failed save has to
        // return to.
        media().resetForTesting();
        script({c.reply});
        // An empty set differs from the wifi default, so a change that was not taken back would be
        // visible here.
        EXPECT_EQ(settle(media().saveNetwork(QStringLiteral("wifi"), Kinds{})), c.text) << c.name;
        EXPECT_EQ(kindsOf("wifi"), MediaAutoDownload::defaultKinds().value("wifi")) << c.name;
        EXPECT_EQ(settle(media().saveConversation(4, QStringLiteral("on"))), c.text) << c.name;
        EXPECT_EQ(media().conversationMode(4), "default") << c.name;
        // Puts mobile at an empty set, which is not its default of photo. A refused reset must
        // return to this value; going back to the defaults would look like a reset that worked.
        media().apply(Json{{"global", {{"mobile", Json::array()}}}});
        EXPECT_EQ(settle(media().resetDefaults()), c.text) << c.name;
        EXPECT_EQ(kindsOf("mobile"), Kinds{}) << c.name;
    }
}

// An earlier save that fails after a later one went through leaves the later
// one alone; a failure that comes first takes back only its own change.
TEST_F(MediaAutoDownloadSaveTest, TwoSavesAnsweredInEitherOrder) {
    const Json ok = {{"ok", true}};
    const Json failed = {{"ok", false}, {"message", "nope"}};
    struct Case {
        const char *name;
        // Delays in milliseconds for the replies to the first and second save. The save with 300
        // is answered last.
        int firstDelay, secondDelay;
        bool firstFails;
        Kinds mobileAfter;
    };
    const Kinds audio{QStringLiteral("audio")}, video{QStringLiteral("video")};
    // Mobile starts at photo. In "first fails late" video is confirmed before audio fails, so
    // restoring the photo remembered by the first save would wipe out video. In "second fails
    // early" video fails while audio is still waiting, so the value falls back to audio and not to
    // photo.
    const std::vector<Case> cases = {
        // first: mobile -> audio, second: mobile -> video
        {"first fails late", 300, 0, true, video},
        {"first fails early", 0, 300, true, video},
        {"second fails late", 0, 300, false, audio},
        {"second fails early", 300, 0, false, audio},
    };
    for (const Case &c : cases) {
        media().resetForTesting();
        chatServer.clearRequests();
        script({answer(c.firstFails ? failed : ok, 200, c.firstDelay), answer(c.firstFails ? ok : failed, 200, c.secondDelay)});
        auto first = testing_support::start(media().saveNetwork(QStringLiteral("mobile"), audio));
        // Answers are handed out by arrival, so the first request must be in before the second
        // save starts; otherwise the two could swap answers.
        ASSERT_TRUE(chatServer.waitForRequests(1)) << c.name;
        auto second = testing_support::start(media().saveNetwork(QStringLiteral("mobile"), video));
        EXPECT_EQ(kindsOf("mobile"), video) << c.name;  // both shown at once
        finishBoth(first, second);
        EXPECT_EQ(kindsOf("mobile"), c.mobileAfter) << c.name;
        // Each save reports its own outcome, whichever answer came first: just the failed one
        // returns a text.
        EXPECT_EQ(first.value(), c.firstFails ? std::optional<QString>(QStringLiteral("nope")) : std::nullopt) << c.name;
        EXPECT_EQ(second.value(), c.firstFails ? std::nullopt : std::optional<QString>(QStringLiteral("nope"))) << c.name;
    }

    // Two conversations: a failure of one never touches the other.
    media().resetForTesting();
    // waitForRequests(1) below counts recorded requests, so those of the last case have to go
    // first.
    chatServer.clearRequests();
    // The failure for conversation 1 arrives 300 ms after conversation 2 was confirmed, so taking
    // back a snapshot of the whole state would lose the "on" of conversation 2.
    script({answer(failed, 200, 300), answer(ok, 200, 0)});
    auto a = testing_support::start(media().saveConversation(1, QStringLiteral("off")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    auto b = testing_support::start(media().saveConversation(2, QStringLiteral("on")));
    finishBoth(a, b);
    EXPECT_EQ(media().conversationMode(1), "default");
    EXPECT_EQ(media().conversationMode(2), "on");

    // What the server holds comes back with a reload.
    script({FakeResponse::json(Json{{"summary", {{"global", {{"mobile", Json::array({"video"})}}}, {"conversations", {{"2", "on"}}}}}})});
    // Mobile is back at its default since the reset above, so video can come only from this reply.
    // The reply has a summary but no "ok" field, and a reload accepts that.
    settle(media().reload());
    EXPECT_EQ(kindsOf("mobile"), video);
    EXPECT_EQ(media().conversationMode(2), "on");
    EXPECT_EQ(chatServer.requests().back().queryValue("action"), "media_autodl_prefs");
}

} // namespace
} // namespace zelto::test
