// The main of every test program: an offscreen QApplication and a home of
// its own (testing/test_home.h).

#include "testing/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>

// Leak reports come mostly from the toolkit's process-wide caches (fonts,
// plugins) that live until exit; the address and undefined-behaviour checks
// stay fully on.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::TestHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
