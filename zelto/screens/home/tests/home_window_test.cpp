// The home window's pieces: the tab counts, the own presence and its menu,
// the banners, the rail's sections, labels and highlights, the list column's
// widths; then offscreen, on both sides of each width threshold, the layouts
// with the divider and its saved width, the back guard, the rail collapsed
// and expanded, the drawer's states and sign-out, and the menu counters
// against the fake back office (immediate and delayed answers).

#include "zelto/screens/home/tests/home_shell_fixture.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/net.h"
#include "zelto/core/office_preferences.h"
#include "zelto/core/push_service.h"
#include "zelto/api/stories_store.h"
#include "zelto/api/work_api.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/desktop/menu_badges.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/app_drawer.h"
#include "zelto/screens/home/desktop_rail.h"
#include "zelto/screens/home/home_banners.h"
#include "zelto/screens/home/home_header.h"
#include "zelto/screens/home/home_layout.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/home_tab_strip.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/retained_stack.h"

#include "framework/navigator.h"
#include "platform/preferences.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The keys of extra are written last and overwrite the base ones, so a table row can add
// "list_tab" or "has_messages" and could even replace the type or the name.
Conversation windowConversation(qint64 id, const char *type, qint64 unread, Json extra = Json::object()) {
    Json m{{"id", id}, {"type", type}, {"name", "c"}, {"unread_count", unread}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Conversation::fromJson(m);
}

// ---- tables

TEST(HomeTabCountsTable, CountsEachShapeOnce) {
    // Conversation 3 is direct, but its list_tab puts it under site: its 4 must show up there and
    // not in chats, which would otherwise give 9 instead of 5.
    const QList<Conversation> conversations{
        windowConversation(1, "direct", 2),
        windowConversation(2, "group", 3),
        windowConversation(3, "direct", 4, Json{{"list_tab", "site"}}),
    };
    // The first entry names conversation 2 through conversation_id, so its 3 unread are the same
    // messages as the group conversation's. The second has an id of its own, -9, that no
    // conversation shares, and its 5 come on top.
    const QList<GroupItem> groups{GroupItem(std::make_shared<Json>(Json{{"conversation_id", 2}, {"unread_count", 3}})),
                                  GroupItem(std::make_shared<Json>(Json{{"id", -9}, {"unread_count", 5}}))};
    // Without an external queue the site count comes from the conversations alone.
    const HomeTabCounts n = homeTabCounts(conversations, groups, std::nullopt);
    EXPECT_EQ(n.chats, 2 + 3) << "a group conversation counts for chats too";
    EXPECT_EQ(n.groups, 3 + 5) << "the matching group entry is not counted again; the other adds its own";
    EXPECT_EQ(n.site, 4);

    struct Case {
        Json item;
        qint64 site, context;
    };
    // A site item counts while it is pending and has neither the user as participant nor a group;
    // a supplier item needs has_messages besides pending. A missing "pending" counts as false. The
    // last row holds values of the wrong JSON type, which must count as nothing instead of
    // throwing.
    const Case cases[] = {
        {Json{{"kind", "site"}, {"pending", true}}, 1, 0},
        {Json{{"kind", "site"}, {"pending", true}, {"is_participant", true}}, 0, 0},
        {Json{{"kind", "site"}, {"pending", true}, {"has_group", true}}, 0, 0},
        {Json{{"kind", "site"}, {"pending", false}}, 0, 0},
        {Json{{"kind", "site"}}, 0, 0},
        {Json{{"kind", "supplier"}, {"pending", true}}, 0, 0},
        {Json{{"kind", "supplier"}, {"pending", true}, {"has_messages", true}}, 0, 1},
        {Json{{"pending", "garbage"}, {"kind", 7}}, 0, 0},
    };
    // Each item is put in a queue of its own with no conversations and no groups, so a wrong
    // number can come from that item alone; the dumped item in the message tells which row failed.
    for (const Case &c : cases) {
        const auto queue = ExternalQueue::fromJson(Json{{"items", Json::array({c.item})}});
        const HomeTabCounts q = homeTabCounts({}, {}, queue);
        EXPECT_EQ(q.site, c.site) << c.item.dump();
        EXPECT_EQ(q.context, c.context) << c.item.dump();
    }
}

// The unread counts differ on purpose of the check: 6 can only be the conversation with messages,
// while 4 would be the other one and 10 both.
TEST(HomeTabCountsTable, ContextConversationsNeedMessages) {
    const Conversation without = windowConversation(5, "direct", 4, Json{{"list_tab", "context"}});
    const Conversation with = windowConversation(6, "direct", 6, Json{{"list_tab", "context"}, {"has_messages", true}});
    EXPECT_EQ(homeTabCounts({without, with}, {}, std::nullopt).context, 6);
}

TEST(HomeHeaderTable, PresenceShownForEachManualValue) {
    struct Case {
        const char *manual;
        const char *server;
        const char *shown;
    };
    // A manual choice wins over what the server reports, and invisible is shown as offline even
    // when the server says online. "auto" and the empty string both hand over to the server's
    // value, and when that is empty too the user counts as online.
    const Case cases[] = {{"available", "", "online"}, {"away", "online", "away"},   {"busy", "", "busy"},
                          {"invisible", "online", "offline"}, {"auto", "away", "away"}, {"", "busy", "busy"},
                          {"", "", "online"}};
    for (const Case &c : cases) {
        ChatUser u;
        u.id = 3;
        u.manualPresence = QString::fromLatin1(c.manual);
        u.presence = QString::fromLatin1(c.server);
        EXPECT_EQ(myPresence(u), QString::fromLatin1(c.shown)) << c.manual << "/" << c.server;
    }
    // Without a signed-in user there is no presence at all, which is different from the "online"
    // that empty values give.
    EXPECT_FALSE(myPresence(std::nullopt));
}

TEST(HomeHeaderTable, TheCurrentPresenceIsChecked) {
    // The labels below are compared as English text and the language is global state, so it is set
    // here and not left to whichever test ran before.
    AppLang::code().set(QStringLiteral("en"));
    const QList<SheetAction> entries = presenceMenuEntries(QString());
    QStringList ids;
    for (const SheetAction &a : entries) ids << a.id;
    // The order matters to the checks that follow, which pick entries by index: 0 is automatic, 1
    // available and 3 busy. The language, profile and settings entries share the menu but have no
    // "p:" prefix.
    EXPECT_EQ(ids, (QStringList{"p:auto", "p:available", "p:away", "p:busy", "p:invisible", "lang", "profile", "settings"}));
    EXPECT_EQ(entries[0].label, "✓ Automatic") << "empty means automatic";
    EXPECT_EQ(entries[0].icon, char32_t(57894));
    EXPECT_EQ(entries[1].label, "Available");
    EXPECT_EQ(entries[1].icon, char32_t(57462));
    // The check mark is part of the label text, and the icon of the automatic entry changes with
    // it: 57894 while it is the current choice, 58386 once busy is chosen.
    const QList<SheetAction> busy = presenceMenuEntries(QStringLiteral("busy"));
    EXPECT_EQ(busy[0].label, "Automatic");
    EXPECT_EQ(busy[0].icon, char32_t(58386));
    EXPECT_EQ(busy[3].label, "✓ Busy");
    // The language sheet's order is fixed and not alphabetical, so a language added to the list
    // has to be placed here as well.
    EXPECT_EQ(languageSheetCodes(), (QStringList{"pt", "ja", "en", "tl", "zh", "vi", "es"}));
}

TEST(HomeBannersTable, StripsForEachState) {
    AppLang::code().set(QStringLiteral("en"));
    using K = BannerSpec::Kind;
    struct Case {
        std::optional<Json> updater;
        std::optional<SyncStale> stale;
        bool online;
        int outbox;
        QList<K> kinds;
    };
    // The strips keep one order: update, then the connection's state, then the outbox. Offline
    // takes the place of sync: a stale sync with online false and 3 waiting messages gives offline
    // and outbox, with no sync strip. The updater's "uptodate" and "error" states give none.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, 0, {}},
        {Json{{"state", "ready"}, {"version", "2.1"}}, std::nullopt, true, 0, {K::update}},
        {Json{{"state", "ready"}}, std::nullopt, true, 0, {K::update}},
        {Json{{"state", "installing"}}, std::nullopt, true, 0, {K::update}},
        {Json{{"state", "uptodate"}}, std::nullopt, true, 0, {}},
        {Json{{"state", "error"}, {"message", "x"}}, std::nullopt, true, 0, {}},
        {std::nullopt, SyncStale{0}, true, 0, {K::sync}},
        {std::nullopt, SyncStale{0}, false, 3, {K::offline, K::outbox}},
        {Json{{"state", "ready"}}, SyncStale{5}, true, 1, {K::update, K::sync, K::outbox}},
    };
    for (const Case &c : cases) {
        QList<K> got;
        for (const BannerSpec &b : homeBanners(c.updater, c.stale, c.online, c.outbox)) got << b.kind;
        EXPECT_EQ(got, c.kinds) << (c.updater ? c.updater->dump() : "-") << c.online << c.outbox;
    }
    // The version goes into the title and the release notes into the subtitle; the table above
    // also has a ready state without a version, which still gives its strip.
    const auto ready = homeBanners(Json{{"state", "ready"}, {"version", "2.1"}, {"notes", "Faster"}}, std::nullopt, true, 0);
    EXPECT_EQ(ready[0].title, "ZELTO 2.1 is ready — restart to update");
    EXPECT_EQ(ready[0].subtitle, "Faster");
    EXPECT_TRUE(ready[0].tappable);
    const auto installing = homeBanners(Json{{"state", "installing"}}, std::nullopt, true, 0);
    EXPECT_EQ(installing[0].title, "Updating ZELTO…");
    EXPECT_FALSE(installing[0].tappable) << "no tap while the installer starts";
    // A stale time of 0 stands for no sync so far and gets a text of its own, instead of being
    // formatted as a date in 1970.
    EXPECT_EQ(homeBanners(std::nullopt, SyncStale{0}, true, 0)[0].subtitle, s(QStringLiteral("sync_stale_never")));
    // The time is built from the current date, so that the formatted text begins with "Today" on
    // whatever day the test runs.
    const QDateTime nineFive(QDate::currentDate(), QTime(9, 5));
    const auto since = homeBanners(std::nullopt, SyncStale{nineFive.toMSecsSinceEpoch()}, true, 0);
    // The expected text goes through the same translation as the strip, so by itself it would also
    // hold if the time were lost in both; the next check therefore looks for the time itself.
    EXPECT_EQ(since[0].subtitle, s(QStringLiteral("sync_stale_since"), {QStringLiteral("Today 09:05")}));
    EXPECT_TRUE(since[0].subtitle.contains(QStringLiteral("Today 09:05")));
    // The count picks the singular or the plural form in English, hence one check with 1 and one
    // with 3.
    EXPECT_EQ(homeBanners(std::nullopt, std::nullopt, true, 1)[0].title, "1 message waiting for the network");
    EXPECT_EQ(homeBanners(std::nullopt, std::nullopt, true, 3)[0].title, "3 messages waiting for the network");
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(homeBanners(std::nullopt, std::nullopt, true, 1)[0].title, "1 件のメッセージが送信待ちです");
    // The language outlives this test, so English is put back for those that run after it in the
    // same process.
    AppLang::code().set(QStringLiteral("en"));
}

