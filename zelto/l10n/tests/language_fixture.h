#pragma once
// Tests that change the language: the language and the extra translator are
// put back after each test.

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <gtest/gtest.h>

namespace zelto::test {

class LanguageRestoringTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = AppLang::current(); }
    void TearDown() override {
        AppLang::code().set(saved_);
        setExtraLookup(nullptr);
    }

private:
    QString saved_;
};

} // namespace zelto::test
