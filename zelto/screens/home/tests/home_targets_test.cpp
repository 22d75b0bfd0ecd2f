// The home shell's decisions as tables: menu targets in row order, deep
// links, push routes, keyboard selection, allowed tabs and the assistant.

#include "zelto/screens/home/home_targets.h"

#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Builds a menu entry from plain literals. Only key, target and label are set; other fields keep
// their defaults, so a result can depend on nothing else. UTF-8 decoding lets a row hold non-ASCII
// text.
MenuItemData menuItem(const char *key, const char *target, const char *label = "") {
    MenuItemData i;
    i.key = QString::fromUtf8(key);
    i.target = QString::fromUtf8(target);
    i.label = QString::fromUtf8(label);
    return i;
}

// Base of the expected steps. The helpers below start from it and fill in only what their row is
// about, so a field left alone is expected at its default. closePage stays false except for tab
// steps.
TargetStep expect(TargetStep::Kind kind, bool closePage = false) {
    TargetStep s;
    s.kind = kind;
    s.closePageFirst = closePage;
    return s;
}
// Takes the step by value and returns the changed copy, so calls nest inside a table row:
// withText(expect(TargetStep::page), "screen:calls").
TargetStep withText(TargetStep s, const char *text, const char *label = "") {
    s.text = QString::fromUtf8(text);
    s.label = QString::fromUtf8(label);
    return s;
}
// A tab step is expected to ask for the open page to be closed first, since the page takes the
// place of the home body and would otherwise hide the tab.
TargetStep withTab(HomeTab tab, bool refresh = false) {
    TargetStep s = expect(TargetStep::selectTab, true);
    s.tab = tab;
    s.refreshWorkspace = refresh;
    return s;
}
// For targets that end in an id, such as "report:12", which must arrive as the number 12 and not
// as text.
TargetStep withNumber(TargetStep::Kind kind, qint64 n) {
    TargetStep s = expect(kind);
    s.number = n;
    return s;
}

TEST(HomeTargets, RowsAreTriedInOrder) {
    struct TargetCase {
        const char *key;
        const char *target;
        // The whole step is compared, so a row also fails when a flag such as closePageFirst or
        // refreshWorkspace is set without being expected.
        TargetStep want;
    };
    // The two numbered families treat bad input differently. An unknown, negative or unreadable
    // number after "chat:" falls back to the chats tab, while "tab:9", "tab:" and "tab:x" do
    // nothing. Ids after "report:" and "ziziza_case:" must be positive: 0, -1 and "abc" all give
    // nothing. "tab:4" is the one row that also asks for a workspace refresh.
    const std::vector<TargetCase> cases = {
        {"calls", "screen:calls", withText(expect(TargetStep::page), "screen:calls")},
        // Row 1 comes before the "ai" key of row 3.
        {"ai_calls", "screen:calls", withText(expect(TargetStep::page), "screen:calls")},
        {"buy", "screen:my_purchases", withText(expect(TargetStep::page), "screen:my_purchases")},
        {"x", "screen:ai", withText(expect(TargetStep::page), "screen:ai")},
        // A direct-message target opens the agents page, not the conversation.
        {"x", "dm:42", withText(expect(TargetStep::page), "screen:ai")},
        // The "ai" key wins over the tab row after it.
        {"ai-helper", "chat:1", withText(expect(TargetStep::page), "screen:ai")},
        {"c0", "chat:0", withTab(HomeTab::chats)},
        {"c1", "chat:1", withTab(HomeTab::groups)},
        {"c7", "chat:7", withTab(HomeTab::people)},
        {"cx", "chat:x", withTab(HomeTab::chats)},
        {"cn", "chat:-3", withTab(HomeTab::chats)},
        {"c", "chat:", withTab(HomeTab::chats)},
        {"t0", "tab:0", withTab(HomeTab::chats)},
        {"t1", "tab:1", expect(TargetStep::tasks)},
        {"t2", "tab:2", expect(TargetStep::calendar)},
        {"t3", "tab:3", expect(TargetStep::settings)},
        {"t4", "tab:4", withTab(HomeTab::site, true)},
        {"t5", "tab:5", withTab(HomeTab::context)},
        {"t9", "tab:9", expect(TargetStep::nothing)},
        {"t", "tab:", expect(TargetStep::nothing)},
        {"tx", "tab:x", expect(TargetStep::nothing)},
        {"web", "web:https://zelto.test/a?b=1", withText(expect(TargetStep::web), "https://zelto.test/a?b=1")},
        {"p", "screen:partners", expect(TargetStep::partners)},
        {"card", "screen:my_card", expect(TargetStep::myCard)},
        {"card2", "screen:mycard", expect(TargetStep::myCard)},
        {"me", "screen:profile", expect(TargetStep::profile)},
        {"set", "screen:settings", expect(TargetStep::settings)},
        {"ws", "screen:workspace", expect(TargetStep::workspace)},
        {"mem", "screen:memory", expect(TargetStep::memory)},
        {"con", "screen:contacts", expect(TargetStep::contacts)},
        {"r", "report:12", withNumber(TargetStep::report, 12)},
        {"r0", "report:0", expect(TargetStep::nothing)},
        {"rx", "report:abc", expect(TargetStep::nothing)},
        {"z", "ziziza_case:8", withNumber(TargetStep::zizizaCase, 8)},
        {"zn", "ziziza_case:-1", expect(TargetStep::nothing)},
        {"q", "screen:quotes", withText(expect(TargetStep::module), "quotes", "Quotes")},
        {"empty", "", expect(TargetStep::nothing)},
        {"other", "somewhere", expect(TargetStep::nothing)},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.target);
        // Only the module row needs a label, because its step carries one along with the text
        // after "screen:". The string_view makes == compare characters; two const char pointers
        // would compare addresses.
        const MenuItemData item = menuItem(c.key, c.target, std::string_view(c.target) == "screen:quotes" ? "Quotes" : "");
        EXPECT_EQ(resolveTarget(item), c.want);
    }
}

