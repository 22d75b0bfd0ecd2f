/*
 * Drives a real MyStickersGrid with simulated mouse input against scripted server replies, and
 * checks the store, the recorded requests and the visible widgets. A test first puts replies into
 * `scripts`, then calls showGrid, which pushes a page with a new grid and waits until the list has
 * loaded. Widgets are found by object name among the visible ones, and the order of the stickers
 * is read from the shared MyStickersStore. As that store outlives a single test, the fixture
 * resets it before and after each one.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/sticker_store.h"
#include "zelto/screens/stickers/my_stickers_grid.h"

#include "platform/app_paths.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

const QString kList = QStringLiteral("my_stickers_list");
const QString kReorder = QStringLiteral("my_sticker_reorder");
const QString kDelete = QStringLiteral("my_sticker_delete");
// The conversation the grid sends to; the tap test looks for the sent sticker under the same
// number.
constexpr qint64 kGridConv = 3;

// A successful list reply with stickers "mine:1" to "mine:<count>". The first has an empty
// description, which the tooltip test relies on, and the others have "alt 2", "alt 3" and so on.
// `limits` is left out of the reply when it is null, so the client has to fall back on its own
// limit.
Json stickerList(int count, Json limits = nullptr) {
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back(Json{{"id", "mine:" + std::to_string(i)}, {"alt", i == 1 ? "" : "alt " + std::to_string(i)},
                             {"url", "http://127.0.0.1:1/s" + std::to_string(i) + ".png"}});
    Json reply{{"ok", true}, {"items", items}, {"remove_bg", true}};
    if (!limits.is_null()) reply["limits"] = limits;
    return reply;
}

// The grid on a page of the root navigator in a window wide enough for
// popover menus and centred sheets, in English.
class MyStickersGridTest : public EngineOpsTest {
protected:
    // The base fixture comes first, as its `dir` is used for the paths below. The language is
    // fixed because the tests compare English texts, and the path root moves into the test's own
    // directory so that cached lists stay there.
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        MyStickersStore::I().resetForTesting();
        window = std::make_unique<QWidget>();
        window->resize(720, 640);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 720, 640);
        // Makes this the navigator that code finds when it asks for the root one.
        nav->makeRoot();
        toastHost = new framework::ToastHost(window.get());
        // A page under the grids, so that going back to it closes every grid.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
    }
    // The window goes first, so that its widgets are gone before the store they show is reset;
    // pumping events then lets pending deletions finish. The base fixture is torn down last,
    // mirroring SetUp.
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        MyStickersStore::I().resetForTesting();
        platform::AppPaths::setRoot(QString());
        EngineOpsTest::TearDown();
    }
    // Shows the grid (which loads the list) and waits for the list.
    void showGrid() {
        auto *page = new QWidget;
        grid = new MyStickersGrid(kGridConv, [this] { ++closes; }, page);
        grid->setGeometry(0, 0, 440, 400);
        framework::detach(nav->push(page));
        window->show();
        // Counts the list requests so far, since earlier grids in the same test have left theirs
        // in the record. The wait is for one more than that, not for a fixed number.
        const std::size_t lists = sent(kList).size();
        ASSERT_TRUE(drive([&] { return sent(kList).size() > lists; }));
        ASSERT_TRUE(deliver([&] { return !MyStickersStore::I().loading.value(); }));
        testing_support::pumpEvents();
    }
    template <typename W = QWidget>
    W *find(const QString &name) const {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == name && w->isVisible())
                if (auto *typed = qobject_cast<W *>(w)) return typed;
        return nullptr;
    }
    // Reads the store, not the tiles, so it shows a new order even before the grid has been
    // rebuilt.
    QStringList ids() const {
        QStringList out;
        for (const MediaItem &m : MyStickersStore::I().items.value()) out << m.id;
        return out;
    }
    // Needs a visible status label, as the result of find is used without a check; call it after
    // showGrid.
    QString statusText() const { return find<QLabel>(QStringLiteral("my-stickers-status"))->text(); }
    // Chooses `value` in the open menu.
    void choose(const QString &value) {
        QWidget *entry = nullptr;
        ASSERT_TRUE(testing_support::pumpUntil([&] { return (entry = find(QStringLiteral("menu-entry-") + value)) != nullptr; }));
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        testing_support::pumpEvents();
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toastHost = nullptr;
    MyStickersGrid *grid = nullptr;
    // How often the grid has called its close callback.
    int closes = 0;
};

// Loads one list per case and compares the header, the create tile and the manage button with it.
// The manage button is expected from two stickers on: absent for none or one, present for two and
// three.
TEST_P(MyStickersGridTest, TheCreateTileAndTheHeaderFollowTheStore) {
    struct Case {
        const char *name;
        FakeResponse list;
        const char *status;
        bool createEnabled;
        const char *tooltip;
        bool organize;
    };
    const char *createTip = "Create a sticker from a photo";
    // A reply without limits shows the default of 120. A max_count of 0 means no limit, so three
    // stickers read "3 / 0" and creating stays enabled. The limit in the fourth case is the string
    // "2", which must count like the number. The 404 disables creating but keeps the ordinary
    // tooltip, as the limit is not the reason.
    const std::vector<Case> cases = {
        {"empty", FakeResponse::json(stickerList(0)), "0 / 120", true, createTip, false},
        {"one", FakeResponse::json(stickerList(1)), "1 / 120", true, createTip, false},
        {"no count limit", FakeResponse::json(stickerList(3, Json{{"max_count", 0}})), "3 / 0", true, createTip, true},
        {"at the limit", FakeResponse::json(stickerList(2, Json{{"max_count", "2"}})), "2 / 2", false,
         "You reached the sticker limit. Delete one to create another.", true},
        {"not on the server", FakeResponse::json(Json{{"error", "nope"}}, 404), "My stickers are not enabled on the server yet.", false,
         createTip, false},
    };
    for (const Case &c : cases) {
        MyStickersStore::I().resetForTesting();
        // Each case starts without the list the case before it left in the cache.
        QFile::remove(MyStickersStore::I().cachePath(Session::I().userId()));
        scripts[kList] = {c.list};
        showGrid();
        EXPECT_EQ(statusText(), QString::fromUtf8(c.status)) << c.name;
        auto *create = find<QAbstractButton>(QStringLiteral("my-stickers-create"));
        ASSERT_NE(create, nullptr) << c.name;
        EXPECT_EQ(create->isEnabled(), c.createEnabled) << c.name;
        EXPECT_EQ(create->toolTip(), QString::fromUtf8(c.tooltip)) << c.name;
        EXPECT_EQ(find(QStringLiteral("my-stickers-manage")) != nullptr, c.organize) << c.name;
        EXPECT_EQ(int(ids().size()), int(MyStickersStore::I().items.value().size())) << c.name;
        for (const QString &id : ids()) EXPECT_NE(find(QStringLiteral("my-sticker-") + id), nullptr) << c.name;
        // Goes back to the page below the grids, so that find cannot pick up a tile or button of
        // this case in the next one.
        nav->popToFirst();
        testing_support::pumpEvents();
    }
    // A sticker without a description: no tooltip, "Sticker" for the screen reader.
    scripts[kList] = {FakeResponse::json(stickerList(2))};
    showGrid();
    auto *plain = find<QAbstractButton>(QStringLiteral("my-sticker-mine:1"));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->toolTip().isEmpty());
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("Sticker"));
    EXPECT_EQ(find(QStringLiteral("my-sticker-mine:2"))->toolTip(), QStringLiteral("alt 2"));
}

// Follows one list of three stickers through a tap, two moves to the front and a deletion. The
// steps build on each other: the order goes from 1, 2, 3 to 3, 1, 2 and ends as 3, 2.
TEST_P(MyStickersGridTest, ATapSendsAndTheMenuSendsMovesAndDeletes) {
    scripts[kList] = {FakeResponse::json(stickerList(3))};
    showGrid();
    QWidget *second = find(QStringLiteral("my-sticker-mine:2"));
    ASSERT_NE(second, nullptr);
    // A tap has to call the close callback within the click itself; the count is checked before
    // any further events run.
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(closes, 1);
    // Shown as pending in the conversation, or already handed to the server.
    const auto wentOut = [&] {
        for (const Message &m : ChatController::I().messagesFor(kGridConv)->value())
            if (m.mediaId == u"mine:2") return true;
        for (const RecordedRequest &r : sent(QStringLiteral("send_media")))
            if (r.formValue(QStringLiteral("media_id")) == u"mine:2") return true;
        return false;
    };
    ASSERT_TRUE(drive(wentOut));

    // A right click opens the menu; "Move to front" stores the new order.
    QTest::mouseClick(find(QStringLiteral("my-sticker-mine:3")), Qt::RightButton);
    choose(QStringLiteral("first"));
    // The fixture records all requests of the test, so the first move is waited for as number 1
    // and the second as number 2.
    ASSERT_TRUE(drive([&] { return sent(kReorder).size() == 1; }));
    EXPECT_EQ(sent(kReorder)[0].formValue(QStringLiteral("ids")), QStringLiteral(R"(["mine:3","mine:1","mine:2"])"));
    EXPECT_EQ(ids(), (QStringList{"mine:3", "mine:1", "mine:2"}));
    // On the first sticker it still asks the server, with the order unchanged.
    ASSERT_TRUE(drive([&] { return find(QStringLiteral("my-sticker-mine:3")) != nullptr; }));
    QTest::mouseClick(find(QStringLiteral("my-sticker-mine:3")), Qt::RightButton);
    choose(QStringLiteral("first"));
    ASSERT_TRUE(drive([&] { return sent(kReorder).size() == 2; }));
    EXPECT_EQ(sent(kReorder)[1].formValue(QStringLiteral("ids")), QStringLiteral(R"(["mine:3","mine:1","mine:2"])"));

    // A long press opens it too; "Delete" deletes without asking and says so.
    QWidget *first = find(QStringLiteral("my-sticker-mine:1"));
    // The press is held while the clock is advanced by the tile's own long-press time, so the test
    // follows that constant if it changes. The button is released only after the menu has been
    // triggered.
    QTest::mousePress(first, Qt::LeftButton);
    advance(MyStickerTile::kLongPress);
    testing_support::pumpEvents();
    QTest::mouseRelease(first, Qt::LeftButton);
    choose(QStringLiteral("delete"));
    ASSERT_TRUE(drive([&] { return sent(kDelete).size() == 1; }));
    EXPECT_EQ(sent(kDelete)[0].formValue(QStringLiteral("id")), QStringLiteral("mine:1"));
    ASSERT_TRUE(deliver([&] { return toastHost->currentText() == QStringLiteral("Sticker deleted"); }));
    EXPECT_EQ(ids(), (QStringList{"mine:3", "mine:2"}));
    // Still 1 after the long press: letting go of the button must not count as a tap and send the
    // sticker.
    EXPECT_EQ(closes, 1) << "only the tap sent";
}

// Drags rows in the manager twice, with the first order accepted and the second refused, and then
// deletes a row. Each step starts from the order the previous one left.
TEST_P(MyStickersGridTest, TheManagerReordersByDragAndPutsARefusedOrderBack) {
    scripts[kList] = {FakeResponse::json(stickerList(3))};
    // The replies are used in turn: the first drag gets the success, the second the refusal.
    scripts[kReorder] = {FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json{{"ok", false}, {"error", "nope"}})};
    showGrid();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("my-stickers-manage")), Qt::LeftButton);
    ASSERT_TRUE(drive([&] { return find(QStringLiteral("my-stickers-manager")) != nullptr; }));
    EXPECT_NE(find(QStringLiteral("my-sticker-row-mine:1")), nullptr);

    // The first of three rows dragged below the last: 2, 3, 1.
    const auto dragRow = [&](const QString &id, const QString &below) {
        QWidget *handle = find(QStringLiteral("my-sticker-handle-") + id);
        QWidget *target = find(QStringLiteral("my-sticker-row-") + below);
        ASSERT_TRUE(handle && target);
        const QPoint start = handle->rect().center();
        const QPoint end = handle->mapFromGlobal(target->mapToGlobal(QPoint(10, target->height() - 2)));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // A stop halfway gives the handle a real movement before it reaches the final position.
        QTest::mouseMove(handle, (start + end) / 2);
        QTest::mouseMove(handle, end);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
    };
    dragRow(QStringLiteral("mine:1"), QStringLiteral("mine:3"));
    // Checked before any waiting, so the order must come from the client itself and not from the
    // server's answer.
    EXPECT_EQ(ids(), (QStringList{"mine:2", "mine:3", "mine:1"})) << "shown at once";
    ASSERT_TRUE(drive([&] { return sent(kReorder).size() == 1; }));
    EXPECT_EQ(sent(kReorder)[0].formValue(QStringLiteral("ids")), QStringLiteral(R"(["mine:2","mine:3","mine:1"])"));
    // The row has to be on screen again before the next drag, which looks it up by name.
    ASSERT_TRUE(deliver([&] { return find(QStringLiteral("my-sticker-row-mine:2")) != nullptr; }));

    // A refused order jumps back and says why.
    dragRow(QStringLiteral("mine:2"), QStringLiteral("mine:1"));
    // Starting from 2, 3, 1, moving 2 below 1 gives 3, 1, 2, again before the server has answered.
    EXPECT_EQ(ids(), (QStringList{"mine:3", "mine:1", "mine:2"}));
    ASSERT_TRUE(drive([&] { return sent(kReorder).size() == 2; }));
    // After the refusal the list returns to 2, 3, 1, the last order the server accepted, not to
    // the 1, 2, 3 it was loaded with. The toast shows a general message instead of the server's
    // "nope".
    ASSERT_TRUE(deliver([&] { return ids() == QStringList({"mine:2", "mine:3", "mine:1"}); }));
    EXPECT_EQ(toastHost->currentText(), QStringLiteral("Could not finish. Try again."));

    // The row's delete button deletes at once, without a toast of success.
    toastHost->hideCurrent();
    ASSERT_TRUE(drive([&] { return find(QStringLiteral("my-sticker-delete-mine:3")) != nullptr; }));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("my-sticker-delete-mine:3")), Qt::LeftButton);
    ASSERT_TRUE(drive([&] { return sent(kDelete).size() == 1; }));
    ASSERT_TRUE(deliver([&] { return find(QStringLiteral("my-sticker-row-mine:3")) == nullptr; }));
    // Without 3, the order 2, 3, 1 becomes 2, 1, which also shows that the refused order left no
    // trace.
    EXPECT_EQ(ids(), (QStringList{"mine:2", "mine:1"}));
    EXPECT_TRUE(toastHost->currentText().isEmpty());
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("my-stickers-manager-close")), Qt::LeftButton);
    ASSERT_TRUE(drive([&] { return find(QStringLiteral("my-stickers-manager")) == nullptr; }));
}

// Runs each test twice, with false and with true, and the lambda turns the value into the end of
// the test's name, "Immediate" or "Delayed". The tests therefore wait for conditions rather than
// assume when a reply arrives.
INSTANTIATE_TEST_SUITE_P(ServerTiming, MyStickersGridTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
