// Deep links with a fake link source on the FakeClock: the start link before
// later ones, the kept invitation code, other schemes ignored, one init per
// process; and the code in pasted text.

#include "zelto/core/deep_links.h"
#include "zelto/core/share_inbox.h"
#include "zelto/core/share_targets.h"

#include "framework/clock.h"
#include "platform/app_links.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace zelto {
namespace {

// A link source whose start link comes after `delay` on the clock (or fails),
// and whose later links the test sends.
class FakeLinkSource final : public platform::AppLinkSource {
public:
    std::optional<QUrl> initial;
    framework::Duration delay{0};
    bool fail = false;
    int initialAsked = 0;

    QCoro::Task<std::optional<QUrl>> initialLink() override {
        ++initialAsked;
        // The settings are copied before the wait, so a test can change the fake while a call is
        // pending without altering that call's outcome. With no delay nothing is awaited and the
        // task finishes at once; a failure reaches whoever awaits the task.
        const framework::Duration wait = delay;
        const bool failing = fail;
        const std::optional<QUrl> link = initial;
        if (wait.count() > 0) co_await framework::sleepFor(wait);
        if (failing) throw std::runtime_error("no link service");
        co_return link;
    }
    // Later links go straight to the current listeners and are not stored, so a link sent before
    // anyone listens is lost.
    framework::Subscription listen(std::function<void(const QUrl &)> fn) override { return later.listen(std::move(fn)); }
    void send(const char *link) { later.add(QUrl(QString::fromUtf8(link))); }

    framework::Broadcast<QUrl> later;
};

// DeepLinks is one shared instance, so each test installs its own source and resets the instance
// before subscribing. A link set back to nullopt is recorded as "none", which keeps it visible in
// the list of published values.
class DeepLinksTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        platform::AppLinks::install(&source);
        DeepLinks::I().resetForTesting();
        sub = DeepLinks::I().link().listen([this](const std::optional<QUrl> &l) {
            published.push_back(l ? l->toString() : QStringLiteral("none"));
        });
    }
    void TearDown() override {
        // The callback captures this fixture and the installed source is one of its members, while
        // DeepLinks lives on. Both ties have to be cut before the fixture is destroyed.
        sub.reset();
        DeepLinks::I().resetForTesting();
        platform::AppLinks::install(nullptr);
        FakeClockTest::TearDown();
    }

    FakeLinkSource source;
    framework::Subscription sub;
    std::vector<QString> published;
};

// The steps share one instance and must run in this order, since the code kept by one step is what
// the next is measured against. Only an add link with a filled c replaces it: the chat link is
// published but leaves the code alone. The https link is neither published nor kept. Scheme and
// host match in any case, and of two c values the last one wins.
TEST_F(DeepLinksTest, AcceptKeepsTheCodeAndPublishesEveryZeltoLink) {
    DeepLinks &links = DeepLinks::I();
    struct Step {
        const char *link;
        const char *pendingCode;  // afterwards
        bool published;
    };
    const std::vector<Step> steps = {
        {"zelto://add?c=Ab3_x-9Z", "Ab3_x-9Z", true},
        {"https://zelto.example/add?c=OTHER123", "Ab3_x-9Z", false},
        {"zelto://add", "Ab3_x-9Z", true},
        {"zelto://add?c=", "Ab3_x-9Z", true},
        {"zelto://auth?code=1&state=s", "Ab3_x-9Z", true},
        {"zelto://chat?c=ZZZZZZZZ", "Ab3_x-9Z", true},
        {"ZELTO://ADD?c=ab", "ab", true},
        {"zelto://add?c=one&c=two", "two", true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.link);
        const std::size_t before = published.size();
        links.accept(QUrl(QString::fromUtf8(s.link)));
        EXPECT_EQ(links.pendingCode(), QString::fromUtf8(s.pendingCode));
        EXPECT_EQ(published.size(), before + (s.published ? 1 : 0));
        if (s.published) {
            EXPECT_EQ(links.link().value(), QUrl(QString::fromUtf8(s.link)));
        }
    }
    links.clearPendingCode();
    EXPECT_TRUE(links.pendingCode().isEmpty());
    links.link().set(std::nullopt);
    EXPECT_EQ(published.back(), "none") << "consumers set it back";
}

