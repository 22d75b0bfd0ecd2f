/*
 * Checks what a coroutine receives from framework::guarded when the QObject it is tied to may be
 * deleted before the awaited task ends. The tests start tasks that sleep on the fake clock, keep
 * or delete the object meanwhile, then advance the clock and look at what was recorded. Results
 * leave the detached coroutines through a shared Outcome or pointers to locals, and errors that no
 * longer reach an awaiter are collected in sunk through the error sink.
 */
#include "framework/clock.h"
#include "framework/guard.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds d, int value, bool fail) {
    co_await framework::sleepFor(d);
    if (fail) throw std::runtime_error("lookup failed");
    co_return value;
}

struct Outcome {
    bool done = false;
    std::optional<int> value;
    QString error;
};

// Awaits a guarded task like a page coroutine would, recording what reached it.
QCoro::Task<void> awaitGuarded(QCoro::Task<std::optional<int>> task, std::shared_ptr<Outcome> out) {
    try {
        // If the await throws, this assignment does not happen, so value stays empty and error
        // alone tells what went wrong.
        out->value = co_await task;
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    }
    // Set after an answer and after a caught error alike, so a coroutine that was never resumed
    // can be told from one that got nothing.
    out->done = true;
}

class GuardTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        framework::setErrorSink([this](std::exception_ptr e) { sunk << framework::describeError(e); });
    }
    void TearDown() override {
        // The sink captured this fixture, so it has to be taken out before the fixture is
        // destroyed.
        framework::setErrorSink({});
        FakeClockTest::TearDown();
    }
    QStringList sunk;
};

TEST_F(GuardTest, AnswersWhileTheObjectLivesAndNothingOnceItIsGone) {
    struct Case {
        const char *name;
        bool deleteContext;
        bool fail;
        std::optional<int> value;
        QString error;  // reaching the awaiting coroutine
        QStringList sunk;
    };
    const std::vector<Case> cases = {
        {"alive, value", false, false, 7, {}, {}},
        {"gone, value", true, false, std::nullopt, {}, {}},
        {"alive, error", false, true, std::nullopt, "lookup failed", {}},
        {"gone, error", true, true, std::nullopt, {}, {"lookup failed"}},
    };
    for (const auto &c : cases) {
        // The cases share one fixture, so errors sunk by the case before must go.
        sunk.clear();
        auto context = std::make_unique<QObject>();
        auto out = std::make_shared<Outcome>();
        auto task = framework::guarded(context.get(), answerAfter(100ms, 7, c.fail));
        framework::detach(awaitGuarded(std::move(task), out));
        advance(50ms);
        // The task is 50 ms into its 100 ms sleep, so the object disappears while the answer is
        // still pending; the awaiter must not resume until the remaining 50 ms have passed.
        if (c.deleteContext) context.reset();
        EXPECT_FALSE(out->done) << c.name;
        advance(50ms);
        EXPECT_TRUE(out->done) << c.name;
        EXPECT_EQ(out->value, c.value) << c.name;
        EXPECT_EQ(out->error, c.error) << c.name;
        EXPECT_EQ(sunk, c.sunk) << c.name;
    }
}

TEST_F(GuardTest, TaskWithoutValueAnswersWhetherTheObjectIsStillThere) {
    auto pause = [](std::chrono::milliseconds d) -> QCoro::Task<void> { co_await framework::sleepFor(d); };
    auto alive = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::optional<bool> forAlive, forGone, forNull;
    auto record = [](QCoro::Task<bool> t, std::optional<bool> *out) -> QCoro::Task<void> { *out = co_await t; };
    framework::detach(record(framework::guarded(alive.get(), pause(10ms)), &forAlive));
    framework::detach(record(framework::guarded(gone.get(), pause(10ms)), &forGone));
    framework::detach(record(framework::guarded(static_cast<QObject *>(nullptr), pause(10ms)), &forNull));
    // Deleted after guarded() was given the object and before the 10 ms are over.
    gone.reset();
    advance(10ms);
    EXPECT_EQ(forAlive, true);
    EXPECT_EQ(forGone, false);
    EXPECT_EQ(forNull, false);  // a null object counts as gone
}

} // namespace