// Builds a menu entry without going through JSON. The defaults are an entry without a scope in the
// main part of the menu, so a row spells out only what makes it different.
MenuItemData item(const char *key, const char *target, const char *scope = "", const char *placement = "main") {
    MenuItemData d;
    d.key = QString::fromLatin1(key);
    d.target = QString::fromLatin1(target);
    d.scope = QString::fromLatin1(scope);
    d.placement = QString::fromLatin1(placement);
    return d;
}

MenuSection section(const char *id, QList<MenuItemData> items, bool separator = false) {
    MenuSection s;
    s.key = QString::fromLatin1(id);
    s.items = std::move(items);
    s.separatorBefore = separator;
    return s;
}

TEST(DesktopRailTable, SectionsBottomItemsAndRevave) {
    WorkspaceMenu menu;
    // The entries leave their sections for three reasons: settings and me go to the bottom by
    // their target, help by its placement, and kpi and orders to the revave section by their
    // scope. Of the first section only chats stays, and account is left empty.
    menu.sections = {section("zelto", {item("chats", "chat:0"), item("settings", "screen:settings"), item("kpi", "screen:kpi", "revave")}),
                     section("account", {item("me", "screen:profile"), item("help", "web:x", "", "bottom")}),
                     section("ops", {item("orders", "screen:orders", "revave")})};
    const QList<MenuSection> main = railMainSections(menu);
    ASSERT_EQ(main.size(), 2) << "the account section held only bottom items; ops only revave ones";
    EXPECT_EQ(main[0].key, "zelto");
    EXPECT_EQ(main[0].items.size(), 1);
    // The revave section is put together from several sections: kpi comes from "zelto" and orders
    // from "ops", which makes its 2 items. It follows the others and gets a separator.
    EXPECT_EQ(main[1].key, "revave");
    EXPECT_EQ(main[1].title, "REVAVE");
    EXPECT_TRUE(main[1].separatorBefore);
    EXPECT_EQ(main[1].items.size(), 2);
    QStringList bottom;
    for (const MenuItemData &i : railBottomItems(menu)) bottom << i.key;
    // This is not the order of the menu, which has settings first, then me, then help.
    EXPECT_EQ(bottom, (QStringList{"help", "me", "settings"}));
    // With nothing above it the revave section needs no separator; one there would be a line at
    // the very top of the rail.
    WorkspaceMenu onlyRevave;
    onlyRevave.sections = {section("ops", {item("orders", "screen:orders", "revave")})};
    EXPECT_FALSE(railMainSections(onlyRevave)[0].separatorBefore);
    // No menu yet is a normal state while the first load runs, and both functions must give an
    // empty list for it.
    EXPECT_TRUE(railMainSections(std::nullopt).isEmpty());
    EXPECT_TRUE(railBottomItems(std::nullopt).isEmpty());
}

