/*
 * Drives the sticker text dialog as a user would, with real key and mouse events, and checks the
 * answer its task gives. The fixture puts a page in a navigator window, opens the dialog over it
 * and finds its widgets by object name. Because the dialog runs as a task on the event loop,
 * events are pumped after opening and tapping, and again until the task is done before its value
 * is read. An answer with a value means Done or Ctrl+Enter; an empty one means the dialog was
 * dismissed.
 */
#include "zelto/screens/stickers/sticker_text_dialog.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/centred_hint_edit.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace zelto::test {
namespace {

// The dialog over a page of a window navigator, in English.
class StickerTextDialogTest : public ::testing::Test {
protected:
    // The language is set before anything is built, since the hint is compared with its English
    // text. The window has to be shown for the focus and visibility checks to work.
    void SetUp() override {
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<framework::Navigator>();
        window->resize(600, 700);
        page = new QWidget;
        framework::detach(window->push(page));
        window->show();
        testing_support::pumpEvents();
    }
    // The window goes first and the language last, so that no widget is left to react when the
    // saved language comes back.
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        AppLang::code().set(savedLang);
    }
    // Returns the running task once the dialog is up. The test must still close the dialog by a
    // key or a click before it can read the value.
    testing_support::Running<std::optional<StickerTextResult>> open(StickerTextResult initial) {
        auto run = testing_support::start(showStickerTextDialog(page, std::move(initial)));
        testing_support::pumpEvents();
        return run;
    }
    // Searches the whole window, not just the page, and gives null when the name is missing or the
    // widget is of another type.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return window->findChild<W *>(name);
    }
    QTextEdit *input() const { return find<QTextEdit>(QStringLiteral("sticker-text-input")); }
    void tap(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        // An assertion here only leaves this helper; the test that called it goes on with the
        // failure recorded.
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        testing_support::pumpEvents();
    }

    std::unique_ptr<framework::Navigator> window;
    QWidget *page = nullptr;
    QString savedLang;
};

TEST_F(StickerTextDialogTest, ANewLayerTypesWithAnOutlineAndDoneAnswersTheChoices) {
    auto run = open(StickerTextResult{});
    ASSERT_NE(input(), nullptr);
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("sticker_text"));
    EXPECT_EQ(input()->toPlainText(), QString());
    // The hint is not part of QTextEdit, so the cast relies on the dialog building its field as a
    // CentredHintTextEdit.
    EXPECT_EQ(static_cast<CentredHintTextEdit *>(input())->hint(), QStringLiteral("Type…"));
    EXPECT_TRUE(input()->hasFocus());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("sticker-text-outline"))->isChecked());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("sticker-text-color-0"))->property("chosen").toBool()) << "white";
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("sticker-outline-color-1"))->property("chosen").toBool()) << "black";
    EXPECT_TRUE(find(QStringLiteral("sticker-outline-color-label"))->isVisible());

    QTest::keyClicks(input(), QStringLiteral("Bom dia"));
    tap(QStringLiteral("sticker-text-color-4"));
    tap(QStringLiteral("sticker-text-color-4"));  // chosen already: nothing changes
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("sticker-text-color-4"))->property("chosen").toBool());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("sticker-text-color-0"))->property("chosen").toBool());
    tap(QStringLiteral("sticker-outline-color-7"));

    // Outline off hides its row; the colour chosen before is still answered.
    tap(QStringLiteral("sticker-text-outline"));
    EXPECT_FALSE(find(QStringLiteral("sticker-outline-color-label"))->isVisible());
    tap(QStringLiteral("sticker-text-outline"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("sticker-outline-color-7"))->property("chosen").toBool());
    // The third tap leaves the outline off, which gives the false in the answer below, while
    // swatch 7 is still expected beside it.
    tap(QStringLiteral("sticker-text-outline"));

    tap(QStringLiteral("sticker-text-done"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    ASSERT_TRUE(run.value().has_value());
    // The fields in order are the text, its colour, the outline's colour and whether the outline
    // is on.
    const StickerTextResult want{QStringLiteral("Bom dia"), stickerSwatchColors()[4], stickerSwatchColors()[7], false};
    EXPECT_EQ(*run.value(), want);
    EXPECT_EQ(window->currentPage(), page);
}

TEST_F(StickerTextDialogTest, TextIsKeptAsTypedUpToSixtyCharactersAndLines) {
    auto run = open(StickerTextResult{QStringLiteral("old"), Qt::white, Qt::black, true});
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("old"));
    input()->clear();
    // Seventy letters are typed and the last ten must be dropped.
    QTest::keyClicks(input(), QString(70, QLatin1Char('x')));
    EXPECT_EQ(input()->toPlainText(), QString(60, QLatin1Char('x')));
    input()->clear();
    // Five lines: the field grows to four and scrolls.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClicks(input(), QStringLiteral("a"));
        QTest::keyClick(input(), Qt::Key_Return);
    }
    // The four rounds leave four lines with a letter and an empty fifth, so the height is read
    // when the field has already stopped growing. Return alone adds a line and does not close the
    // dialog.
    const int fourLines = input()->height();
    QTest::keyClicks(input(), QStringLiteral("a"));
    EXPECT_EQ(input()->height(), fourLines);
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("a\na\na\na\na"));
    input()->setPlainText(QStringLiteral("   "));
    // Ctrl+Enter does what Done does; blanks come back as typed.
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    ASSERT_TRUE(run.value().has_value());
    // Text of blanks only is neither trimmed nor taken for a dismissal.
    EXPECT_EQ(run.value()->text, QStringLiteral("   "));
}

TEST_F(StickerTextDialogTest, DismissingAnswersNothingWhateverWasChanged) {
    struct Case {
        const char *name;
        // Receives the dialog widget itself. For the barrier the click goes to its corner at (5,
        // 5), outside the panel with the controls.
        std::function<void(QWidget *)> dismiss;
    };
    const std::vector<Case> cases = {
        {"escape", [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"barrier", [](QWidget *dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    // The cases share one window, so each must end with the page on top again before the next
    // dialog opens.
    for (const Case &c : cases) {
        auto run = open(StickerTextResult{});
        QTest::keyClicks(input(), QStringLiteral("changed"));
        tap(QStringLiteral("sticker-text-color-2"));
        QWidget *dialog = find(QStringLiteral("sticker-text-dialog"));
        ASSERT_NE(dialog, nullptr) << c.name;
        c.dismiss(dialog);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); })) << c.name;
        // The task is done but its optional is empty: the typed text and the chosen colour are
        // dropped.
        EXPECT_FALSE(run.value().has_value()) << c.name;
        EXPECT_EQ(window->currentPage(), page) << c.name;
    }
}

} // namespace
} // namespace zelto::test
