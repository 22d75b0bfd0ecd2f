/*
 * Checks the folders page, its controller and its list model against a fake service that holds a
 * small tree of labels. The tests open the page, go through a row's actions sheet and the dialogs
 * that follow, or call the controller directly, and then compare the exact request, the toast and
 * the list as reloaded. Paths carry the tree: a child's path is its parent's path, the delimiter
 * and its own name, so a rename or move changes the paths of everything below. Later steps in a
 * test build on the tree left by earlier ones.
 */
#include "ormail_kit/src/screens/folders_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

Json folderTag(const char *path, const char *name, const char *parent, int depth, const char *color = "", int count = 0, int unread = 0) {
    return Json{{"path", path}, {"name", name}, {"color", color}, {"parent", parent}, {"delimiter", "."},
                {"count", count}, {"unread", unread}, {"depth", depth}};
}

// Reduces folders to their paths in list order, so one comparison covers both which folders are
// there and how they are sorted.
QStringList folderPaths(const std::vector<MailFolder> &folders) {
    QStringList out;
    for (const MailFolder &f : folders) out << f.path;
    return out;
}

class MailFoldersTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        // Three nested levels and one folder beside them. "Home" has a colour that cannot be
        // parsed, for the fallback to the accent colour.
        service->setTags(Json::array({folderTag("Work", "Work", "", 0, "#1A73E8", 12, 3), folderTag("Work.Q1", "Q1", "Work", 1, "", 4),
                                      folderTag("Work.Q1.Deep", "Deep", "Work.Q1", 2), folderTag("Home", "Home", "", 0, "zzz")}));
    }
    // Sets `page`, which the other helpers use without a check, so a test calls this first. The
    // wait is for the end of loading, and a failed load ends it too.
    FoldersScreen *open() {
        page = push(new FoldersScreen);
        EXPECT_TRUE(eventually([&] { return !page->controller().loading(); }));
        pumpEvents();
        return page;
    }
    // Throws when the path is missing, so a lookup also proves that the folder exists. What comes
    // back is a reference and not a copy, so look the folder up again after each reload.
    const MailFolder &folder(const QString &path) const {
        for (const MailFolder &f : page->controller().folders())
            if (f.path == path) return f;
        throw std::logic_error("no folder");
    }
    // Opens the actions sheet of the row at `row` by clicking it.
    void openActions(int row) {
        auto *list = child<QListView>(QStringLiteral("ormail-folders-list"));
        ASSERT_TRUE(list);
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates, so the click must go there and not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page->model().index(row)).center());
        ASSERT_TRUE(pumpUntil([&] { return nav->currentPage()->objectName() == QLatin1String("ormail-folder-actions"); }));
    }
    void tapInSheet(const QString &name) {
        auto *b = child<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        pumpEvents();
    }
    // Answers the open name dialog with `text` (none: cancels it).
    void answerName(const std::optional<QString> &text) {
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-folder-name")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-folder-name"));
        if (!text) {
            d->findChild<QPushButton *>(QStringLiteral("ormail-folder-name-cancel"))->click();
        } else {
            auto *field = d->findChild<QLineEdit *>(QStringLiteral("ormail-folder-name-field"));
            field->setText(*text);
            // Return in the field confirms the dialog, so this path covers the keyboard instead of
            // an OK button.
            QTest::keyClick(field, Qt::Key_Return);
        }
        pumpEvents();
    }
    // Needs a toast as well as the end of loading, because loading may not have begun yet when the
    // wait starts. A toast still showing from an earlier step would satisfy it too, so later steps
    // wait for the exact text.
    bool settled() { return eventually([&] { return !page->controller().loading() && toastText().size() > 0; }); }

    FoldersScreen *page = nullptr;
};

