#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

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

} // namespace
