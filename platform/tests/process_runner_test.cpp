// The system's process runner: exit codes come back, a program that cannot
// be started is a failure, and arguments reach the program as they are.

#include "platform/process_runner.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using testing_support::await;

namespace {

TEST(SystemProcessRunnerTest, ExitCodesArgumentsAndAProgramThatCannotStart) {
    platform::SystemProcessRunner runner;
    EXPECT_EQ(await(runner.run(QStringLiteral("true"), {})), 0);
    EXPECT_EQ(await(runner.run(QStringLiteral("false"), {})), 1);
    EXPECT_THROW(await(runner.run(QStringLiteral("/nonexistent/zelto-tool"), {})), std::runtime_error);

    // An argument with spaces, quotes and a semicolon is one argument, never a command.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a \"b\"; touch x"));
    EXPECT_EQ(await(runner.run(QStringLiteral("touch"), {target})), 0);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

} // namespace
