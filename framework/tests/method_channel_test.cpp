/*
 * Tests MethodChannel, which passes calls to a handler registered under the channel's name. The
 * handler belongs to the name and not to the object, so one temporary can set it and another can
 * invoke it, and TearDown has to remove it from test/echo. Most tests use call(), which runs a
 * task to its end and hands its exception on; the asynchronous one detaches its caller and moves
 * the fake clock to see when the answer arrives.
 */
#include "framework/clock.h"
#include "framework/method_channel.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using framework::MethodChannel;

namespace {

// Awaits `task` and rethrows what it threw (QCoro::waitFor swallows a
// coroutine's exception and never returns).
QVariant call(QCoro::Task<QVariant> &&task) {
    std::exception_ptr error;
    // The error pointer is a parameter, not a capture: parameters are kept in the coroutine frame,
    // while captures live in the lambda object. It points at a local of call(), which stays valid
    // because the await below finishes first.
    auto guarded = [](QCoro::Task<QVariant> t, std::exception_ptr *error) -> QCoro::Task<QVariant> {
        try {
            co_return co_await t;
        } catch (...) {
            *error = std::current_exception();
        }
        // The task must end with some value even after an error; this one is not seen by the
        // caller, because call() rethrows before it returns.
        co_return QVariant();
    };
    QVariant result = testing_support::await(guarded(std::move(task), &error));
    if (error) std::rethrow_exception(error);
    return result;
}

class MethodChannelTest : public testing_support::FakeClockTest {
protected:
    void TearDown() override {
        // A new object with the same name is enough to remove the handler. This also runs after a
        // failed test, so no handler is left for the next one.
        MethodChannel(QStringLiteral("test/echo")).setMethodCallHandler({});
        FakeClockTest::TearDown();
    }
};

TEST_F(MethodChannelTest, ChannelWithoutHandlerFailsWithMissingPlugin) {
    struct Case {
        const char *channel;
        const char *method;
    };
    for (const Case c : {Case{"zelto/legacy", "readLegacySession"}, Case{"zelto/system", "canInstallPackages"},
                         Case{"zelto/app_badge", "set"}}) {
        const MethodChannel channel(QString::fromLatin1(c.channel));
        EXPECT_FALSE(channel.hasHandler());
        try {
            call(channel.invokeMethod(QString::fromLatin1(c.method), 3));
            // Reached only when the call returned normally, which would otherwise let the test
            // pass without checking the exception.
            ADD_FAILURE() << c.channel << " answered";
        } catch (const framework::MissingPluginException &e) {
            EXPECT_EQ(e.channel(), QString::fromLatin1(c.channel));
            EXPECT_EQ(e.method(), QString::fromLatin1(c.method));
            const std::string what = e.what();
            EXPECT_NE(what.find(c.channel), std::string::npos) << what;
            EXPECT_NE(what.find(c.method), std::string::npos) << what;
        }
    }
}

TEST_F(MethodChannelTest, HandlerIsReachedByNameFromAnyChannelObject) {
    QString gotMethod;
    QVariant gotArgs;
    MethodChannel(QStringLiteral("test/echo"))
        .setMethodCallHandler([&](const QString &method, const QVariant &args) -> QCoro::Task<QVariant> {
            gotMethod = method;
            gotArgs = args;
            co_return QVariant(args.toInt() * 2);
        });

    const QVariant result =
        call(MethodChannel(QStringLiteral("test/echo")).invokeMethod(QStringLiteral("double"), 21));
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(gotMethod, QStringLiteral("double"));
    EXPECT_EQ(gotArgs.toInt(), 21);
    // Names are compared whole: "test/echo2" begins with the registered name but has no handler.
    EXPECT_FALSE(MethodChannel(QStringLiteral("test/echo2")).hasHandler());
}

TEST_F(MethodChannelTest, HandlerErrorsReachTheCallerAndRemovingTheHandlerRestoresMissingPlugin) {
    const MethodChannel channel(QStringLiteral("test/echo"));
    channel.setMethodCallHandler([](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
        // Thrown inside the coroutine, so it is stored in the task and appears where the task is
        // awaited, with code and message intact.
        if (method == QLatin1String("refuse")) throw framework::PlatformException(QStringLiteral("denied"), QStringLiteral("no"));
        throw framework::MissingPluginException(method, QStringLiteral("test/echo"));
        // Not reached, but the co_return is what makes this lambda a coroutine; without it the
        // throws would leave the handler call directly instead of travelling through the task.
        co_return {};
    });
    try {
        call(channel.invokeMethod(QStringLiteral("refuse")));
        ADD_FAILURE() << "no error";
    } catch (const framework::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("denied"));
        EXPECT_EQ(e.message(), QStringLiteral("no"));
    }
    // Here a handler is present and throws this exception itself, whereas in the check after the
    // removal it comes from the channel.
    EXPECT_THROW(call(channel.invokeMethod(QStringLiteral("other"))), framework::MissingPluginException);

    channel.setMethodCallHandler({});
    EXPECT_FALSE(channel.hasHandler());
    EXPECT_THROW(call(channel.invokeMethod(QStringLiteral("refuse"))), framework::MissingPluginException);
}

TEST_F(MethodChannelTest, AsynchronousAnswerArrivesWhenTheHandlerFinishes) {
    MethodChannel(QStringLiteral("test/echo"))
        .setMethodCallHandler([](const QString &, const QVariant &) -> QCoro::Task<QVariant> {
            co_await framework::sleepFor(500ms);
            co_return QStringLiteral("done");
        });
    std::optional<QString> answer;
    auto caller = [](std::optional<QString> *answer) -> QCoro::Task<void> {
        const QVariant v = co_await MethodChannel(QStringLiteral("test/echo")).invokeMethod(QStringLiteral("slow"));
        *answer = v.toString();
    };
    // The caller is detached, so it runs up to the sleep and control returns here; answer is a
    // local that has to stay alive until the coroutine has written it.
    framework::detach(caller(&answer));
    // 499 ms is one short of the handler's 500 ms sleep, so the answer must still be missing; the
    // next millisecond brings it.
    advance(499ms);
    EXPECT_FALSE(answer);
    advance(1ms);
    EXPECT_EQ(answer, QStringLiteral("done"));
}

} // namespace