TEST(DesktopRailTable, LabelsHighlightsAndViewKeys) {
    AppLang::code().set(QStringLiteral("en"));
    struct LabelCase {
        MenuItemData item;
        const char *label;
    };
    // A label of the entry's own comes first: the target "chat:0" has a name too, but "Mine" wins.
    MenuItemData own = item("x", "chat:0");
    own.label = QStringLiteral("Mine");
    // A label key without a translation must not end up on screen; the entry falls back to the
    // name it would have had without the key.
    MenuItemData unknownKey = item("tasks", "tab:1");
    unknownKey.labelKey = QStringLiteral("no_such_key_here");
    MenuItemData keyed = item("k", "screen:zzz");
    keyed.labelKey = QStringLiteral("tab_groups");
    // The order of the sources shows in the rows: own label, translated label key, then a name
    // known for the entry, as for "chat:2", whose key "c" says nothing. When none of these helps,
    // as for "orders", the bare key is shown.
    const LabelCase labels[] = {{own, "Mine"},
                                {unknownKey, "Tasks"},
                                {keyed, "Groups"},
                                {item("c", "chat:2"), "People"},
                                {item("w", "screen:workspace"), "My company"},
                                {item("ai_helper", "dm:15"), "AI assistant"},
                                {item("orders", "screen:orders"), "orders"}};
    for (const LabelCase &c : labels) EXPECT_EQ(homeItemLabel(c.item), QString::fromUtf8(c.label)) << qPrintable(c.item.key);

    // A section's title wins when there is one. Without it "zelto" and "account" have names of
    // their own and another key, such as "misc", is shown as it is.
    MenuSection s = section("zelto", {});
    EXPECT_EQ(railSectionLabel(s), "ZELTO");
    s.key = QStringLiteral("account");
    EXPECT_EQ(railSectionLabel(s), "Account");
    s.key = QStringLiteral("misc");
    EXPECT_EQ(railSectionLabel(s), "misc");
    s.title = QStringLiteral("Tools");
    EXPECT_EQ(railSectionLabel(s), "Tools");

    struct ActiveCase {
        MenuItemData item;
        const char *page;
        bool active;
    };
    // With no page open the highlight is on "chat:0" and not on the other chat tabs. An open page
    // takes it away from chats and gives it to the entry with the same target. The page
    // "screen:ai" also lights up entries whose target is not that page: one that opens a dm, and
    // one whose key is "ai".
    const ActiveCase active[] = {{item("chats", "chat:0"), "", true},
                                 {item("groups", "chat:1"), "", false},
                                 {item("calls", "screen:calls"), "", false},
                                 {item("calls", "screen:calls"), "screen:calls", true},
                                 {item("chats", "chat:0"), "screen:calls", false},
                                 {item("agent", "dm:15"), "screen:ai", true},
                                 {item("ai", "screen:whatever"), "screen:ai", true},
                                 {item("tasks", "tab:1"), "tab:1", true}};
    for (const ActiveCase &c : active)
        EXPECT_EQ(railItemActive(c.item, QString::fromLatin1(c.page)), c.active) << qPrintable(c.item.target) << " on " << c.page;

    // Widgets are found by these names. The calls and agent entries have fixed ones, so the three
    // agent rows give "agents-rail" even with the drawer's prefix; an ordinary entry such as tasks
    // gets the prefix followed by its key.
    EXPECT_EQ(railItemViewKey(item("calls", "screen:calls"), "rail-"), "calls-rail");
    EXPECT_EQ(railItemViewKey(item("agent", "dm:4"), "rail-"), "agents-rail");
    EXPECT_EQ(railItemViewKey(item("aiq", "screen:q"), "drawer-"), "agents-rail");
    EXPECT_EQ(railItemViewKey(item("agents", "screen:ai"), "drawer-"), "agents-rail");
    EXPECT_EQ(railItemViewKey(item("tasks", "tab:1"), "drawer-"), "drawer-tasks");
}

TEST(HomeLayoutTable, ListColumnWidths) {
    struct Case {
        int listWidth;
        double available;
        int shown;
    };
    // The width is held to 300 at least and to half of the space or 600 at most, whichever is
    // less: 900 in 1400 gives 600 because half would be 700, and 900 in 820 gives 410. Where the
    // two limits clash the minimum wins: half of 500 is 250, yet 300 is shown.
    const Case cases[] = {{900, 1000, 500}, {900, 1400, 600}, {900, 820, 410}, {100, 820, 300},
                          {360, 500, 300},  {360, 1000, 360}, {450, 2000, 450}};
    for (const Case &c : cases) EXPECT_EQ(listColumnWidth(c.listWidth, c.available), c.shown) << c.listWidth << " in " << c.available;
}

// ---- offscreen, against the fake servers

class HomeWindowTest : public HomeShellFixture {
protected:
    // The reply members are read when a request is answered, so a test can change them between two
    // requests and the next one gets the new answer. Any other path gets a 404. In the delayed
    // runs each answer, including that 404, is held back for 500 ms.
    FakeResponse revaveAnswer(const RecordedRequest &r) override {
        FakeResponse answer = FakeResponse::json(Json{{"error", "none"}}, 404);
        if (r.path == QLatin1String("/api/mobile/zelto_rail.php")) answer = railReply;
        if (r.path == QLatin1String("/api/mobile/menu_badges.php")) answer = badgesReply;
        if (delayed()) answer.delay = 500ms;
        return answer;
    }
    HomeShell *makeShell(int width) { return HomeShellFixture::makeShell(width, QStringLiteral("home-window-test")); }
    // The window, the navigator and the shell are resized one by one to the same width, and the
    // pump lets the layouts follow. The height stays at 800, so a test that needs another height
    // has to set all three itself.
    void resizeTo(HomeShell *shell, int width) {
        window.resize(width, 800);
        nav->resize(width, 800);
        shell->resize(width, 800);
        pumpEvents();
    }
    // The tasks entry's badge_key is the name of the counter in badgesReply, which is how its
    // count of 4 comes about. The profile entry has no placement and reaches the bottom of the
    // rail through its target.
    static Json menuJson() {
        return Json{{"sections",
                     Json::array({Json{{"id", "zelto"},
                                       {"items", Json::array({Json{{"key", "chats"}, {"target", "chat:0"}, {"icon", "fa-comments"}},
                                                              Json{{"key", "tasks"}, {"target", "tab:1"}, {"icon", "fa-tasks"},
                                                                   {"badge_key", "tasks_open"}},
                                                              Json{{"key", "me"}, {"target", "screen:profile"}}})}}})}};
    }
    // The lookup needs both the name and the type to match and gives null otherwise. It also finds
    // hidden widgets, so a result says that the widget exists, not that it can be seen; shown()
    // answers that.
    template <typename T>
    T *find(QWidget *root, const QString &name) const {
        return root->findChild<T *>(name);
    }
    // Visibility is asked relative to the window, so it does not depend on the window itself being
    // on screen. A null widget counts as not shown, which means that an EXPECT_FALSE around it
    // also passes when there is no widget of that name.
    static bool shown(QWidget *w) { return w && w->isVisibleTo(w->window()); }
    // The menu's answer arrives: its delay only starts once the back office
    // has the request, so wait for that before moving the clock on.
    void settleRail() {
        ASSERT_TRUE(pumpUntil([&] {
            for (const RecordedRequest &r : revaveServer.requests())
                if (r.path == QLatin1String("/api/mobile/zelto_rail.php")) return true;
            return false;
        }));
        // The request is in by now, so the answer's delay has begun and can be run out. A failed
        // ASSERT above leaves only this helper and not the calling test, so callers still wait for
        // the item they need.
        settleAnswers();
    }

    // googletest makes a new fixture object for each test, so these defaults are back at the start
    // of every one. A test that needs another first answer sets it before it makes the shell.
    FakeResponse railReply = FakeResponse::json(menuJson());
    FakeResponse badgesReply = FakeResponse::json(Json{{"counters", Json{{"tasks_open", 4}}}});
};

TEST_P(HomeWindowTest, WhichPiecesShowOnEachSideOfTheThresholds) {
    // The status tab and the stories tile depend on this switch; without it the check for
    // "tab-status" in the narrow layout would fail.
    StoriesStore::I().enabled().set(true);
    // 819 is the last narrow width and 820 the first wide one.
    HomeShell *shell = makeShell(819);
    EXPECT_FALSE(shell->wide());
    EXPECT_LE(shell->minimumSizeHint().width(), 400) << "the narrow layout must fit a phone-sized window";
    EXPECT_FALSE(shown(find<QWidget>(shell, "home-rail")));
    EXPECT_TRUE(shown(find<QWidget>(shell, "home-menu")));
    EXPECT_TRUE(shown(find<QWidget>(shell, "tab-status")));
    EXPECT_FALSE(shown(find<QWidget>(shell, "pane-divider")));
    EXPECT_FALSE(DesktopPane::I().wide());
    // The minimum size hint alone does not prove that the shell gets that small, so it is really
    // brought down to 400 and measured.
    resizeTo(shell, 400);
    EXPECT_EQ(shell->width(), 400);

    resizeTo(shell, 820);
    EXPECT_TRUE(shell->wide());
    EXPECT_TRUE(DesktopPane::I().wide());
    EXPECT_TRUE(shown(find<QWidget>(shell, "home-rail")));
    EXPECT_FALSE(shown(find<QWidget>(shell, "home-menu"))) << "no drawer button when wide";
    EXPECT_FALSE(shown(find<QWidget>(shell, "tab-status"))) << "stories come from the rail when wide";
    EXPECT_TRUE(shown(find<QWidget>(shell, "pane-divider")));
    EXPECT_EQ(find<QWidget>(shell, "pane-divider")->width(), 7);
    // 360 is the default width of the list and fits here uncapped, as half of 820 is 410.
    EXPECT_EQ(find<QWidget>(shell, "home-column")->width(), 360);

    // The side panel from 1100 on; its entry stays open below.
    DesktopPane::I().openSide(QStringLiteral("info:1"), new QLabel(QStringLiteral("info")));
    // At 820 the panel's entry is open but there is no room for it; it appears at 1100 without
    // being opened again.
    pumpEvents();
    EXPECT_FALSE(shown(find<QWidget>(shell, "pane-side")));
    resizeTo(shell, 1100);
    EXPECT_TRUE(shown(find<QWidget>(shell, "pane-side")));
    EXPECT_EQ(find<QWidget>(shell, "pane-side")->width(), 392);
    resizeTo(shell, 1099);
    EXPECT_FALSE(shown(find<QWidget>(shell, "pane-side")));
    // Losing 1 pixel hides the panel and keeps its entry, so widening the window would bring it
    // back. That differs from the narrow layout below, which removes the entry.
    EXPECT_TRUE(DesktopPane::I().side());
    resizeTo(shell, 700);
    // The closing is queued and not done within the resize, so it is given another round of events
    // before the check.
    pumpEvents();
    EXPECT_FALSE(DesktopPane::I().side()) << "the narrow layout closes the side panel after its frame";
}

