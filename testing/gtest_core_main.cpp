// The main of test programs for code that runs without a GUI (the devserver):
// a QCoreApplication only, so that a GUI-only call (fonts, the platform's
// window system) fails here as it does in the real program, and a home of its
// own (testing/test_home.h).

#include "testing/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char **argv) {
    testing_support::TestHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
