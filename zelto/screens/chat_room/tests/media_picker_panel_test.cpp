/*
 * Drives the media picker panel with clicks and typing against scripted catalogue answers, and
 * checks both the requests it sends and what it then shows. A test scripts its answers, taps a
 * control, waits with `settleCatalog` and then reads the request or the widgets. The numbers given
 * to `settleCatalog` are running totals within one test, so adding a step that asks the catalogue
 * shifts all later ones. The panel's callbacks and its link opener write into fixture fields
 * instead of reaching a composer or a browser. Panel tests run once per server timing, while the
 * grid arithmetic is tested without any panel.
 */
#include "testing/build_paths.h"
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/config.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/screens/chat_room/media_picker_panel.h"
#include "zelto/widgets/common.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

const QString kMediaCatalog = QStringLiteral("media_catalog");
const QString kMediaFavorite = QStringLiteral("media_favorite");
constexpr qint64 kPanelConv = 3;

// Builds one catalogue answer. By default it is a last page: a null cursor and no more to come.
// The picture addresses point at the local machine, so the cells fetch nothing from outside.
Json catalogPage(const char *kind, std::initializer_list<const char *> ids, Json next = nullptr, bool more = false) {
    Json items = Json::array();
    for (const char *id : ids)
        items.push_back(Json{{"id", id}, {"kind", kind}, {"alt", std::string("alt ") + id},
                             {"url", std::string("http://127.0.0.1:1/") + id + ".png"}});
    return Json{{"ok", true}, {"items", items}, {"next_cursor", std::move(next)}, {"has_more", more}};
}

class MediaPickerPanelTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        // The tests compare visible texts, so the language has to be fixed before the panel is
        // built.
        AppLang::code().set(QStringLiteral("en"));
        EmojiCatalog::I().resetForTesting();
        EmojiCatalog::I().setAssetPathForTesting(testing_support::fixturePath(QStringLiteral("emoji.json")));
        // `openExternal` is static and outlives the fixture. The replacement captures `this`, so
        // TearDown must put the saved one back before the fixture is gone.
        savedOpen = MediaPickerPanel::openExternal;
        MediaPickerPanel::openExternal = [this](const QString &url) { opened << url; };
        window = std::make_unique<QWidget>();
        window->resize(440, 460);
        panel = new MediaPickerPanel(kPanelConv, [this](const QString &e) { emoji << e; }, [this] { ++closes; }, window.get());
        panel->setGeometry(0, 0, 440, 460);
        window->show();
        pumpEvents();
    }
    void TearDown() override {
        // The panel is a child of the window and is deleted with it. Pumping here lets remaining
        // events run while the fixture behind them still exists.
        window.reset();
        pumpEvents();
        MediaPickerPanel::openExternal = savedOpen;
        EmojiCatalog::I().resetForTesting();
        EngineOpsTest::TearDown();
    }
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return window->findChild<W *>(name);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    void tap(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        pumpEvents();
    }
    // Clicks a catalogue cell (or a child of it) the way a user does.
    void clickCell(const QString &name, const char *child = nullptr) {
        QWidget *cell = find(name);
        ASSERT_NE(cell, nullptr) << name.toStdString();
        QWidget *target = child ? cell->findChild<QWidget *>(QLatin1String(child)) : cell;
        ASSERT_NE(target, nullptr);
        // Cells get real press and release events at their centre, so hit testing and the star's
        // priority over its cell are covered too, unlike with the direct `click()` in `tap`.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        pumpEvents();
    }
    // Waits for `n` catalogue requests, then for their answers.
    void settleCatalog(std::size_t n) {
        // The request is awaited first because `loading` is also false before it starts. The check
        // accepts more than `n` requests, so tests that must rule out an extra one compare the
        // exact size themselves.
        ASSERT_TRUE(drive([&] { return sent(kMediaCatalog).size() >= n; }));
        ASSERT_TRUE(deliver([&] { return !engine().mediaCatalog.value().loading; }));
        pumpEvents();
    }
    // Lets whatever was started run, with the server's delay passing in the delayed run.
    void settleDetached() {
        // Several rounds are run because one answer may start further work that needs its own
        // delay.
        for (int i = 0; i < 3; ++i) {
            pumpEvents();
            if (delayed()) advance(kServerDelay);
        }
        // The condition is never true, so this waits out the whole 50 ms. Tests use it before
        // checking that no request was sent, when there is no event to wait for.
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        pumpEvents();
    }
    // Needs at least one catalogue request to have been sent, as `back()` on an empty list is
    // undefined.
    QString lastCatalogField(const char *name) const {
        return sent(kMediaCatalog).back().formValue(QLatin1String(name));
    }
    QStringList checkedChips() const {
        QStringList out;
        // Hidden chips are left out, so a chip that stays checked while out of view does not count
        // as marked.
        for (auto *chip : window->findChildren<QAbstractButton *>())
            if (chip->objectName().startsWith(u"media-chip-") && chip->isChecked() && chip->isVisible()) out << chip->objectName();
        return out;
    }
    // Gives an empty string both when the widget is missing and when it is hidden.
    QString emptyText() const {
        auto *e = find<EmptyState>(QStringLiteral("media-empty"));
        return e && e->isVisible() ? e->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    MediaPickerPanel *panel = nullptr;
    QStringList emoji, opened;
    int closes = 0;
    std::function<void(const QString &)> savedOpen;
};