TEST_P(HomeWindowTest, TheDividerDragsResetsAndSavesAfterItsDelay) {
    HomeShell *shell = makeShell(1000);
    auto *divider = find<PaneDivider>(shell, "pane-divider");
    ASSERT_TRUE(divider);
    QWidget *column = find<QWidget>(shell, "home-column");
    EXPECT_EQ(column->width(), 360);
    // x = 3 is the middle of the 7 pixel wide divider, and also the point from which the drag's
    // distance is counted.
    const QPoint mid(3, 100);
    QTest::mousePress(divider, Qt::LeftButton, {}, mid);
    EXPECT_TRUE(divider->dragging());
    // The move is built by hand: no button caused it, but the left one is held, which is how Qt
    // reports a drag. It carries the global point as well, since the divider itself moves as the
    // column grows.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(50, 0)), divider->mapToGlobal(QPointF(mid + QPoint(50, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &move);
    pumpEvents();
    // The default 360 and the 50 pixels of the drag make 410, still below the cap of 500 for this
    // width.
    EXPECT_EQ(DesktopPane::I().listWidth().value(), 410);
    EXPECT_EQ(column->width(), 410);
    // 1 ms short of the delay nothing may be stored, and the next millisecond must store it, which
    // pins the delay from both sides.
    advance(399ms);
    EXPECT_FALSE(platform::Preferences::I().getInt(DesktopPane::kListWidthKey)) << "saved only 400 ms after the last change";
    advance(1ms);
    EXPECT_EQ(platform::Preferences::I().getInt(DesktopPane::kListWidthKey), 410);
    // The divider has meanwhile moved along with the column. Counted from the press this is at
    // least 250 pixels, so the wish is 610 or more and the cap decides.
    QMouseEvent further(QEvent::MouseMove, QPointF(mid + QPoint(250, 0)),
                        divider->mapToGlobal(QPointF(mid + QPoint(250, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &further);
    EXPECT_EQ(DesktopPane::I().listWidth().value(), 500) << "at most half of 1000";
    QTest::mouseRelease(divider, Qt::LeftButton, {}, mid);
    EXPECT_FALSE(divider->dragging());
    EXPECT_EQ(divider->targetLineWidth(), 1);
    // A double click goes back to the default width rather than to the one from before the drag.
    QTest::mouseDClick(divider, Qt::LeftButton, {}, mid);
    EXPECT_EQ(DesktopPane::I().listWidth().value(), 360);
    // The reset is stored with the same delay as a drag and replaces the 410 saved earlier;
    // without it the next start would bring the dragged width back.
    advance(400ms);
    EXPECT_EQ(platform::Preferences::I().getInt(DesktopPane::kListWidthKey), 360);
    // Hover thickens the line, over its animation.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(divider, &enter);
    // One tick more than the animation's length lets its last step run too, so the line has
    // reached its final width when it is measured.
    advance(PaneDivider::kAnimation + Tween::kStep);
    EXPECT_EQ(divider->lineWidth(), 3);
    EXPECT_EQ(divider->lineColor(), QColor(0x60, 0xA5, 0xFA));
}

TEST_P(HomeWindowTest, ASavedListWidthIsTakenOnlyWithinItsRange) {
    // 299 and 601 lie just outside the range of 300 to 600. Such a value is dropped in favour of
    // the default 360 and not moved to the nearest limit.
    for (const auto &[saved, shown] : {std::pair{450, 450}, std::pair{299, 360}, std::pair{601, 360}}) {
        // The pane is shared by the whole process and remembers that it has loaded; without this
        // reset the second and third values would never be read.
        DesktopPane::I().resetListWidthForTesting();
        platform::Preferences::I().setInt(DesktopPane::kListWidthKey, saved);
        DesktopPane::I().loadListWidth();
        EXPECT_EQ(DesktopPane::I().listWidth().value(), shown) << saved;
        // 500 is a valid width, so if the second load read it the value would change. That it does
        // not keeps a width the user has just dragged from being overwritten.
        platform::Preferences::I().setInt(DesktopPane::kListWidthKey, 500);
        DesktopPane::I().loadListWidth();
        EXPECT_EQ(DesktopPane::I().listWidth().value(), shown) << "loaded the first time only";
    }
}

TEST_P(HomeWindowTest, TheBackGuardClosesThePageOrGoesBackInsideIt) {
    HomeShell *shell = makeShell(1200);
    // The return value says whether the shell used the back step. False leaves it to the screen's
    // own handling, so returning true here would trap the user on the home screen.
    EXPECT_FALSE(shell->handleBack()) << "without a page the screen may be left";
    auto *pages = find<RetainedStack>(shell, "rail-pages");
    ASSERT_TRUE(pages);
    // "chats" is what the stack shows when no page is open, and it comes back once the page is
    // closed.
    EXPECT_EQ(pages->current(), "chats");
    shell->openTarget(MenuItemData{.key = "calls", .target = "screen:calls"});
    pumpEvents();
    EXPECT_EQ(pages->current(), "screen:calls");
    DesktopPageScope *page = DesktopPane::I().currentPage();
    ASSERT_TRUE(page);
    // The push's task is detached because nothing here waits for the inner page's result; the pump
    // that follows lets the page get onto the page's own navigator, whose depth then is 2.
    framework::detach(page->navigator()->push(new QLabel(QStringLiteral("inner")), QStringLiteral("inner")));
    pumpEvents();
    ASSERT_EQ(page->navigator()->depth(), 2);
    // The key event goes through the shell's event handling, while the second back step below
    // calls handleBack directly; both ways in are covered.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(shell, &back);
    pumpEvents();
    EXPECT_EQ(page->navigator()->depth(), 1) << "the page's own navigator goes back first";
    EXPECT_EQ(DesktopPane::I().currentPageKey(), "screen:calls");
    // The inner navigator is down to its first page, so this step closes the page itself: depth 2,
    // then 1, then no page at all.
    EXPECT_TRUE(shell->handleBack());
    pumpEvents();
    EXPECT_FALSE(DesktopPane::I().currentPage());
    EXPECT_EQ(pages->current(), "chats");
    EXPECT_EQ(DesktopPane::I().pageKeys(), QStringList{"screen:calls"}) << "the page is kept for its next showing";
}

TEST_P(HomeWindowTest, TheOfficePageIsDroppedWhenLeftUnlessItRunsInTheBackground) {
    HomeShell *shell = makeShell(1200);
    // Both values run through the same steps, so the only difference between a page that is
    // dropped and one that is kept is the preference.
    for (const bool background : {false, true}) {
        OfficePreferences::background().set(background);
        auto *office = new QLabel(QStringLiteral("office"));
        // The QPointer turns null when the label is deleted. The plain pointer would dangle in
        // that case and could not be asked.
        QPointer<QLabel> alive(office);
        DesktopPane::I().openPage(QStringLiteral("screen:office"), office);
        pumpEvents();
        shell->openTarget(MenuItemData{.key = "calls", .target = "screen:calls"});
        // The second round gives its turn to work that the first one queued, such as a deferred
        // delete of the page left behind.
        pumpEvents();
        pumpEvents();
        EXPECT_EQ(alive.isNull(), !background) << background;
        EXPECT_EQ(DesktopPane::I().page(QStringLiteral("screen:office")) != nullptr, background);
        // The calls page is still open at this point; closing it lets the next round start without
        // one.
        DesktopPane::I().closePage();
        pumpEvents();
    }
    OfficePreferences::background().set(true);
}

TEST_P(HomeWindowTest, TheRailCollapsedAndExpanded) {
    // The total is set before the shell exists, so the chats item has its count from the start.
    ChatController::I().unreadTotal.set(3);
    StoriesStore::I().enabled().set(true);
    HomeShell *shell = makeShell(1200);
    settleRail();
    // The items come with the menu's answer and are made on a later round of events, so the test
    // waits for one instead of assuming it.
    ASSERT_TRUE(pumpUntil([&] { return find<RailItem>(shell, "rail-chats") != nullptr; }));
    auto *rail = find<DesktopRail>(shell, "home-rail");
    EXPECT_EQ(rail->width(), DesktopRail::kCollapsedWidth);
    EXPECT_FALSE(rail->labelsShown());
    auto *chats = find<RailItem>(shell, "rail-chats");
    // Collapsed, the rail has no labels, so the tooltip carries both the name and the count.
    EXPECT_EQ(chats->toolTip(), "Chats · 3");
    EXPECT_TRUE(chats->look().highlighted) << "no page: the chats item";
    EXPECT_EQ(find<UnreadBadge>(chats, QStringLiteral("unread-badge"))->text(), "3");
    // The counters come with a request of their own, later than the menu. The item is looked up
    // anew on each try, because a rebuild replaces the items and a pointer from before it could be
    // gone.
    ASSERT_TRUE(pumpUntil([&] { return find<RailItem>(shell, "rail-tasks") && find<RailItem>(shell, "rail-tasks")->look().count == 4; }))
        << "the tasks item counts its badge key";
    EXPECT_EQ(find<RailItem>(shell, "rail-tasks")->toolTip(), "Tasks · 4");
    EXPECT_EQ(find<QToolButton>(shell, "rail-toggle")->toolTip(), "Expand menu");
    EXPECT_TRUE(find<RailItem>(find<QWidget>(shell, "rail-bottom"), "rail-me")) << "the profile item sits at the bottom";

    // A collapsed item's tooltip waits 300 ms, and leaving cancels it
    // (an item of its own: the rail rebuilds its items as answers arrive).
    RailItem::Look tipLook;
    // The item is made on the stack and has no parent, so no rebuild can delete it halfway through
    // the wait.
    tipLook.label = QStringLiteral("Chats");
    RailItem tipItem(tipLook);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&tipItem, &enter);
    EXPECT_TRUE(tipItem.tipPending());
    QEvent tip(QEvent::ToolTip);
    EXPECT_TRUE(QCoreApplication::sendEvent(&tipItem, &tip)) << "Qt's own delay is not used";
    advance(RailItem::kTipDelay - 1ms);
    EXPECT_TRUE(tipItem.tipPending());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tipItem, &leave);
    EXPECT_FALSE(tipItem.tipPending());

    // The stories tile right after the chats item.
    QWidget *list = find<QWidget>(shell, "rail-list");
    QStringList order;
    // The comparison goes by the order of the list's direct children, in which the items were
    // added. Only direct ones are taken, so that nothing inside an item or in the bottom part is
    // counted.
    for (auto *b : list->findChildren<RailItem *>(QString(), Qt::FindDirectChildrenOnly)) order << b->objectName();
    // The menu's answer names chats, tasks and me. The stories and calls items are added by the
    // rail, and me is missing because it went to the bottom.
    EXPECT_EQ(order, (QStringList{"rail-chats", "stories-rail", "calls-rail", "rail-tasks"}));

    // Expanding: the labels only once the width has passed 200.
    find<QToolButton>(shell, "rail-toggle")->click();
    EXPECT_TRUE(DesktopPane::I().railExpanded().value());
    // 48 ms is early in the animation, when the width has not yet passed 200; labels shown now
    // would be squeezed into the narrow rail.
    advance(48ms);
    pumpEvents();
    EXPECT_FALSE(rail->labelsShown());
    advance(DesktopRail::kAnimation);
    pumpEvents();
    EXPECT_EQ(rail->width(), DesktopRail::kExpandedWidth);
    EXPECT_TRUE(rail->labelsShown());
    EXPECT_EQ(find<QToolButton>(shell, "rail-toggle")->toolTip(), "Collapse menu");
    // Expanded, the label is on the item itself and the tooltip would only repeat it.
    EXPECT_TRUE(find<RailItem>(shell, "rail-chats")->toolTip().isEmpty());
    EXPECT_TRUE(shown(find<QWidget>(shell, "rail-logo")));
    find<QToolButton>(shell, "rail-toggle")->click();
    pumpEvents();
    EXPECT_FALSE(rail->labelsShown()) << "labels go at once when collapsing";

    // The status tab selected, no page: the stories tile, not chats.
    find<RailItem>(shell, "stories-rail")->click();
    pumpEvents();
    // The stories tile opens no page: it selects the status tab of the list column, and the
    // highlight follows the tab as long as no page is open.
    EXPECT_EQ(shell->selectedTab(), HomeTab::status);
    EXPECT_EQ(find<RetainedStack>(shell, "home-panes")->current(), "status");
    EXPECT_TRUE(find<RailItem>(shell, "stories-rail")->look().highlighted);
    EXPECT_FALSE(find<RailItem>(shell, "rail-chats")->look().highlighted);
    find<RailItem>(shell, "calls-rail")->click();
    pumpEvents();
    // The status tab is still the selected one, but an open page decides the highlight, so it
    // moves from stories to calls.
    EXPECT_TRUE(find<RailItem>(shell, "calls-rail")->look().highlighted);
    EXPECT_FALSE(find<RailItem>(shell, "stories-rail")->look().highlighted);
}

// A badge that changes rebuilds the rail's items; a menu scrolled down stays
// where it was.
TEST_P(HomeWindowTest, TheRailKeepsItsScrollAcrossARebuild) {
    ChatController::I().unreadTotal.set(3);
    StoriesStore::I().enabled().set(true);
    HomeShell *shell = makeShell(1200);
    settleRail();
    ASSERT_TRUE(pumpUntil([&] { return find<RailItem>(shell, "rail-tasks") != nullptr; }));
    // The shell stays wide enough for the rail and becomes low enough for its list to scroll.
    // resizeTo would set the height back to 800, so the three sizes are set here.
    window.resize(1200, 200);
    nav->resize(1200, 200);
    shell->resize(1200, 200);
    pumpEvents();
    auto *scroll = find<DesktopRail>(shell, "home-rail")->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the menu is taller than the rail";
    // The end of the range serves as the place to keep: a rebuild that lost the position would
    // leave the bar at 0, the furthest from it.
    const int at = bar->maximum();
    auto *rail = find<DesktopRail>(shell, "home-rail");
    // This pointer is compared and never followed, as the list it names may be deleted by the
    // rebuild that the test waits for.
    QWidget *before = nullptr;
    // The menu is scrolled down right after a rebuild (an answer that lands
    // just then on a slow machine), so that list's layout passes come after
    // the scroll; neither they nor the next rebuild take the place back.
    // Scrolled by hand, or by the program as a focused item is brought into view.
    const std::function<void()> scrollDown[] = {[&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); },
                                                [&] { bar->setValue(bar->maximum()); }};
    // Each round needs a total that differs from the last one, since the change is what sets off
    // the rebuild: 3 at the start, then 5 and 6 in the loop and 7 after it.
    qint64 unread = 5;
    for (const auto &scrollToEnd : scrollDown) {
        // Back to the top first, so that the second way of scrolling has a distance to cover and
        // does not simply inherit the place of the first.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        pumpEvents();
        // No events are pumped between this rebuild and the scroll after it, so the new list's
        // layout is still to come when the place is chosen.
        rail->rebuild();
        scrollToEnd();
        ASSERT_EQ(bar->value(), at);
        before = find<QWidget>(shell, "rail-list");
        ChatController::I().unreadTotal.set(unread++);
        ASSERT_TRUE(pumpUntil([&] { return find<QWidget>(shell, "rail-list") != before; })) << "the rail rebuilt";
        pumpEvents();
        EXPECT_EQ(bar->value(), at);
    }
    // A rebuild that comes while the last list's layout passes still clamp the
    // bar to a smaller range keeps the place the user chose, not the clamp.
    bar->setRange(0, at / 2);
    // Narrowing the range makes Qt pull the value down with it. That is a change of the value
    // which no user asked for, and it must not be remembered as the new place.
    ASSERT_EQ(bar->value(), at / 2);
    before = find<QWidget>(shell, "rail-list");
    ChatController::I().unreadTotal.set(unread);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>(shell, "rail-list") != before; })) << "the rail rebuilt again";
    pumpEvents();
    EXPECT_EQ(bar->value(), at);
    // Scrolling by hand moves the place: the next layout pass leaves it there.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(bar->value(), 0);
    // 10 pixels less height force another layout pass. If the earlier place were still remembered,
    // that pass would move the bar away from the top.
    shell->resize(1200, 190);
    pumpEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_P(HomeWindowTest, WithoutChatsTheStoriesTileOpensTheFirstSectionAndWithoutMenuTheRailIsBare) {
    // This menu has no chats entry, after which the stories tile would otherwise be placed. It is
    // set before the shell is made, so that the first request already gets it.
    railReply = FakeResponse::json(Json{{"sections", Json::array({Json{{"id", "work"},
                                                                        {"items", Json::array({Json{{"key", "tasks"}, {"target", "tab:1"}}})}}})}});
    StoriesStore::I().enabled().set(true);
    HomeShell *shell = makeShell(1200);
    EXPECT_FALSE(find<RailItem>(shell, "stories-rail")) << "before the menu: the header alone";
    EXPECT_FALSE(find<RailItem>(shell, "rail-tasks"));
    settleRail();
    ASSERT_TRUE(pumpUntil([&] { return find<RailItem>(shell, "rail-tasks") != nullptr; }));
    QStringList order;
    for (auto *b : find<QWidget>(shell, "rail-list")->findChildren<RailItem *>(QString(), Qt::FindDirectChildrenOnly))
        order << b->objectName();
    // The tile comes before the first entry, and the calls item that accompanies chats elsewhere
    // is not added here at all.
    EXPECT_EQ(order, (QStringList{"stories-rail", "rail-tasks"}));
    // Switching the stories off must take the tile away from a rail that is already built, without
    // a new answer from the menu.
    StoriesStore::I().enabled().set(false);
    pumpEvents();
    pumpEvents();
    EXPECT_FALSE(find<RailItem>(shell, "stories-rail")) << "no stories action, no tile";
}

