/*
 * Checks that TranslateQueue runs two translations at a time, starts waiting ones in the order
 * asked, and frees a place when a translation fails. The fake translations sleep on the fixture's
 * clock and write to a shared log, so advance() decides when each one ends. The queue is one
 * shared object, so each test runs its work to the end and leaves no place taken.
 */
#include "zelto/core/translate_queue.h"

#include "framework/clock.h"
#include "testing/fixtures.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;

struct QueueLog {
    QStringList events;
};

// A translation that takes `length` on the clock, then answers or fails.
QCoro::Task<QString> fakeTranslation(QString name, std::chrono::milliseconds length, bool fail, std::shared_ptr<QueueLog> log) {
    log->events << QStringLiteral("start ") + name;
    // The name and the log are by-value parameters, so the coroutine keeps its own copies across
    // this wait.
    co_await framework::sleepFor(length);
    // Logged before the throw, so a failing translation also shows when it ended.
    log->events << QStringLiteral("end ") + name;
    if (fail) throw std::runtime_error("translation failed");
    co_return name.toUpper();
}

class TranslateQueueTest : public testing_support::FakeClockTest {
protected:
    testing_support::Running<QString> run(const char *name, std::chrono::milliseconds length, bool fail = false) {
        const QString n = QString::fromLatin1(name);
        // The queue may call the lambda much later, when a place is free; the copied pointer keeps
        // the log alive until then.
        auto l = log;
        return testing_support::start(
            TranslateQueue::I().run<QString>([n, length, fail, l] { return fakeTranslation(n, length, fail, l); }));
    }
    std::shared_ptr<QueueLog> log = std::make_shared<QueueLog>();
};

// On the clock: a runs 0 to 100 ms, c 100 to 150, d 150 to 200, e 200 to 210, all beside b, which
// ends at 300.
TEST_F(TranslateQueueTest, TwoAtATimeInTheOrderAsked) {
    auto a = run("a", 100ms, /*fail=*/true);
    auto b = run("b", 300ms);
    auto c = run("c", 50ms);
    auto d = run("d", 50ms);
    testing_support::pumpEvents();
    EXPECT_EQ(log->events, (QStringList{"start a", "start b"}));
    EXPECT_EQ(TranslateQueue::I().running(), 2);
    EXPECT_EQ(TranslateQueue::I().waiting(), 2);

    advance(100ms);  // a fails: its place goes to c at once
    EXPECT_EQ(log->events, (QStringList{"start a", "start b", "end a", "start c"}));
    ASSERT_TRUE(a.done());
    EXPECT_THROW(std::rethrow_exception(a.error()), std::runtime_error) << "the failure passes through";
    auto e = run("e", 10ms);  // arrives while d still waits: it must not go first
    testing_support::pumpEvents();
    // b and c are running, d and e are waiting.
    EXPECT_EQ(TranslateQueue::I().running(), 2);
    EXPECT_EQ(TranslateQueue::I().waiting(), 2);

    advance(50ms);  // c ends: d
    advance(50ms);  // d ends: e
    advance(10ms);
    advance(200ms);
    EXPECT_EQ(log->events, (QStringList{"start a", "start b", "end a", "start c", "end c", "start d", "end d", "start e",
                                        "end e", "end b"}));
    for (auto *r : {&b, &c, &d, &e}) ASSERT_TRUE(r->done());
    EXPECT_EQ(b.value(), "B");
    EXPECT_EQ(e.value(), "E");
    EXPECT_EQ(TranslateQueue::I().running(), 0);
    EXPECT_EQ(TranslateQueue::I().waiting(), 0);
}

// Here the callable throws before it returns any task, so there is no coroutine whose end could
// free the place.
TEST_F(TranslateQueueTest, ATaskThatFailsAtOnceGivesItsPlaceBack) {
    auto a = run("a", 100ms);
    auto broken = testing_support::start(TranslateQueue::I().run<QString>([]() -> QCoro::Task<QString> {
        throw std::runtime_error("no task");
    }));
    ASSERT_TRUE(broken.done());
    EXPECT_TRUE(broken.error());
    EXPECT_EQ(TranslateQueue::I().running(), 1);
    auto b = run("b", 10ms);
    auto c = run("c", 10ms);
    testing_support::pumpEvents();
    // a and b hold both places. Had the broken call kept one, b would still be waiting too.
    EXPECT_EQ(log->events, (QStringList{"start a", "start b"}));
    // b ends and c starts; the next step ends c, and the last one passes a's 100 ms.
    advance(10ms);
    advance(10ms);
    advance(100ms);
    EXPECT_TRUE(a.done() && b.done() && c.done());
    EXPECT_EQ(TranslateQueue::I().running(), 0);
}

} // namespace
} // namespace zelto::test