TEST_P(MediaPickerPanelTest, OpeningAsksNothingThenKindsAndChipsLoadTheirViews) {
    EXPECT_EQ(panel->kind(), QStringLiteral("emoji"));
    EXPECT_TRUE(find(QStringLiteral("emoji-picker"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("media-credits"))->isVisible()) << "no credits on the emoji kind";
    settleDetached();
    EXPECT_TRUE(sent(kMediaCatalog).empty()) << "opening the panel asks the catalogue nothing";

    script(kMediaCatalog, {FakeResponse::json(catalogPage("gif", {"g1"}))});
    tap(QStringLiteral("media-kind-gif"));
    settleCatalog(1);
    // The first page is asked for with cursor 0, and an empty category stands for the "all" chip.
    // The list comparison also fixes the order of the fields.
    EXPECT_EQ(fieldsOf(sent(kMediaCatalog)[0]),
              (QList<QPair<QString, QString>>{{"kind", "gif"}, {"q", ""}, {"cursor", "0"}, {"limit", "24"},
                                              {"category", ""}, {"media_lang", AppLang::apiLang()}}));
    EXPECT_EQ(checkedChips(), QStringList{"media-chip-all"});
    EXPECT_EQ(find(QStringLiteral("media-chip-mine")), nullptr) << "\"mine\" is for stickers only";

    // GIFs with "recent", then stickers: the category stays.
    tap(QStringLiteral("media-chip-recent"));
    settleCatalog(2);
    tap(QStringLiteral("media-kind-sticker"));
    settleCatalog(3);
    EXPECT_EQ(lastCatalogField("kind"), QStringLiteral("sticker"));
    EXPECT_EQ(lastCatalogField("category"), QStringLiteral("recent"));

    // "mine" shows the own stickers and asks nothing.
    tap(QStringLiteral("media-chip-mine"));
    // A request started by the chip would have gone out by the end of this wait, so the unchanged
    // total of 3 means something.
    settleDetached();
    EXPECT_EQ(sent(kMediaCatalog).size(), 3u);
    EXPECT_TRUE(find(QStringLiteral("my-stickers-grid"))->isVisible());
    EXPECT_EQ(checkedChips(), QStringList{"media-chip-mine"});

    // Typing searches the whole sticker catalogue after the pause; no chip is marked meanwhile.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("media-search-edit")), QStringLiteral("cat"));
    EXPECT_TRUE(checkedChips().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("my-stickers-grid"))->isVisible());
    // Stops one millisecond short of the pause: the total is still 3 here, and the last
    // millisecond brings the fourth request.
    advance(ChatController::kCatalogDebounce - std::chrono::milliseconds(1));
    EXPECT_EQ(sent(kMediaCatalog).size(), 3u);
    advance(std::chrono::milliseconds(1));
    settleCatalog(4);
    EXPECT_EQ(lastCatalogField("q"), QStringLiteral("cat"));
    // The search covers all stickers, so the "mine" chosen before it must not be sent as a
    // category.
    EXPECT_EQ(lastCatalogField("category"), QString());

    // Leaving stickers with "mine" chosen: all GIFs, and the search is cleared.
    tap(QStringLiteral("media-chip-mine"));
    tap(QStringLiteral("media-kind-gif"));
    // Choosing "mine" just before added no request, so the change of kind makes the fifth; the
    // exact total is checked at the end.
    settleCatalog(5);
    EXPECT_EQ(panel->category(), QString());
    EXPECT_EQ(lastCatalogField("kind"), QStringLiteral("gif"));
    EXPECT_EQ(lastCatalogField("category"), QString());
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("media-search-edit"))->text().isEmpty());
    EXPECT_TRUE(find(QStringLiteral("media-credits"))->isVisible());

    // Back to emoji: the picker's choice goes to the composer.
    tap(QStringLiteral("media-kind-emoji"));
    EXPECT_TRUE(find(QStringLiteral("emoji-picker"))->isVisible());
    EXPECT_EQ(sent(kMediaCatalog).size(), 5u);
}

