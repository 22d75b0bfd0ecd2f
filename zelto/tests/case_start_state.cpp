// What every case of this suite starts from, whatever the case before it left
// behind: the device language. Many cases switch the language to check their
// texts in it; resetting it here keeps the suite independent of the order its
// cases run in (gtest's shuffle, its sharding).

#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

namespace {

class CaseStartState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        const QString device = zelto::AppLang::deviceDefault();
        if (zelto::AppLang::current() != device) zelto::AppLang::code().set(device);
    }
};

const bool caseStartStateRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStartState);
    return true;
}();

} // namespace
