#pragma once
// The home shell's decisions, apart from its widgets: which tabs a user may
// see, what a workspace menu target opens, which conversation the keyboard
// moves to, what a deep link or a push route asks for, and the assistant's id.
// All of it is plain data in, plain data out.

#include "zelto/core/menu_store.h"
#include "zelto/core/models/assistant_agent.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelto {

// The home tabs, in this order.
enum class HomeTab { chats, status, groups, people, context, site };
inline constexpr HomeTab kHomeTabs[] = {HomeTab::chats,  HomeTab::status,  HomeTab::groups,
                                        HomeTab::people, HomeTab::context, HomeTab::site};

// "chats", "status", ...: the key of tab bodies, strips and filter bars.
QString homeTabName(HomeTab tab);
// "Chats", "Stories", "Groups", "People", "Suppliers", "Clients" in the current language.
QString homeTabLabel(HomeTab tab);
// The filter bar's hint of a tab.
QString homeTabSearchHint(HomeTab tab);

// Chats and groups always; stories when enabled; people, context and site
// only for a user who is not a guest. In enum order.
QList<HomeTab> allowedHomeTabs(bool guest, bool storiesEnabled);

// What one menu target opens.
struct TargetStep {
    enum Kind {
        nothing,
        page,        // a page of the shell's own: "screen:calls", "screen:my_purchases", "screen:ai"
        selectTab,   // `tab` (with `refreshWorkspace` for the site tab)
        tasks,
        calendar,
        settings,
        web,         // `text`: the address
        partners,
        myCard,
        profile,
        workspace,
        memory,
        contacts,
        report,      // `number`
        zizizaCase,  // `number`
        module,      // `text`: the module key, `label`
    };
    Kind kind = nothing;
    QString text;
    QString label;
    HomeTab tab = HomeTab::chats;
    qint64 number = 0;
    bool closePageFirst = false;
    bool refreshWorkspace = false;
    bool operator==(const TargetStep &) const = default;
};

// The rows of the target table, tried in order; the first match decides.
TargetStep resolveTarget(const MenuItemData &item);

// Every target the menu offers (sections, then footer) and the five fixed ones.
QSet<QString> menuTargets(const WorkspaceMenu &menu);

// The conversation `step` (-1 or +1) moves to from `focused` in `visible`;
// none for an empty list. No wrap-around: at an end the same one again.
std::optional<qint64> moveSelectionTarget(const QList<qint64> &visible, std::optional<qint64> focused, int step);

// The assistant's user id: the engine's assistant, else the "dm:" number of
// the first section entry keyed "ai"; 0 when neither.
qint64 assistantIdFrom(const std::optional<AssistantAgent> &assistant, const std::optional<WorkspaceMenu> &menu);

// What a link of the app's scheme asks for.
struct DeepLinkStep {
    enum Kind { nothing, addByCode, officePeer, chat };
    Kind kind = nothing;
    QString code;     // addByCode
    qint64 id = 0;    // the peer's user id, or the conversation id
    bool operator==(const DeepLinkStep &) const = default;
};
DeepLinkStep resolveDeepLink(const QUrl &link);

// What a push route asks for, in this order of precedence.
struct PushRouteStep {
    enum Kind { nothing, call, conversation, stories, web };
    Kind kind = nothing;
    qint64 id = 0;   // conversation or story author
    QString url;
    bool operator==(const PushRouteStep &) const = default;
};
PushRouteStep resolvePushRoute(const Json &route);

} // namespace zelto