TEST_P(HomeWindowTest, TheDrawerShowsLoadingErrorRetryAndKeepsAnEarlierMenu) {
    railReply = FakeResponse::json(Json{{"error", "down"}}, 500);
    HomeShell *shell = makeShell(600);
    shell->openDrawer();
    EXPECT_TRUE(shell->drawerOpen());
    pumpEvents();
    auto *drawer = find<AppDrawer>(shell, "app-drawer");
    ASSERT_TRUE(drawer);
    // The spinner can be relied on only when the answer is held back; an immediate answer may
    // already have replaced it after the pump above.
    if (delayed()) {
        EXPECT_TRUE(find<QWidget>(drawer, "drawer-spinner")) << "the first load runs";
    }
    settleAnswers();
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>(drawer, "drawer-error") != nullptr; }));
    // The good answer has to be in place before the click, since that click sends the request.
    railReply = FakeResponse::json(menuJson());
    find<QPushButton>(drawer, "drawer-retry")->click();
    settleAnswers();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>(drawer, "drawer-tasks") != nullptr; }));
    EXPECT_EQ(find<QLabel>(find<QWidget>(drawer, "drawer-section-zelto"), "drawer-section-count")->text(), "3") << "chats, the calls entry added after it, tasks";

    // A failing forced reload keeps the earlier menu.
    railReply = FakeResponse::json(Json{{"error", "down"}}, 500);
    // The argument forces a request although a menu is already there. The task is detached, and
    // its end is seen through loading() instead.
    framework::detach(MenuStore::I().load(true));
    settleAnswers();
    pumpUntil([] { return !MenuStore::I().loading().value(); });
    pumpEvents();
    EXPECT_TRUE(find<QPushButton>(drawer, "drawer-tasks"));
    EXPECT_FALSE(find<QWidget>(drawer, "drawer-error"));

    // Collapsing hides the items and turns the chevron; the count stays.
    find<QPushButton>(drawer, "drawer-section-zelto")->click();
    pumpEvents();
    // A hidden row would still be found, so null here means that collapsing takes the rows out of
    // the drawer.
    EXPECT_FALSE(find<QPushButton>(drawer, "drawer-tasks"));
    EXPECT_FALSE(find<QWidget>(drawer, "drawer-section-chevron")->property("expanded").toBool());
    EXPECT_EQ(find<QLabel>(find<QWidget>(drawer, "drawer-section-zelto"), "drawer-section-count")->text(), "3") << "chats, the calls entry added after it, tasks";

    // The profile row shows the user's name; a row closes the drawer and opens its target.
    EXPECT_EQ(find<QPushButton>(drawer, "drawer-me")->findChild<ElidedLabel *>(QStringLiteral("drawer-row-label"))->text(), "Aiko");
    // The section is opened again first, because the chats row does not exist while it is
    // collapsed. The profile row just checked lies outside the section and was there all along.
    find<QPushButton>(drawer, "drawer-section-zelto")->click();
    pumpEvents();
    find<QPushButton>(drawer, "drawer-chats")->click();
    pumpEvents();
    EXPECT_FALSE(shell->drawerOpen());
}

