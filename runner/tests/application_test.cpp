#include "runner/application.h"

#include "framework/guarded_build.h"

#include <gtest/gtest.h>

#include <stdexcept>

// An exception thrown by an event handler reaches the error reporter with the
// receiver named; the program goes on.
TEST(ApplicationTest, AnEventHandlerThatThrowsIsReportedNotFatal) {
    std::vector<framework::CaughtError> seen;
    framework::setCaughtErrorHandler([&](const framework::CaughtError &e) { seen.push_back(e); });
    QObject receiver;
    receiver.setObjectName(QStringLiteral("chat-list"));

    EXPECT_TRUE(runner::deliverReportingErrors(&receiver, [] { return true; }));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(runner::deliverReportingErrors(&receiver, []() -> bool { throw std::runtime_error("boom"); }));
    framework::setCaughtErrorHandler({});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].library, "event dispatch");
    EXPECT_EQ(seen[0].context, "QObject chat-list");
    EXPECT_THROW(std::rethrow_exception(seen[0].error), std::runtime_error);
}
