/*
 * Checks that the attachment menu takes its form from the window's width and hands on the chosen
 * kind. Each test opens a window, starts the menu as a task, pumps events so that its widgets
 * exist, clicks an entry and waits for the task to end. One test reads the kind from the task's
 * value; the other follows it into a scripted file dialog and checks that no preview opens.
 */
#include "zelto/widgets/tests/menu_window_fixture.h"

#include "zelto/screens/chat_room/attach_menu.h"
#include "zelto/screens/chat_room/attach_preview.h"

#include "testing/fake_file_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace zelto::test {
namespace {

class AttachMenuTest : public MenuWindowTest {
protected:
    // Puts a 40 by 40 button 10 px from the left and bottom edges of the screen. Events are pumped
    // so that it is laid out and shown before a menu is anchored to it.
    QPushButton *anchorButton() {
        auto *b = new QPushButton(QStringLiteral("+"), screen);
        b->setGeometry(10, screen->height() - 50, 40, 40);
        b->show();
        testing_support::pumpEvents();
        return b;
    }
};

TEST_F(AttachMenuTest, NarrowWindowsGetTheSheetWithSubtitlesWideOnesThePopover) {
    // 559 and 560 are the two sides of the width where the sheet gives way to the popover. The
    // flag passed to showAttachMenu() decides whether the location entry is offered.
    openWindow(559, 700);
    auto narrow = testing_support::start(showAttachMenu(anchorButton(), false));
    testing_support::pumpEvents();
    ASSERT_TRUE(find(QStringLiteral("attach-menu-sheet")));
    EXPECT_FALSE(popover());
    EXPECT_EQ(find<QLabel>(QStringLiteral("attach-menu-title"))->text(), QStringLiteral("Send"));
    QWidget *gallery = find(QStringLiteral("attach-menu-gallery"));
    ASSERT_TRUE(gallery);
    EXPECT_FALSE(gallery->findChild<QLabel *>(QStringLiteral("attach-menu-subtitle"))->text().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("attach-menu-location")));
    click(find(QStringLiteral("attach-menu-audio")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return narrow.done(); }));
    EXPECT_EQ(narrow.value(), QStringLiteral("audio"));

    openWindow(560, 700);
    auto wide = testing_support::start(showAttachMenu(anchorButton(), true));
    testing_support::pumpEvents();
    ASSERT_TRUE(popover());
    EXPECT_FALSE(find(QStringLiteral("attach-menu-sheet")));
    EXPECT_TRUE(find(QStringLiteral("menu-entry-location")));
    EXPECT_FALSE(find(QStringLiteral("attach-menu-subtitle")));
    click(find(QStringLiteral("menu-entry-file")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return wide.done(); }));
    EXPECT_EQ(wide.value(), QStringLiteral("file"));
}

TEST_F(AttachMenuTest, TheChosenKindGoesToTheDialogAndADismissedDialogOpensNoPreview) {
    // No file is scripted, so the dialog acts as dismissed and merely records which kind it was
    // asked for.
    testing_support::ScriptedFileDialog dialog;
    openWindow(400, 700);
    QPushButton *anchor = anchorButton();
    AttachComposer composer;
    composer.conversationId = 0;
    composer.view = screen;
    auto run = testing_support::start(runAttachMenu(composer, anchor));
    testing_support::pumpEvents();
    click(find(QStringLiteral("attach-menu-gallery")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    EXPECT_EQ(dialog.asked, QList<platform::FileKind>{platform::FileKind::Media});
    EXPECT_FALSE(find<AttachPreviewPanel>(QString()));
    EXPECT_FALSE(window->findChild<AttachPreviewPanel *>());
}

} // namespace
} // namespace zelto::test
