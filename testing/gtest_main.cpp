// The main of every test program: an offscreen QApplication and test-mode
// standard paths, so no test touches the real home directory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// Leak reports come mostly from the toolkit's process-wide caches (fonts,
// plugins) that live until exit; the address and undefined-behaviour checks
// stay fully on.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("ZELTO-tests"));
    QApplication::setApplicationName(QStringLiteral("ZELTO-tests"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