TEST_P(MediaPickerPanelTest, ClicksSendAndCloseStarsOnlyToggleMoreOnlyWithACursor) {
    // The first page carries cursor 2 and promises more, which brings up the "more" cell; the
    // second has neither, which removes it.
    script(kMediaCatalog, {FakeResponse::json(catalogPage("gif", {"g1", "g2"}, 2, true)),
                           FakeResponse::json(catalogPage("gif", {"g3"}))});
    script(kMediaFavorite, {FakeResponse::json(Json{{"ok", true}})});
    tap(QStringLiteral("media-kind-gif"));
    settleCatalog(1);
    ASSERT_NE(find(QStringLiteral("media-item-g1")), nullptr);
    ASSERT_NE(find(QStringLiteral("media-more")), nullptr);
    EXPECT_EQ(find(QStringLiteral("media-item-g1"))->toolTip(), QStringLiteral("alt g1"));

    // The star: a favourite, nothing sent, the panel stays.
    clickCell(QStringLiteral("media-item-g1"), "media-star");
    ASSERT_TRUE(drive([&] { return sent(kMediaFavorite).size() == 1; }));
    EXPECT_EQ(fieldsOf(sent(kMediaFavorite)[0]), (QList<QPair<QString, QString>>{{"media_id", "g1"}, {"favorite", "1"}}));
    EXPECT_TRUE(engine().mediaCatalog.value().items[0].favorite);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(engine().messagesFor(kPanelConv)->value().isEmpty());
    if (delayed()) advance(kServerDelay);
    pumpEvents();
    // The cell is looked up by name again, because a toggle can replace the widget that was
    // clicked.
    EXPECT_TRUE(find(QStringLiteral("media-item-g1"))->findChild<QWidget *>(QStringLiteral("media-star"))->property("favorite").toBool());

    // A long press toggles too, and sends nothing.
    QPointer<QWidget> g2 = find(QStringLiteral("media-item-g2"));
    QTest::mousePress(g2, Qt::LeftButton, {}, g2->rect().center());
    // The button is still held while the clock moves on, which turns the press into a long one.
    advance(MediaCatalogGrid::kLongPress);
    // The toggled item's cell is drawn anew under the pointer.
    if (g2) QTest::mouseRelease(g2, Qt::LeftButton, {}, g2->rect().center());
    pumpEvents();
    ASSERT_TRUE(drive([&] { return sent(kMediaFavorite).size() == 2; }));
    EXPECT_EQ(sent(kMediaFavorite)[1].formValue(QStringLiteral("media_id")), QStringLiteral("g2"));
    EXPECT_EQ(closes, 0);
    if (delayed()) advance(kServerDelay);
    pumpEvents();

    // "More" asks for the next page of the same view.
    clickCell(QStringLiteral("media-more"));
    settleCatalog(2);
    EXPECT_EQ(lastCatalogField("cursor"), QStringLiteral("2"));
    EXPECT_EQ(lastCatalogField("kind"), QStringLiteral("gif"));
    EXPECT_EQ(find(QStringLiteral("media-more")), nullptr) << "no more pages";
    ASSERT_NE(find(QStringLiteral("media-item-g3")), nullptr);

    // A click sends it to the conversation and closes the panel.
    clickCell(QStringLiteral("media-item-g3"));
    // The star and the long press left the count at 0, so this one close comes from the click on
    // g3.
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(drive([&] { return !engine().messagesFor(kPanelConv)->value().isEmpty(); }));
    const QList<Message> sentNow = engine().messagesFor(kPanelConv)->value();
    ASSERT_EQ(sentNow.size(), 1);
    EXPECT_EQ(sentNow[0].mediaId, QStringLiteral("g3"));
    EXPECT_EQ(sentNow[0].mediaType, QStringLiteral("gif"));
}

