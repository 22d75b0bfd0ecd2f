#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// The save dialog starts in the downloads folder; without one it starts at
// home, never in whatever folder the program was started from.
TEST(SystemFileDialogTest, TheSaveDialogStartsInDownloadsElseAtHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));  // no user-dirs file

    EXPECT_EQ(platform::SystemFileDialog::saveStartPath(QStringLiteral("Aiko Tanaka.vcf")),
              QDir(home.path()).filePath(QStringLiteral("Aiko Tanaka.vcf")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    EXPECT_EQ(platform::SystemFileDialog::saveStartPath(QStringLiteral("Aiko Tanaka.vcf")),
              QDir(home.path()).filePath(QStringLiteral("Downloads/Aiko Tanaka.vcf")));

    qputenv("HOME", savedHome);
    if (hadConfig) qputenv("XDG_CONFIG_HOME", savedConfig);
    else qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
