#include "zelto/screens/chat_room/composer_translate.h"

#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <deque>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;

// The translation as a delayed fake on the clock: each call takes `delay`
// and answers the next scripted outcome ("" fails), else "target:text".
class AutoSendTest : public testing_support::FakeClockTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        delay = GetParam() ? 300ms : 0ms;
        AutoSendController::translate = [this](QString text, QString target) -> QCoro::Task<QString> {
            calls << target + u'|' + text;
            QString out = target + u':' + text;
            if (!outcomes.empty()) {
                out = outcomes.front();
                outcomes.pop_front();
            }
            std::chrono::milliseconds wait = delay;
            if (!delays.empty()) {
                wait = delays.front();
                delays.pop_front();
            }
            if (wait.count() > 0) co_await framework::sleepFor(wait);
            if (out.isEmpty()) throw std::runtime_error("no translation");
            co_return out;
        };
    }
    void TearDown() override {
        AutoSendController::translate = translateText;
        FakeClockTest::TearDown();
    }
    QString phase() const { return c.value().phase; }
    void answerAll() {
        advance(delay);
        testing_support::pumpEvents();
    }

    AutoSendController c;
    QStringList calls;
    std::deque<QString> outcomes;
    std::deque<std::chrono::milliseconds> delays;  // per call, before `delay`
    std::chrono::milliseconds delay{0};
};

TEST_P(AutoSendTest, TheDraftIsTranslatedAfterThePauseAndOnlyTheCurrentAnswerCounts) {
    c.draftChanged(QStringLiteral("  Good morning, how are you?  "), true, QStringLiteral("ja"));
    advance(599ms);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(phase(), QStringLiteral("idle")) << "the state does not change while the pause runs";
    // Typing inside the pause starts it again.
    c.draftChanged(QStringLiteral("Good morning, how are you today?"), true, QStringLiteral("ja"));
    advance(599ms);
    EXPECT_TRUE(calls.isEmpty());
    advance(1ms);
    EXPECT_EQ(calls, QStringList{"ja|Good morning, how are you today?"});
    if (GetParam()) {
        EXPECT_EQ(phase(), QStringLiteral("loading"));
    }
    answerAll();
    EXPECT_EQ(phase(), QStringLiteral("done"));
    EXPECT_EQ(c.value().translatedText, QStringLiteral("ja:Good morning, how are you today?"));

    // Another text keeps the old translation for the pause, then translates.
    if (GetParam()) delays = {500ms, 100ms};
    const QString b = QStringLiteral("See you tomorrow at the office");
    c.draftChanged(b, true, QStringLiteral("ja"));
    advance(300ms);
    EXPECT_EQ(phase(), QStringLiteral("done"));
    EXPECT_EQ(c.value().text, QStringLiteral("Good morning, how are you today?"));
    advance(300ms);
    EXPECT_EQ(calls.size(), 2);
    if (!GetParam()) {
        EXPECT_EQ(c.value().translatedText, QStringLiteral("ja:") + b);
        return;
    }
    EXPECT_EQ(c.value().text, b);
    EXPECT_EQ(phase(), QStringLiteral("loading"));
    // Edited and sent while that runs: the newer text's answer comes first, and
    // the older answer arriving later is not drawn over it.
    const QString newer = b + u'!';
    c.draftChanged(newer, true, QStringLiteral("ja"));
    auto sending = testing_support::start(c.resolve(newer, QStringLiteral("ja")));
    EXPECT_EQ(c.value().text, newer);
    advance(100ms);
    ASSERT_TRUE(sending.done());
    EXPECT_EQ(sending.value(), QStringLiteral("ja:") + newer);
    advance(400ms);
    EXPECT_EQ(phase(), QStringLiteral("done"));
    EXPECT_EQ(c.value().translatedText, QStringLiteral("ja:") + newer);
    advance(600ms);  // the edit's own pause joins the finished request
    EXPECT_EQ(calls.size(), 3);
}

TEST_P(AutoSendTest, ResolveJoinsFailsRetriesAndPassesTextsThrough) {
    // Nothing to translate: the text itself, at once.
    auto plain = testing_support::start(c.resolve(QStringLiteral("おはようございます、よろしくお願いします"), QStringLiteral("jp")));
    ASSERT_TRUE(plain.done());
    EXPECT_EQ(plain.value(), QStringLiteral("おはようございます、よろしくお願いします"));
    auto noTarget = testing_support::start(c.resolve(QStringLiteral("hello there friend"), QString()));
    EXPECT_EQ(noTarget.value(), QStringLiteral("hello there friend"));
    c.draftChanged(QStringLiteral("   "), true, QStringLiteral("ja"));
    advance(700ms);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(phase(), QStringLiteral("idle"));

    // Sending while the draft's request runs waits for that same request.
    const QString text = QStringLiteral("Please check the quote");
    c.draftChanged(text, true, QStringLiteral("pt"));
    advance(600ms);
    auto first = testing_support::start(c.resolve(text, QStringLiteral("pt")));
    auto second = testing_support::start(c.resolve(text, QStringLiteral("pt")));
    answerAll();
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_EQ(first.value(), QStringLiteral("pt:Please check the quote"));
    EXPECT_EQ(second.value(), QStringLiteral("pt:Please check the quote"));
    EXPECT_EQ(calls.size(), 1);
    // A finished translation is used without a new request.
    auto again = testing_support::start(c.resolve(text, QStringLiteral("pt")));
    ASSERT_TRUE(again.done());
    EXPECT_EQ(calls.size(), 1);

    // A failure gives nothing; the same text then asks again.
    c.reset();
    outcomes.push_back(QString());
    auto failed = testing_support::start(c.resolve(text, QStringLiteral("pt")));
    answerAll();
    ASSERT_TRUE(failed.done());
    EXPECT_FALSE(failed.value());
    EXPECT_EQ(phase(), QStringLiteral("error"));
    auto retried = testing_support::start(c.resolve(text, QStringLiteral("pt")));
    if (GetParam()) {
        EXPECT_EQ(phase(), QStringLiteral("loading"));
    }
    answerAll();
    EXPECT_EQ(retried.value(), QStringLiteral("pt:Please check the quote"));
    EXPECT_EQ(calls.size(), 3);

    // After a reset an answer still on its way changes nothing.
    c.draftChanged(QStringLiteral("One more thing to add"), true, QStringLiteral("pt"));
    advance(600ms);
    c.reset();
    answerAll();
    EXPECT_EQ(phase(), QStringLiteral("idle"));
}

INSTANTIATE_TEST_SUITE_P(Delays, AutoSendTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? std::string("Delayed") : std::string("AtOnce"); });

} // namespace
} // namespace zelto::test