TEST_F(DeepLinksTest, TheStartLinkComesBeforeLaterOnesBothWays) {
    for (const framework::Duration delay : {0ms, 500ms}) {
        SCOPED_TRACE(delay.count());
        // init does its work once until reset, so without this the second round would not ask the
        // source again.
        DeepLinks::I().resetForTesting();
        published.clear();
        source.initialAsked = 0;
        source.initial = QUrl(QStringLiteral("zelto://add?c=START123"));
        source.delay = delay;
        // With no delay the first init finishes inside this call and is already listening when the
        // early link is sent. With 500ms it is still waiting, so that link has no listener and is
        // missing from the expected list.
        auto first = testing_support::start(DeepLinks::I().init());
        auto second = testing_support::start(DeepLinks::I().init());
        EXPECT_TRUE(second.done()) << "a second init does nothing";
        source.send("zelto://auth?code=early");  // while the start link is still coming
        testing_support::pumpEvents();
        if (delay.count() > 0) {
            EXPECT_TRUE(published.empty());
            advance(delay);
        }
        ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done(); }));
        source.send("zelto://add?c=LATER456");
        source.send("mailto:someone@example.com");
        testing_support::pumpEvents();
        EXPECT_EQ(source.initialAsked, 1);
        const std::vector<QString> expected =
            delay.count() > 0 ? std::vector<QString>{"zelto://add?c=START123", "zelto://add?c=LATER456"}
                              : std::vector<QString>{"zelto://add?c=START123", "zelto://auth?code=early",
                                                     "zelto://add?c=LATER456"};
        EXPECT_EQ(published, expected) << "a fake source drops what comes before listening; the real one keeps it";
        // Both add links carried a code and the later one replaced START123. The auth and mailto
        // links left it unchanged.
        EXPECT_EQ(DeepLinks::I().pendingCode(), "LATER456");
    }
}

// The source's exception must end inside init: nothing is published, the start link's code is not
// used, and the instance still takes links through accept.
TEST_F(DeepLinksTest, AFailingSourceIsLoggedAndIgnored) {
    source.fail = true;
    source.initial = QUrl(QStringLiteral("zelto://add?c=START123"));
    EXPECT_NO_THROW(testing_support::await(DeepLinks::I().init()));
    EXPECT_TRUE(published.empty());
    DeepLinks::I().accept(QUrl(QStringLiteral("zelto://auth")));
    EXPECT_EQ(published, (std::vector<QString>{"zelto://auth"})) << "accept still works";
    // The desktop's share intake and targets do nothing, at once.
    auto intake = testing_support::start(ShareInbox::I().startIntake());
    EXPECT_TRUE(intake.done());
    ShareTargets::I().refreshTargets();
    ShareTargets::I().noteConversation(7);
}

// A bare code is trimmed and must then have 8 to 32 characters out of letters, digits, "_" and
// "-": 7 and 33 characters give nothing, 32 pass. A code inside a link is not held to that length,
// so "ab" is returned, and both %20 and "+" are decoded to spaces. Web links count here although
// accept ignores them, but ftp does not.
TEST(DeepLinksCodeTest, CodeFromPastedText) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"  Ab3_x-9Z  ", "Ab3_x-9Z"},
        {"Ab3_x-9", ""},
        {"A23456789012345678901234567890123", ""},
        {"A2345678901234567890123456789012", "A2345678901234567890123456789012"},
        {"Ab3.x-9Z", ""},
        {"Ab3 x-9Z", ""},
        {"Ab3_x-9Z\n", "Ab3_x-9Z"},
        {"Ab3_x-9Zé", ""},
        {"https://zelto.example/workspace/add.php?c=Ab3_x-9Z", "Ab3_x-9Z"},
        {"http://zelto.example/add.php?x=1&c=ab", "ab"},
        {"zelto://add?c=ab", "ab"},
        {"zelto://add?c=a%20b+c", "a b c"},
        {"https://zelto.example/add.php", ""},
        {"https://zelto.example/add.php?c=", ""},
        {"ftp://zelto.example/add.php?c=Ab3_x-9Z", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto &[text, code] : cases)
        EXPECT_EQ(DeepLinks::codeFromText(QString::fromUtf8(text)), QString::fromUtf8(code)) << text;
}

} // namespace
} // namespace zelto