TEST_P(HomeWindowTest, TheDrawerSpeaksTheChosenLanguage) {
    AppLang::code().set(QStringLiteral("pt"));
    // Leaving out the placement gives a "main" entry; the settings row below asks for "bottom".
    auto entry = [](const char *key, const char *target, const char *placement = "main") {
        return Json{{"key", key}, {"target", target}, {"placement", placement}};
    };
    railReply = FakeResponse::json(Json{
        {"sections", Json::array({Json{{"id", "account"},
                                       {"items", Json::array({entry("chats", "chat:0"), entry("groups", "chat:1"),
                                                              entry("site", "tab:4"), entry("context", "tab:5"),
                                                              entry("calendar", "tab:2"), entry("set", "screen:settings", "bottom")})}}})}});
    HomeShell *shell = makeShell(600);
    settleAnswers();
    shell->openDrawer();
    settleAnswers();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>(shell, "drawer-site") != nullptr; }));
    auto *drawer = find<AppDrawer>(shell, "app-drawer");
    // A missing row gives a readable text instead of a call through a null pointer, so the
    // comparison fails with the row's name and the other rows are still checked.
    auto label = [&](const char *row) {
        auto *r = find<QPushButton>(drawer, QString::fromLatin1(row));
        return r ? r->findChild<ElidedLabel *>(QStringLiteral("drawer-row-label"))->text() : QStringLiteral("(no row)");
    };
    // The drawer writes the section's name in capitals, and in the chosen language, although the
    // menu sends nothing but the id "account".
    EXPECT_EQ(find<QLabel>(find<QWidget>(drawer, "drawer-section-account"), "drawer-section-label")->text(), "CONTA");
    // None of the entries carries a label, so these words come from their targets or keys; "set"
    // in particular is named after its target, the settings screen.
    const struct {
        const char *row;
        const char *text;
    } rows[] = {{"drawer-chats", "Chats"},           {"drawer-groups", "Grupos"}, {"drawer-site", "Clientes"},
                {"drawer-context", "Fornecedores"}, {"drawer-calendar", "Agenda"}, {"drawer-set", "Ajustes"}};
    for (const auto &r : rows) EXPECT_EQ(label(r.row), QString::fromUtf8(r.text)) << r.row;
    EXPECT_EQ(label("home-sign-out"), "Sair");
}

