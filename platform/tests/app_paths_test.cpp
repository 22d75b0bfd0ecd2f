#include "platform/app_paths.h"

#include "testing/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QStringList allPaths() {
    return {platform::AppPaths::applicationSupport(), platform::AppPaths::documents(), platform::AppPaths::temporary()};
}

TEST(AppPathsTest, TestModeStaysOutOfTheHomeDirectory) {
    ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
    const QString home = QDir::homePath();
    const QStringList paths = allPaths();
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    for (const QString &p : paths) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_TRUE(QFileInfo(p).isDir());
        EXPECT_FALSE(p.startsWith(home + QLatin1Char('/')));
    }
}

TEST(AppPathsTest, RootMovesEveryDirectoryAndEmptyRestores) {
    const QStringList before = allPaths();
    QTemporaryDir root;
    platform::AppPaths::setRoot(root.path());
    for (const QString &p : allPaths()) {
        EXPECT_TRUE(p.startsWith(root.path() + QLatin1Char('/'))) << p.toStdString();
        EXPECT_TRUE(QFileInfo(p).isDir()) << p.toStdString();
    }
    platform::AppPaths::setRoot(QString());
    EXPECT_EQ(allPaths(), before);
}

using testing_support::modeOf;
using testing_support::ScopedUmask;

// The app's data folder is the user's alone, whatever the process umask: the
// folders created on the way to it too, and a folder an older start left open.
class AppPathsModeTest : public ::testing::Test {
protected:
    void TearDown() override { platform::AppPaths::setRoot(QString()); }
};

TEST_F(AppPathsModeTest, ApplicationSupportIsPrivateToTheUser) {
    const ScopedUmask mask(022);
    QTemporaryDir root;
    const QString fresh = root.filePath(QStringLiteral("new/profile"));
    platform::AppPaths::setRoot(fresh);
    const QString support = platform::AppPaths::applicationSupport();
    EXPECT_EQ(support, fresh + QStringLiteral("/support"));
    for (const QString &p : {root.filePath(QStringLiteral("new")), fresh, support}) EXPECT_EQ(modeOf(p), "700") << p.toStdString();

    const QString open = root.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/support")));
    ASSERT_TRUE(QFile::setPermissions(open + QStringLiteral("/support"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                             QFile::ReadGroup | QFile::ExeGroup |
                                                                             QFile::ReadOther | QFile::ExeOther));
    platform::AppPaths::setRoot(open);
    EXPECT_EQ(modeOf(platform::AppPaths::applicationSupport()), "700");
    EXPECT_EQ(modeOf(open), "755");  // a folder that was there before is not ours to change
}

} // namespace