TEST(HomeTargets, DeepLinksAndPushRoutes) {
    struct LinkCase {
        const char *link;
        DeepLinkStep want;
    };
    // Wanted values are kind, text, number; {} is the default step, meaning the link is ignored.
    // The host decides how a parameter is read: "c" is a code kept as typed under "add", but a
    // positive id under "chat". The entire value must be a number, so "4x" is refused and not read
    // as 4.
    const std::vector<LinkCase> links = {
        {"zelto://add?c=AB12cd34", {DeepLinkStep::addByCode, "AB12cd34", 0}},
        {"zelto://add", {}},
        {"zelto://add?c=", {}},
        {"zelto://office?peer=42", {DeepLinkStep::officePeer, {}, 42}},
        {"zelto://office?peer=0", {}},
        {"zelto://office?peer=4x", {}},
        {"zelto://office", {}},
        {"zelto://chat?c=77", {DeepLinkStep::chat, {}, 77}},
        {"zelto://chat?c=-5", {}},
        {"zelto://chat?c=abc", {}},
        {"zelto://auth?code=1", {}},
        {"zelto://elsewhere?c=77", {}},
    };
    for (const LinkCase &c : links) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(resolveDeepLink(QUrl(QString::fromUtf8(c.link))), c.want);
    }

    struct RouteCase {
        const char *name;
        Json route;
        PushRouteStep want;
    };
    // Here the number comes before the text, the reverse of the deep link step. Precedence is
    // call, conversation, story author, address. An id of 0 counts as absent, so the story row
    // moves on to author 3, while an id sent as text ("9") is accepted. Only a real boolean true
    // makes a call, and the call step does not carry the conversation id.
    const std::vector<RouteCase> routes = {
        {"a call", Json{{"call", true}, {"conversation_id", 5}}, {PushRouteStep::call, 0, {}}},
        {"call as text is not a call", Json{{"call", "true"}, {"conversation_id", 5}}, {PushRouteStep::conversation, 5, {}}},
        {"conversation before story", Json{{"conversation_id", "9"}, {"story_author", 3}}, {PushRouteStep::conversation, 9, {}}},
        {"story author", Json{{"conversation_id", 0}, {"story_author", 3}}, {PushRouteStep::stories, 3, {}}},
        {"address", Json{{"url", "https://zelto.test/x"}}, {PushRouteStep::web, 0, "https://zelto.test/x"}},
        {"nothing usable", Json{{"conversation_id", -1}, {"url", ""}}, {}},
        {"not a map", Json::array({1, 2}), {}},
    };
    for (const RouteCase &c : routes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvePushRoute(c.route), c.want);
    }
}

TEST(HomeTargets, MoveSelectionStopsAtTheEnds) {
    struct MoveCase {
        const char *name;
        // Ids in the order shown on screen. The move goes by position in this list, not by the
        // value of the id.
        QList<qint64> visible;
        std::optional<qint64> focused;
        int step;
        std::optional<qint64> want;
    };
    // The selection does not wrap round: from 6 in {4, 5, 6} a step of 1 gives 6 again. Without a
    // usable focus the direction picks the end to start from, so -1 gives 6. Only an empty list
    // gives no result.
    const std::vector<MoveCase> cases = {
        {"empty list", {}, std::nullopt, 1, std::nullopt},
        {"nothing focused, next: first", {4, 5, 6}, std::nullopt, 1, 4},
        {"nothing focused, previous: last", {4, 5, 6}, std::nullopt, -1, 6},
        {"focused not listed counts as none", {4, 5, 6}, 9, -1, 6},
        {"next", {4, 5, 6}, 4, 1, 5},
        {"previous", {4, 5, 6}, 5, -1, 4},
        {"at the last, next stays", {4, 5, 6}, 6, 1, 6},
        {"at the first, previous stays", {4, 5, 6}, 4, -1, 4},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveSelectionTarget(c.visible, c.focused, c.step), c.want);
    }
}

