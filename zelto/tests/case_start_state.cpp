// What every case of this suite starts from, whatever the case before it left
// behind: the device language, and the application's font, palette and style
// sheet as the suite found them (start-up cases apply the app's theme; a case
// that wants it applies it itself). Resetting them here keeps the suite
// independent of the order its cases run in (gtest's shuffle, its sharding).

#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>

#include <optional>

namespace {

class CaseStartState : public ::testing::EmptyTestEventListener {
    struct Look {
        QFont font;
        QPalette palette;
        QString sheet;
    };
    std::optional<Look> plain_;

    void OnTestStart(const ::testing::TestInfo &) override {
        if (!plain_) plain_ = Look{QApplication::font(), QApplication::palette(), qApp->styleSheet()};
        if (qApp->styleSheet() != plain_->sheet) qApp->setStyleSheet(plain_->sheet);
        if (QApplication::palette() != plain_->palette) QApplication::setPalette(plain_->palette);
        if (QApplication::font() != plain_->font) QApplication::setFont(plain_->font);
        const QString device = zelto::AppLang::deviceDefault();
        if (zelto::AppLang::current() != device) zelto::AppLang::code().set(device);
    }
};

const bool caseStartStateRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStartState);
    return true;
}();

} // namespace
