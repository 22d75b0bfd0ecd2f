#include "platform/app_paths.h"

#include "testing/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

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

// The system's temporary folder is shared by the machine's users: the app's
// temporary files (attachment copies among them) go to a folder only its user
// may enter, made there as such, narrowed when an older start left it open,
// and never one that a link or another user put under that name.
class AppPathsTemporaryTest : public AppPathsModeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(shared.isValid());
        // As /tmp: everybody may write there.
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        QStandardPaths::setTestModeEnabled(false);  // the real rule; the test home stands in for the home
    }
    void TearDown() override {
        QStandardPaths::setTestModeEnabled(true);
        if (oldTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", oldTmp);
        AppPathsModeTest::TearDown();
    }
    QTemporaryDir shared;
    QByteArray oldTmp;
};

TEST_F(AppPathsTemporaryTest, TemporaryFilesGetAFolderOfTheirUserInTheSharedOne) {
    const ScopedUmask mask(022);
    const QString ownName = QDir(shared.path()).filePath(QStringLiteral("zelto-%1").arg(::geteuid()));

    const QString tmp = platform::AppPaths::temporary();
    EXPECT_EQ(tmp.toStdString(), ownName.toStdString());
    EXPECT_EQ(modeOf(tmp), "700");

    ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 0755), 0);
    EXPECT_EQ(platform::AppPaths::temporary().toStdString(), ownName.toStdString());
    EXPECT_EQ(modeOf(ownName), "700");

    // A link under that name (someone else's folder, say) is not followed.
    QTemporaryDir elsewhere;
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), ownName));
    const QString instead = platform::AppPaths::temporary();
    EXPECT_NE(instead.toStdString(), ownName.toStdString());
    EXPECT_FALSE(instead.startsWith(shared.path() + QLatin1Char('/')));
    EXPECT_FALSE(instead.startsWith(elsewhere.path()));
    EXPECT_TRUE(QFileInfo(instead).isDir());
    EXPECT_EQ(modeOf(instead), "700");
    EXPECT_EQ(modeOf(elsewhere.path()), "755");  // not narrowed through the link either
}

} // namespace
