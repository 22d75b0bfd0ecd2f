#pragma once
// Tests whose texts are the English ones: the language is English while the
// test runs and goes back to what it was afterwards.

#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

namespace zelto::test {

class EnglishTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override { AppLang::code().set(saved_); }

private:
    QString saved_;
};

} // namespace zelto::test
