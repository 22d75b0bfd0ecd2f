// What every case of this suite starts from, whatever the case before it left
// behind: the device language, no workspace menu, and the application's look
// as the suite started with it. Many cases switch the language to check their
// texts in it; a case that shows the home starts the app-wide menu load and its
// badge poll, whose requests would otherwise reach the fake servers of the
// cases after it; a case that builds the whole app applies the app's theme
// (palette, font, style sheet) to every widget made after it. Resetting these
// here keeps the suite independent of the order its cases run in (gtest's
// shuffle, its sharding).

#include "zelto/core/menu_store.h"
#include "zelto/l10n/app_lang.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Look {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

class CaseStartState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        const QString device = zelto::AppLang::deviceDefault();
        if (zelto::AppLang::current() != device) zelto::AppLang::code().set(device);
        zelto::MenuStore::I().clear();  // also stops the menu's badge poll
        restoreLook();
    }

    void restoreLook() {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (!app) return;
        if (!first_) {
            first_ = Look{QApplication::palette(), QApplication::font(), app->styleSheet()};
            return;
        }
        if (app->styleSheet() != first_->styleSheet) app->setStyleSheet(first_->styleSheet);
        if (QApplication::font() != first_->font) QApplication::setFont(first_->font);
        if (QApplication::palette() != first_->palette) QApplication::setPalette(first_->palette);
    }

    std::optional<Look> first_;
};

const bool caseStartStateRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStartState);
    return true;
}();

} // namespace
