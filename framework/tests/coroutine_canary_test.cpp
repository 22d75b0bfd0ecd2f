// The g++ 12 coroutine faults described in framework/task.h: the forms the
// code base writes instead must destroy every temporary exactly once. The
// disabled case holds the faulty forms themselves, with objects that own no
// memory, so it can be run anywhere:
//   framework_tests --gtest_also_run_disabled_tests --gtest_filter='CoroutineCanary*'
// On g++ 12.2 it fails (one destruction too many in each form); once it passes
// on a newer compiler, the rules in task.h can be relaxed.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <utility>

namespace {

int made = 0;
int gone = 0;

// Counts its lives; owns no memory, so a second destruction is only counted.
struct Counted {
    int value = 1;
    Counted() { ++made; }
    Counted(const Counted &o) : value(o.value) { ++made; }
    Counted(Counted &&o) noexcept : value(o.value) { ++made; }
    ~Counted() { ++gone; }
};
// An aggregate with a member that has a destructor: the shape g++ 12 mishandles.
struct Holder {
    Counted counted;
};

// Suspends until the test opens it.
std::coroutine_handle<> waiting;
struct Gate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
    void await_resume() const noexcept {}
};
void openGates() {
    while (waiting) std::exchange(waiting, {}).resume();
}

// An awaiter with constructors of its own that counts itself.
struct OwnAwaiter {
    int value;
    explicit OwnAwaiter(int v) : value(v) { ++made; }
    OwnAwaiter(const OwnAwaiter &o) : value(o.value) { ++made; }
    OwnAwaiter(OwnAwaiter &&o) noexcept : value(o.value) { ++made; }
    ~OwnAwaiter() { ++gone; }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
    int await_resume() const noexcept { return value; }
};

QCoro::Task<int> later(int v) {
    co_await Gate{};
    co_return v;
}
QCoro::Task<int> call(std::function<int()> fn) {
    co_await Gate{};
    co_return fn();
}
QCoro::Task<int> unwrap(Holder h) {
    co_await Gate{};
    co_return h.counted.value;
}
QCoro::Task<int> unwrapCounted(Counted c) {
    co_await Gate{};
    co_return c.value;
}

struct Shape {
    const char *name;
    std::function<QCoro::Task<void>(int *)> run;
    int expected;
};

// Runs each shape to its end and checks its answer and its count of lives.
void expectBalanced(const std::vector<Shape> &shapes) {
    for (const auto &shape : shapes) {
        made = gone = 0;
        int result = 0;
        {
            auto task = shape.run(&result);
            openGates();
            EXPECT_TRUE(task.isReady()) << shape.name;
        }
        EXPECT_EQ(result, shape.expected) << shape.name;
        EXPECT_EQ(made, gone) << shape.name << ": made " << made << ", destroyed " << gone;
    }
}

// Each shape is a free-standing coroutine so that no lambda capture is involved
// except where the shape itself has one.
QCoro::Task<void> namedTaskWithALambdaArgument(int *out) {
    Counted c;
    c.value = 2;
    auto task = call([c] { return c.value; });
    *out = co_await task;
}
QCoro::Task<void> namedAggregateArgument(int *out) {
    Holder h;
    h.counted.value = 3;
    *out = co_await unwrap(h);
}
QCoro::Task<void> temporaryWithItsOwnConstructor(int *out) { *out = co_await unwrapCounted(Counted()); }
QCoro::Task<void> awaiterWithItsOwnConstructor(int *out) { *out = co_await OwnAwaiter(4); }
QCoro::Task<void> namedChoice(int *out, bool c) {
    auto task = c ? later(5) : later(6);
    *out = co_await task;
}
QCoro::Task<void> choiceOfAwaits(int *out, bool c) { *out = c ? co_await later(5) : co_await later(6); }
QCoro::Task<void> movedNamedTask(int *out) {
    auto task = later(7);
    *out = co_await std::move(task);
}

TEST(CoroutineCanaryTest, TheFormsToWriteDestroyEveryTemporaryOnce) {
    expectBalanced({
        {"named task built with a lambda argument", namedTaskWithALambdaArgument, 2},
        {"named aggregate as argument", namedAggregateArgument, 3},
        {"temporary with its own constructor as argument", temporaryWithItsOwnConstructor, 1},
        {"awaiter with its own constructor", awaiterWithItsOwnConstructor, 4},
        {"choice made before the await", [](int *o) { return namedChoice(o, true); }, 5},
        {"choice made before the await (other side)", [](int *o) { return namedChoice(o, false); }, 6},
        {"an await on each side of the choice", [](int *o) { return choiceOfAwaits(o, false); }, 6},
        {"moved named task", movedNamedTask, 7},
    });
}

QCoro::Task<void> lambdaInsideTheAwait(int *out) {
    Counted c;
    c.value = 2;
    *out = co_await call([c] { return c.value; });
}
QCoro::Task<void> invokedLambdaCoroutineInsideTheAwait(int *out) {
    Counted c;
    c.value = 3;
    *out = co_await [c]() -> QCoro::Task<int> { co_return c.value; }();
}
QCoro::Task<void> aggregateTemporaryInsideTheAwait(int *out) { *out = co_await unwrap(Holder{}); }
QCoro::Task<void> choiceInsideTheAwait(int *out, bool c) {
    // With Tasks instead of awaiters this form frees a task twice; here it
    // only counts.
    *out = co_await (c ? OwnAwaiter(5) : OwnAwaiter(6));
}

TEST(CoroutineCanaryTest, DISABLED_TheFormsNotToWriteStillDestroyATemporaryTwice) {
    expectBalanced({
        {"lambda inside the await", lambdaInsideTheAwait, 2},
        {"lambda coroutine invoked inside the await", invokedLambdaCoroutineInsideTheAwait, 3},
        {"aggregate temporary inside the await", aggregateTemporaryInsideTheAwait, 1},
        {"choice inside the await", [](int *o) { return choiceInsideTheAwait(o, true); }, 5},
    });
}

} // namespace