TEST_F(MailFoldersTest, CandidatesForAMoveLeaveOutTheFolderAndWhatLiesBelowIt) {
    std::vector<MailFolder> folders;
    for (const char *p : {"Work", "Work.Q1", "Work.Q1.Deep", "Workshop", "Home"}) {
        MailFolder f;
        f.path = QString::fromLatin1(p);
        folders.push_back(f);
    }
    // "Workshop" begins with "Work" but does not lie below it, so the comparison has to include
    // the delimiter: "Work." matches "Work.Q1" and not "Workshop". Moving a folder into itself or
    // its own subtree would cut the tree loose.
    EXPECT_EQ(folderPaths(FoldersController::moveCandidates(folders, folders[0])), (QStringList{"Workshop", "Home"}));
    EXPECT_EQ(folderPaths(FoldersController::moveCandidates(folders, folders[1])), (QStringList{"Work", "Workshop", "Home"}));
    MailFolder slashed;
    slashed.path = QStringLiteral("Work");
    slashed.delimiter = QStringLiteral("/");
    // With "/" as its delimiter, "Work" has nothing below it here, since no path starts with
    // "Work/". It leaves out just itself.
    EXPECT_EQ(folderPaths(FoldersController::moveCandidates(folders, slashed)), (QStringList{"Work.Q1", "Work.Q1.Deep", "Workshop", "Home"}))
        << "the folder's own delimiter marks what lies below it";
}

TEST_F(MailFoldersTest, TheListShowsThePaletteOrTheEightDefaultsAndTheRowsLooks) {
    open();
    EXPECT_EQ(page->controller().palette(), FoldersController::defaultPalette()) << "the service gave an empty palette";
    EXPECT_EQ(page->controller().palette().size(), 8);
    EXPECT_EQ(page->model().rowCount(), 4);
    EXPECT_TRUE(child(QStringLiteral("ormail-folders-hint"))->isVisibleTo(page));
    // The folder is at depth 2, so it gets 32 for its two levels on top of the 18 that the row
    // starts with.
    EXPECT_EQ(FoldersScreen::indentOf(folder("Work.Q1.Deep")), 18 + 32);
    const QColor accent = QTokens::of(page).accent;
    EXPECT_EQ(FoldersScreen::dotColour(folder("Home").color, accent), accent) << "an unreadable colour";
    EXPECT_EQ(FoldersScreen::dotColour(folder("Work").color, accent), QColor(0x1A, 0x73, 0xE8));

    // The sheet checks the swatch whose text matches ignoring case.
    openActions(0);
    EXPECT_TRUE(child(QStringLiteral("ormail-folder-swatch-0"))->property("chosen").toBool());
    EXPECT_FALSE(child(QStringLiteral("ormail-folder-swatch-1"))->property("chosen").toBool());
    for (const char *a : {"sub", "rename", "move", "delete"}) EXPECT_TRUE(child(QStringLiteral("ormail-folder-action-") + QLatin1String(a))) << a;
}