TEST_P(HomeWindowTest, AMenuWithoutSectionsSaysSo) {
    // The answer is a valid menu that happens to be empty, so the drawer must show its empty state
    // and not the error with its retry button.
    railReply = FakeResponse::json(Json{{"sections", Json::array()}, {"footer", Json::array()}});
    HomeShell *shell = makeShell(600);
    settleAnswers();
    shell->openDrawer();
    settleAnswers();
    ASSERT_TRUE(pumpUntil([&] { return find<EmptyState>(shell, "drawer-empty") != nullptr; }));
    // The text is compared through its key, so the check does not depend on the language.
    EXPECT_EQ(find<EmptyState>(shell, "drawer-empty")->text(), keyedText(QStringLiteral("menu_empty")));
}

TEST_P(HomeWindowTest, SignOutAsksThenStopsClearsAndLogsOutInOrder) {
    HomeShell *shell = makeShell(600);
    settleAnswers();
    // A menu has to be there before signing out; otherwise there would be nothing to clear and the
    // first entry of the order below could not appear.
    pumpUntil([] { return MenuStore::I().menu().value().has_value(); });
    StoriesStore::I().enabled().set(true);
    shell->openDrawer();
    pumpEvents();
    find<QPushButton>(shell, "home-sign-out")->click();
    // The dialog is looked for in the whole window, because it opens above the shell and not
    // inside it.
    ASSERT_TRUE(pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("confirm-dialog")) != nullptr; }));
    window.findChild<QPushButton *>(QStringLiteral("confirm-dialog-cancel"))->click();
    pumpEvents();
    EXPECT_TRUE(Session::I().isLoggedIn()) << "cancelling changes nothing";
    EXPECT_TRUE(MenuStore::I().menu().value());
    EXPECT_TRUE(StoriesStore::I().enabled().value());

    QStringList order;
    auto menuSub = MenuStore::I().menu().listen([&](const auto &m) {
        // Only the value going away is noted, so a listener that is called with a menu present
        // adds nothing to the order.
        if (!m) order << QStringLiteral("menu cleared");
    });
    auto storiesSub = StoriesStore::I().enabled().listen([&](bool on) {
        if (!on) order << QStringLiteral("stories cleared");
    });
    // The session lives longer than this test, while the lambda writes to a local list. The probe
    // is destroyed before that list, which ends the connection in time.
    QObject probe;
    QObject::connect(&Session::I(), &Session::changed, &probe, [&] {
        if (!Session::I().isLoggedIn()) order << QStringLiteral("logged out");
    });
    find<QPushButton>(shell, "home-sign-out")->click();
    ASSERT_TRUE(pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("confirm-dialog")) != nullptr; }));
    window.findChild<QPushButton *>(QStringLiteral("confirm-dialog-confirm"))->click();
    // The login goes last: the stores are cleared while the user is still signed in, and comparing
    // the exact list also catches a step that happens twice.
    ASSERT_TRUE(drive([] { return !Session::I().isLoggedIn(); }));
    EXPECT_EQ(order, (QStringList{"menu cleared", "stories cleared", "logged out"}));
}

TEST_P(HomeWindowTest, MenuCountersKeepTheirCountsOnGarbageAndStopForGoodOn404) {
    MenuBadges &badges = MenuBadges::I();
    // The shell of the fixture may have a refresh of its own in flight: start from none.
    badges.resetForTesting();
    // The window turning active starts the polling, whose own refresh may be
    // on its way; a refresh asked for meanwhile leaves at once, so each step
    // waits for whichever refresh runs. A delayed answer waits on the fake
    // clock once its request is in: the clock moves on only then, since
    // moving it sooner lets the client's own limits run out first.
    const auto badgeRequests = [this] {
        // Counts the badge requests that have reached the fake server so far, whoever sent them;
        // settle compares it with an earlier count to see a new one arrive.
        return std::count_if(revaveServer.requests().begin(), revaveServer.requests().end(),
                             [](const RecordedRequest &r) { return r.path == QLatin1String("/api/mobile/menu_badges.php"); });
    };
    auto settle = [&](QCoro::Task<void> &&task) {
        // The count is taken before the task starts, as its request may leave during the start and
        // would then be missed.
        const auto before = badgeRequests();
        auto running = testing_support::start(std::move(task));
        // The task being done is not enough: it returns at once when another refresh is under way,
        // and that one could still change the counts later.
        const auto settled = [&] { return running.done() && !badges.refreshing(); };
        if (delayed()) {
            pumpUntil([&] { return settled() || badgeRequests() > before; }, 5s);
            // One step of 500 ms runs out one answer's delay. A refresh that was already under way
            // can need another, so the clock moves on until all is settled, 10 steps at most.
            for (int i = 0; i < 10 && !settled(); ++i) {
                advance(500ms);
                pumpUntil(settled, 1s);
            }
        }
        ASSERT_TRUE(pumpUntil(settled));
    };
    settle(badges.refresh());
    EXPECT_EQ(badges.of(QStringLiteral("tasks_open")), 4);
    // An entry without a badge key asks with an empty one and must simply get 0.
    EXPECT_EQ(badges.of(QString()), 0);
    // An answer that is no JSON keeps the old counts; one whose counters are
    // no object (here none at all) has no counts.
    const FakeResponse counted = badgesReply;
    struct Answer {
        FakeResponse reply;
        int tasksOpen;
    } answers[] = {{FakeResponse::text("<html>oops</html>", 200, "text/html"), 4},
                   {FakeResponse::json(Json{{"counters", "many"}}), 0},
                   {FakeResponse::json(Json::array()), 0}};
    for (const Answer &answer : answers) {
        // Each round first brings the count back to 4. Without that the rows would build on each
        // other: after the second one the count is 0, and the third could not show whether its
        // answer reset anything.
        badgesReply = counted;
        settle(badges.refresh());
        badgesReply = answer.reply;
        settle(badges.refresh());
        EXPECT_EQ(badges.of(QStringLiteral("tasks_open")), answer.tasksOpen);
        // An unreadable answer with status 200 may be a passing trouble, so the polling goes on
        // after all three.
        EXPECT_FALSE(badges.stoppedForGood());
    }
    // Unlike the garbage above, a refusal by status ends the polling for good.
    badgesReply = FakeResponse::json(Json{{"error", "forbidden"}}, 403);
    // A refresh of the polling's that left before the 403 was set had the old answer: refresh until one has had it.
    for (int i = 0; i < 5 && !badges.stoppedForGood(); ++i) settle(badges.refresh());
    EXPECT_TRUE(badges.stoppedForGood());
    // start() must not bring it back either, or each return to the window would send the refused
    // request again.
    badges.start();
    EXPECT_FALSE(badges.running()) << "polling stopped for good does not start again";
}

