/*
 * Runs a child program that is killed during its work over one store directory, then checks the
 * tally for messages that were lost or stored twice. The trials themselves are run by
 * runCrashTrials; this test sets their size and judges the result.
 */
#include "testing/build_paths.h"
#include "testing/crash_trials.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// A few trials here; bench/outbox_crash_trials runs hundreds.
TEST(OutboxCrash, EveryMessageShownAsPendingReachesTheServerExactlyOnceAcrossKills) {
    if (testing_support::outboxCrashChild().isEmpty()) GTEST_SKIP() << "built without the crash child";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing_support::CrashTrialOptions options;
    options.childProgram = testing_support::outboxCrashChild();
    options.storeDir = dir.path();
    options.trials = 4;
    options.textsPerChild = 20;
    options.seed = 12;
    const auto result = testing_support::runCrashTrials(options);
    RecordProperty("trials", result.describe().toStdString());
    EXPECT_TRUE(result.ok()) << result.describe().toStdString();
    // A run that reported no message or killed no child would have nothing to lose or repeat, so
    // both counts must be above zero for the result to mean anything.
    EXPECT_GT(result.reported, 0) << result.describe().toStdString();
    EXPECT_GT(result.killed, 0) << result.describe().toStdString();
    for (const QString &id : result.missing) ADD_FAILURE() << "lost " << id.toStdString();
    for (const QString &body : result.duplicated) ADD_FAILURE() << "stored twice " << body.toStdString();
}

} // namespace
} // namespace zelto::test