TEST_P(MediaPickerPanelTest, EmptyAndFailedViewsAndTheCreditsAddress) {
    Json withCredits = catalogPage("sticker", {});
    withCredits["credits_url"] = "https://media.test/credits";
    // The answers are used in this order: all stickers, favourites, the failed search, then recent
    // with a credits address.
    script(kMediaCatalog, {FakeResponse::json(catalogPage("sticker", {})), FakeResponse::json(catalogPage("sticker", {})),
                           FakeResponse::json(Json{{"ok", false}, {"error", "down"}}, 503), FakeResponse::json(withCredits)});
    tap(QStringLiteral("media-kind-sticker"));
    settleCatalog(1);
    tap(QStringLiteral("media-credits"));
    // An answer without `credits_url` leaves the link on the app's own credits page.
    EXPECT_EQ(opened, QStringList{AppConfig::chat(QStringLiteral("assets/chat-media/credits.html"))});

    tap(QStringLiteral("media-chip-favorites"));
    settleCatalog(2);
    EXPECT_EQ(emptyText(), QStringLiteral("Long-press a GIF or sticker to keep it here."));

    QTest::keyClicks(find<QLineEdit>(QStringLiteral("media-search-edit")), QStringLiteral("zz"));
    advance(ChatController::kCatalogDebounce);
    // A failed answer ends loading as well, so the same wait works; the error text then takes the
    // place of the hint for an empty view.
    settleCatalog(3);
    EXPECT_EQ(emptyText(), QStringLiteral("Could not load."));

    tap(QStringLiteral("media-chip-recent"));
    settleCatalog(4);
    EXPECT_EQ(emptyText(), QStringLiteral("GIFs and stickers you send show up here."));
    tap(QStringLiteral("media-credits"));
    EXPECT_EQ(opened.last(), QStringLiteral("https://media.test/credits"));
}

TEST(MediaGridMetricsTest, SquareCellsAtMost92Wide) {
    struct Case {
        int width, columns, cell;
    };
    // The widths follow from 8 of padding on each side, gaps of 6 and the fewest columns that keep
    // a cell at 92 or less. For 115, one column would be 99 wide, so there are two of (99 - 6) / 2
    // = 46, rounded down. For 1000, ten columns would give 93, so there are eleven of 84. Width 0
    // still gives one column and a cell of 1.
    const Case cases[] = {{440, 5, 80}, {104, 1, 88}, {115, 2, 46}, {0, 1, 1}, {1000, 11, 84}};
    for (const Case &c : cases) {
        const MediaGridMetrics m = MediaGridMetrics::forWidth(c.width);
        EXPECT_EQ(m.columns, c.columns) << c.width;
        EXPECT_EQ(m.cell, c.cell) << c.width;
    }
    const MediaGridMetrics m = MediaGridMetrics::forWidth(440);
    // With 5 columns, index 6 is the second cell of the second row, so both offsets are 94.
    EXPECT_EQ(m.cellRect(6), QRect(8 + 80 + 6, 8 + 80 + 6, 80, 80));
    // Eleven items fill two rows and start a third: 16 of padding, 240 of cells and 12 of gaps
    // make 268.
    EXPECT_EQ(m.contentHeight(11), 16 + 3 * 80 + 2 * 6);
}

// The flag chooses the server timing, and the suffix tells the two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(ServerTiming, MediaPickerPanelTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