TEST_P(HomeWindowTest, TheHeaderShowsTheUserTheUnreadTotalAndTheAssistant) {
    ChatController::I().unreadTotal.set(0);
    HomeShell *shell = makeShell(600);
    EXPECT_EQ(find<ElidedLabel>(shell, "home-user-name")->text(), "Aiko");
    EXPECT_EQ(find<ElidedLabel>(shell, "home-role")->text(), "REVAVE · ZELTO");
    EXPECT_FALSE(shown(find<QWidget>(shell, "home-unread-badge")));
    EXPECT_FALSE(shown(find<QWidget>(shell, "assistant-dm-btn")));
    // Above 99 the badge gives no exact number, so 120 reads "99+"; at 0, as before, it is not
    // shown at all.
    ChatController::I().unreadTotal.set(120);
    pumpEvents();
    EXPECT_TRUE(shown(find<QWidget>(shell, "home-unread-badge")));
    EXPECT_EQ(find<UnreadBadge>(shell, "home-unread-badge")->text(), "99+");
    // The button appears once an assistant is known, and its tooltip begins with the assistant's
    // name instead of a fixed one.
    ChatController::I().assistantAgent.force(AssistantAgent{15, QStringLiteral("Zia")});
    pumpEvents();
    EXPECT_TRUE(shown(find<QWidget>(shell, "assistant-dm-btn")));
    EXPECT_EQ(find<QWidget>(shell, "assistant-dm-btn")->toolTip(), "Zia — " + keyedText(QStringLiteral("assistant_open")));
    // No events are pumped between the change and the check: the spinner follows the value at
    // once.
    ChatController::I().workspaceLoading.set(true);
    EXPECT_TRUE(shown(find<QWidget>(shell, "home-spinner")));
    ChatController::I().workspaceLoading.set(false);
    EXPECT_FALSE(shown(find<QWidget>(shell, "home-spinner")));
}

TEST_P(HomeWindowTest, ThePresenceChoiceShowsAtOnceAndTheLanguageSheetSetsTheLanguage) {
    HomeShell *shell = makeShell(600);
    // The menu's task ends only when the user has chosen, so it is started and kept in a local
    // while the test does the choosing; waiting for it here would never come to an end.
    auto menu = testing_support::start(HomeHeader::presenceMenu(QPointer<QWidget>(find<QWidget>(shell, "home-header"))));
    ASSERT_TRUE(pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("menu-entry-p:invisible")) != nullptr; }));
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("menu-entry-p:invisible")), Qt::LeftButton);
    // The user is optional and is tested before it is read, as this condition runs again and again
    // while the session is being updated.
    ASSERT_TRUE(drive([&] { return Session::I().user() && Session::I().user()->manualPresence == u"invisible"; }));
    EXPECT_EQ(myPresence(Session::I().user()), "offline");
    // Answers still due are let in before the language sheet opens, so that they do not arrive in
    // the middle of its checks.
    settleAnswers();

    auto sheet = testing_support::start(HomeHeader::languageSheet(QPointer<QWidget>(shell)));
    ASSERT_TRUE(pumpUntil([&] { return window.findChild<QAbstractButton *>(QStringLiteral("lang-ja")) != nullptr; }));
    // The current language is the checked one, and opening the sheet changes nothing until a
    // language is clicked.
    EXPECT_TRUE(window.findChild<QAbstractButton *>(QStringLiteral("lang-en"))->isChecked());
    EXPECT_FALSE(window.findChild<QAbstractButton *>(QStringLiteral("lang-ja"))->isChecked());
    EXPECT_EQ(window.findChild<QAbstractButton *>(QStringLiteral("lang-tl"))->text(), "Tagalog");
    window.findChild<QAbstractButton *>(QStringLiteral("lang-ja"))->click();
    ASSERT_TRUE(drive([] { return AppLang::current() == u"ja"; }));
}

TEST_P(HomeWindowTest, TheBannersFollowTheirStates) {
    HomeShell *shell = makeShell(600);
    auto *banners = find<HomeBanners>(shell, "home-banners");
    ASSERT_TRUE(banners);
    EXPECT_FALSE(shown(banners)) << "no strips, no space";
    // All three causes are set together to see which strips win: the sync strip is left out while
    // offline, although the stale state is set.
    Net::I().online().set(false);
    ChatController::I().outboxCount.set(2);
    ChatController::I().syncStale.set(SyncStale{0});
    pumpEvents();
    EXPECT_EQ(banners->shown(), (QList<BannerSpec::Kind>{BannerSpec::offline, BannerSpec::outbox}));
    // Nothing but the connection changes here, and the sync strip appears because its state was
    // there all the time.
    Net::I().online().set(true);
    pumpEvents();
    EXPECT_EQ(banners->shown(), (QList<BannerSpec::Kind>{BannerSpec::sync, BannerSpec::outbox}));
    // The update strip goes to the top even though it comes last, so the order does not follow the
    // time at which the states changed.
    DesktopUpdater::I().state().set(Json{{"state", "installing"}});
    pumpEvents();
    EXPECT_EQ(banners->shown().first(), BannerSpec::update);
    ChatController::I().outboxCount.set(0);
    ChatController::I().syncStale.set(std::nullopt);
    DesktopUpdater::I().state().set(std::nullopt);
    pumpEvents();
    EXPECT_FALSE(shown(banners));
}

TEST_P(HomeWindowTest, TheTabStripCountsAndTheStoriesDot) {
    StoriesStore::I().enabled().set(true);
    HomeShell *shell = makeShell(600);
    // Chats count both conversations, 2 + 5 = 7. The group entry set next has the id 2 of the
    // group conversation, so it is the same group and the groups tab stays at 5 instead of 10.
    ChatController::I().conversations.force({windowConversation(1, "direct", 2), windowConversation(2, "group", 5)});
    ChatController::I().groups.force({GroupItem(std::make_shared<Json>(Json{{"id", 2}, {"unread_count", 5}}))});
    pumpEvents();
    auto *chats = find<HomeTabButton>(shell, "tab-chats");
    EXPECT_EQ(chats->badge()->text(), "7");
    EXPECT_EQ(find<HomeTabButton>(shell, "tab-groups")->badge()->text(), "5");
    EXPECT_FALSE(shown(find<HomeTabButton>(shell, "tab-site")->badge()));
    EXPECT_FALSE(shown(find<QWidget>(shell, "status-dot")));
    // One story not yet seen is enough for the dot; the feed is put in directly, without a
    // request.
    StoriesStore::I().applyFeedForTesting(
        Json{{"enabled", true},
             {"authors", Json::array({Json{{"user_id", 2}, {"stories", Json::array({Json{{"id", 5}, {"seen", false}}})}}})}});
    pumpEvents();
    EXPECT_TRUE(shown(find<QWidget>(shell, "status-dot")));
    // The selected tab's background is given its full fade first, so the cross-fade below starts
    // from exactly 1.
    advance(HomeTabButton::kFade);
    EXPECT_EQ(chats->fill(), 1.0);
    find<HomeTabButton>(shell, "tab-groups")->click();
    EXPECT_EQ(shell->selectedTab(), HomeTab::groups);
    EXPECT_TRUE(find<HomeTabButton>(shell, "tab-groups")->selected());
    // The backgrounds cross-fade over 200 ms.
    advance(HomeTabButton::kFade / 2);
    // Only the bounds are checked, so the test does not depend on the curve of the animation at
    // its middle.
    EXPECT_GT(chats->fill(), 0.0);
    EXPECT_LT(chats->fill(), 1.0);
    // Together with the half before it this is one and a half times the fade, well past its end,
    // where both backgrounds must have their exact final values.
    advance(HomeTabButton::kFade);
    EXPECT_EQ(chats->fill(), 0.0);
    EXPECT_EQ(find<HomeTabButton>(shell, "tab-groups")->fill(), 1.0);
}

// Every TEST_P of this class runs twice, once with each value. The names become part of the test
// names, for which googletest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, HomeWindowTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

} // namespace
} // namespace zelto::test
