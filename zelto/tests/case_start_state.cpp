// What every case of this suite starts from, whatever the case before it left
// behind: the device language, and no workspace menu. Many cases switch the
// language to check their texts in it; a case that shows the home starts the
// app-wide menu load and its badge poll, whose requests would otherwise reach
// the fake servers of the cases after it. Resetting both here keeps the suite
// independent of the order its cases run in (gtest's shuffle, its sharding).

#include "zelto/core/menu_store.h"
#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

namespace {

class CaseStartState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        const QString device = zelto::AppLang::deviceDefault();
        if (zelto::AppLang::current() != device) zelto::AppLang::code().set(device);
        zelto::MenuStore::I().clear();  // also stops the menu's badge poll
    }
};

const bool caseStartStateRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStartState);
    return true;
}();

} // namespace