// Follows one tree through a chain of changes, so the order of the steps matters: rows 0 and 1 are
// looked up by position, and the expected paths come from the steps before.
TEST_F(MailFoldersTest, CreateRenameColourAndDeleteAsTranscripts) {
    open();
    // "+" creates at the top level: no parent in the request.
    QTest::mouseClick(child(QStringLiteral("ormail-folders-new")), Qt::LeftButton);
    answerName(QStringLiteral("  Clients "));
    ASSERT_TRUE(settled());
    EXPECT_EQ(toastText(), QStringLiteral("Label created ✓"));
    ASSERT_EQ(posted(QStringLiteral("folders")).size(), 1u);
    // Comparing the dumped text pins the order of the keys and the lack of a "parent" key, and
    // shows that the name was trimmed.
    EXPECT_EQ(posted(QStringLiteral("folders"))[0].dump(), R"({"name":"Clients"})");
    EXPECT_TRUE(folderPaths(page->controller().folders()).contains(QStringLiteral("Clients"))) << "reloaded";

    // A subfolder from the sheet names its parent.
    const int bumps = state().dataVersion();
    openActions(0);
    tapInSheet(QStringLiteral("ormail-folder-action-sub"));
    answerName(QStringLiteral("VIP"));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Subfolder created ✓"); }));
    EXPECT_EQ(posted(QStringLiteral("folders")).back().dump(), R"({"name":"VIP","parent":"Work"})");
    EXPECT_GT(state().dataVersion(), bumps);

    // Renaming to the same name, to blanks, or cancelling sends nothing.
    const auto renames = [&] { return posted(QStringLiteral("folders/rename")).size(); };
    for (const std::optional<QString> &answer : {std::optional<QString>(QStringLiteral("Work")), std::optional<QString>(QStringLiteral("   ")),
                                                 std::optional<QString>()}) {
        openActions(0);
        tapInSheet(QStringLiteral("ormail-folder-action-rename"));
        answerName(answer);
        pumpEvents();
        EXPECT_EQ(renames(), 0u);
    }
    openActions(0);
    tapInSheet(QStringLiteral("ormail-folder-action-rename"));
    answerName(QStringLiteral(" Job "));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Renamed ✓"); }));
    EXPECT_EQ(posted(QStringLiteral("folders/rename"))[0].dump(), R"({"path":"Work","name":"Job"})");
    // The rename reaches the whole subtree: "Work.Q1.Deep" becomes "Job.Q1.Deep", and the new
    // "VIP" moves along as "Job.VIP".
    EXPECT_EQ(folderPaths(page->controller().folders()).mid(0, 4), (QStringList{"Job", "Job.Q1", "Job.Q1.Deep", "Job.VIP"}));

    // A name the service refuses: "Failed: " and its reason, the list as it was.
    openActions(0);
    tapInSheet(QStringLiteral("ormail-folder-action-rename"));
    answerName(QStringLiteral("a.b"));
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_EQ(toastText(), QStringLiteral("Failed: A folder name cannot be empty or hold \"/\" or \".\"."));
    // The lookup by "Job" would throw had the refused name been applied to the list.
    EXPECT_EQ(folder("Job").name, QStringLiteral("Job"));

    // A swatch sends the palette's text as it stands.
    openActions(1);
    tapInSheet(QStringLiteral("ormail-folder-swatch-2"));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Colour updated"); }));
    EXPECT_EQ(posted(QStringLiteral("folders/color"))[0].dump(), R"({"path":"Job.Q1","color":"#e37400"})");

    // Delete asks first; cancelling sends nothing.
    for (const bool yes : {false, true}) {
        openActions(1);
        tapInSheet(QStringLiteral("ormail-folder-action-delete"));
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-confirm"));
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(),
                  QStringLiteral("Delete the tag \"Q1\"? The emails inside it will be removed too."));
        d->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        pumpEvents();
        // The second round waits for the toast before counting, while the first has nothing to
        // wait for and must find no request at all.
        if (yes) ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Folder deleted"); }));
        EXPECT_EQ(posted(QStringLiteral("folders/delete")).size(), yes ? 1u : 0u);
    }
    // Deleting "Job.Q1" takes "Job.Q1.Deep" with it, so two of the six folders disappear.
    EXPECT_EQ(folderPaths(page->controller().folders()), (QStringList{"Job", "Job.VIP", "Home", "Clients"}));
}

TEST_F(MailFoldersTest, MovingOffersNoFolderUnderItselfAndSendsNothingForTheSamePlace) {
    open();
    openActions(1);  // Work.Q1
    tapInSheet(QStringLiteral("ormail-folder-action-move"));
    ASSERT_TRUE(pumpUntil([&] { return nav->currentPage()->objectName() == QLatin1String("ormail-folder-move"); }));
    // The sheet offers the top level and the folder's present parent, but neither the folder
    // itself nor the one below it.
    EXPECT_TRUE(child(QStringLiteral("ormail-folder-move-root")));
    EXPECT_TRUE(child(QStringLiteral("ormail-folder-move-Work")));
    EXPECT_TRUE(child(QStringLiteral("ormail-folder-move-Home")));
    EXPECT_FALSE(child(QStringLiteral("ormail-folder-move-Work.Q1")));
    EXPECT_FALSE(child(QStringLiteral("ormail-folder-move-Work.Q1.Deep")));
    tapInSheet(QStringLiteral("ormail-folder-move-Work"));  // its parent already
    pumpEvents();
    EXPECT_TRUE(posted(QStringLiteral("folders/move")).empty());

    // The top level for a top-level folder sends nothing either.
    finish(page->controller().move(folder("Home"), QString()));
    EXPECT_TRUE(posted(QStringLiteral("folders/move")).empty());
    EXPECT_TRUE(toastText().isEmpty());

    // To the top level: parent null.
    finish(page->controller().move(folder("Work.Q1"), QString()));
    ASSERT_EQ(posted(QStringLiteral("folders/move")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("folders/move"))[0].dump(), R"({"path":"Work.Q1","parent":null})");
    EXPECT_EQ(toastText(), QStringLiteral("Folder moved ✓"));
    // "Work.Q1.Deep" is now "Q1.Deep": its parent lost one level, so its own depth falls from 2 to
    // 1. Under "Home" it goes back to 2 below.
    EXPECT_EQ(folder("Q1.Deep").depth, 1);

    // Under another folder.
    finish(page->controller().move(folder("Q1"), QStringLiteral("Home")));
    EXPECT_EQ(posted(QStringLiteral("folders/move"))[1].dump(), R"({"path":"Q1","parent":"Home"})");
    EXPECT_EQ(folder("Home.Q1.Deep").depth, 2);
}

