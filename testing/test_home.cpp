/*
 * Points the home and XDG directories at a temporary directory and puts QStandardPaths into test
 * mode. It has to run before the application object exists, since Qt and its plugins may read
 * these variables while starting.
 */
#include "testing/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace testing_support {

TestHome::TestHome() : home_(QDir::tempPath() + QStringLiteral("/zelto-test-home-XXXXXX")) {
    // Without a temporary directory the environment stays as it was, and only the test mode and
    // names below apply.
    if (home_.isValid()) {
        const QByteArray root = QFile::encodeName(home_.path());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_DATA_HOME", root + "/.local/share");
        qputenv("XDG_CACHE_HOME", root + "/.cache");
        QDir().mkpath(home_.path() + QStringLiteral("/runtime"));
        // The XDG rules want the runtime directory open to its owner alone.
        QFile::setPermissions(home_.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZELTO-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("ZELTO-tests"));
}

} // namespace testing_support