TEST(HomeTargets, AllowedTabsAndTheAssistant) {
    using T = HomeTab;
    // List equality includes order, so these lines also fix the order of the tabs. The second flag
    // inserts status right after chats.
    EXPECT_EQ(allowedHomeTabs(false, false), (QList<T>{T::chats, T::groups, T::people, T::context, T::site}));
    EXPECT_EQ(allowedHomeTabs(false, true), (QList<T>{T::chats, T::status, T::groups, T::people, T::context, T::site}));
    // The first flag wins over the second: status stays out even though the second flag is on.
    EXPECT_EQ(allowedHomeTabs(true, true), (QList<T>{T::chats, T::groups}));
    EXPECT_EQ(homeTabName(T::context), "context");

    WorkspaceMenu menu;
    MenuSection section;
    // Only the third entry qualifies first: "ai-x" is not exactly the key "ai", "screen:ai" holds
    // no id, and "dm:13" comes later. The expected fallback is therefore 12.
    section.items = {menuItem("ai-x", "dm:3"), menuItem("ai", "screen:ai"), menuItem("ai", "dm:12"), menuItem("ai", "dm:13")};
    menu.sections = {section};
    menu.footer = {menuItem("ai", "dm:99")};
    EXPECT_EQ(assistantIdFrom(AssistantAgent{5, "Helper"}, menu), 5);
    // An agent with id 0 counts as no agent, so the menu is searched.
    EXPECT_EQ(assistantIdFrom(AssistantAgent{0, "None"}, menu), 12);
    EXPECT_EQ(assistantIdFrom(std::nullopt, std::nullopt), 0);
    WorkspaceMenu footerOnly;
    footerOnly.footer = {menuItem("ai", "dm:99")};
    // The footer is not searched for the assistant, even when its entry has the right key and a
    // valid id.
    EXPECT_EQ(assistantIdFrom(std::nullopt, footerOnly), 0);
    section.items = {menuItem("ai", "dm:x")};
    // The menu holds its own copy of the section, so a change to section.items reaches it only
    // through this assignment. The footer from above remains.
    menu.sections = {section};
    EXPECT_EQ(assistantIdFrom(std::nullopt, menu), 0);

    // Unlike the assistant search, this set includes footer targets and takes them as plain text,
    // even the unreadable "dm:x". "screen:my_card" is present although no entry has it;
    // "screen:ai" went away with the replaced section.
    const QSet<QString> targets = menuTargets(menu);
    EXPECT_TRUE(targets.contains("dm:x"));
    EXPECT_TRUE(targets.contains("dm:99"));
    EXPECT_TRUE(targets.contains("screen:my_card"));
    EXPECT_FALSE(targets.contains("screen:ai"));
}

TEST(HomeTargets, TabLabelsAndSearchHintsAreTheKeyedTextsOfTheLanguage) {
    using T = HomeTab;
    struct TextCase {
        const char *lang;
        T tab;
        const char *label;
        const char *hint;
    };
    // Label and hint vary separately: in Portuguese chats and context have different labels but
    // share one hint.
    const TextCase cases[] = {
        {"pt", T::chats, "Chats", "Buscar conversa…"},
        {"pt", T::context, "Fornecedores", "Buscar conversa…"},
        {"pt", T::site, "Clientes", "Buscar atendimento"},
        {"ja", T::context, "仕入れ先", "会話を検索…"},
        {"ja", T::people, "連絡先", "連絡先を検索…"},
        {"en", T::groups, "Groups", "Search group…"},
        {"en", T::site, "Clients", "Search ticket"},
        // The other languages have these texts too, not the English ones.
        {"es", T::people, "Personas", "Buscar persona…"},
        {"es", T::chats, "Chats", "Buscar conversación…"},
        {"zh", T::site, "客户", "搜索工单"},
    };
    // The language is global state shared with other tests in the process. The loop uses EXPECT,
    // which carries on after a failure, so the restore at the end still runs; an ASSERT would
    // return before it.
    const QString language = AppLang::current();
    for (const TextCase &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + homeTabName(c.tab).toStdString());
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(homeTabLabel(c.tab), QString::fromUtf8(c.label));
        EXPECT_EQ(homeTabSearchHint(c.tab), QString::fromUtf8(c.hint));
    }
    AppLang::code().set(language);
}

} // namespace
} // namespace zelto::test