// The first round is accepted and the second refused. The new order must show in controller and
// model before any events are pumped, and a refusal must bring both back to the order the service
// still holds.
TEST_F(MailFoldersTest, AReorderShowsAtOnceAndTheServicesOrderComesBackAfterARefusal) {
    open();
    for (const bool refused : {false, true}) {
        if (refused)
            service->script(QStringLiteral("POST"), QStringLiteral("folders/order"),
                            FakeResponse::json(Json{{"ok", false}, {"error", "busy"}, {"message", "Try later."}}, 503));
        // Read afresh in each round, because the first one is saved. The second therefore starts
        // with Home on top, and its row 3 is "Work.Q1.Deep".
        const QStringList before = folderPaths(page->controller().folders());
        // The view's drop of row 3 (Home) before row 0: as dropped data, or as the view's own row move.
        if (refused) {
            ASSERT_TRUE(page->model().moveRow({}, 3, {}, 0));
        } else {
            // The caller owns what mimeData returns, hence the unique_ptr. Dropping at row 0 with
            // an empty parent means before the first row of the list.
            std::unique_ptr<QMimeData> dragged(page->model().mimeData({page->model().index(3)}));
            ASSERT_TRUE(page->model().dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
        }
        QStringList moved = before;
        moved.move(3, 0);
        EXPECT_EQ(folderPaths(page->controller().folders()), moved) << "applied before any answer";
        EXPECT_EQ(folderPaths(page->model().folders()), moved);
        ASSERT_TRUE(eventually([&] { return !toastText().isEmpty() && !page->controller().loading(); }));
        // The request carries the complete order of four folders, not just the one that moved.
        EXPECT_EQ(posted(QStringLiteral("folders/order")).back()["order"].size(), 4u);
        if (refused) {
            EXPECT_EQ(toastText(), QStringLiteral("Failed: Try later."));
            EXPECT_EQ(folderPaths(page->controller().folders()), before) << "the service's order again";
            EXPECT_EQ(folderPaths(page->model().folders()), before);
        } else {
            EXPECT_EQ(toastText(), QStringLiteral("Order saved ✓"));
            EXPECT_EQ(folderPaths(page->controller().folders()), moved);
        }
        // Clears the toast, as the next round waits for one to appear and would otherwise go on at
        // once with the old text.
        toasts->hideCurrent();
        pumpEvents();
    }
}

TEST_F(MailFoldersTest, AnEmptyListOffersTheFirstFolderAndAFailedFirstLoadRetries) {
    service->setTags(Json::array());
    // The script answers the first load with an error. The retry gets the service's real answer,
    // an empty list, which leads to the offer of a first folder.
    service->script(QStringLiteral("GET"), QStringLiteral("folders"), FakeResponse::json(Json{{"ok", false}, {"error", "boom"}}, 500));
    open();
    ASSERT_TRUE(child(QStringLiteral("ormail-retry")));
    QTest::mouseClick(child(QStringLiteral("ormail-retry")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-folders-empty"))->isVisibleTo(page); }));
    child<QPushButton>(QStringLiteral("ormail-folders-empty-new"))->click();
    answerName(QStringLiteral("First"));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Label created ✓"); }));
    // The new folder shows in the model, so creating from the empty state reloads the list just as
    // the "+" button does.
    EXPECT_EQ(page->model().rowCount(), 1);
}

} // namespace
} // namespace ormail_kit::test
