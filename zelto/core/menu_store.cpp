/*
 * Fetches the workspace menu, parses the JSON reply into sections and entries, and publishes it
 * through observables. A load asks the rail endpoint first and turns to the menu endpoint when
 * that answers 404; both replies go through the same parser. Because a load suspends while it
 * waits, it remembers its generation, identity and token and compares them again before it
 * publishes. clear() raises the same generation, so an answer still on its way finds itself
 * outdated.
 */
#include "zelto/core/menu_store.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/session.h"
#include "zelto/desktop/menu_badges.h"
#include "zelto/l10n/call_history_strings.h"

#include <QLoggingCategory>

#include <algorithm>

namespace zelto {

Q_LOGGING_CATEGORY(lcMenu, "zelto-menu")

namespace {

const QString kRailPath = QStringLiteral("api/mobile/zelto_rail.php");
const QString kMenuPath = QStringLiteral("api/mobile/menu.php");

QList<MenuItemData> itemsOf(const Json &list) {
    QList<MenuItemData> out;
    // An element that is not an object is skipped, so it costs its own entry and not the whole
    // list.
    for (const Json &item : asList(list))
        if (item.is_object()) out << MenuItemData::fromJson(item);
    return out;
}

MenuItemData callsEntry() {
    MenuItemData calls;
    calls.key = QStringLiteral("calls");
    // The text is fixed while the reply is parsed. The language is part of identity(), so a load
    // after a language change is not skipped and builds the label anew.
    calls.label = ch(QStringLiteral("calls"));
    calls.icon = QStringLiteral("fa-phone");
    calls.target = QStringLiteral("screen:calls");
    return calls;
}

} // namespace

bool MenuItemData::atBottom() const {
    // The target tests also catch profile and settings entries that came without a placement,
    // which fromJson() turns into "main".
    return placement == QLatin1String("bottom") || target == QLatin1String("screen:profile") ||
           target == QLatin1String("screen:settings");
}

MenuItemData MenuItemData::fromJson(const Json &map) {
    using json_fields::at;
    MenuItemData d;
    d.key = asStr(at(map, "key"));
    d.label = asStr(at(map, "label"));
    d.labelKey = asStr(at(map, "label_key"));
    d.icon = asStr(at(map, "icon"));
    d.target = asStr(at(map, "target"));
    d.scope = asStr(at(map, "scope"));
    const QString placement = asStr(at(map, "placement"));
    d.placement = placement.isEmpty() ? QStringLiteral("main") : placement;
    d.badgeKey = asStr(at(map, "badge_key"));
    d.external = asBool(at(map, "external"));
    return d;
}

std::optional<WorkspaceMenu> WorkspaceMenu::fromReply(const Json &reply) {
    using json_fields::at;
    // One of the two lists is enough: a reply with just a footer gives a menu without sections. An
    // object with neither is refused, so load() reports an error instead of publishing an empty
    // menu.
    if (!reply.is_object() || (!at(reply, "sections").is_array() && !at(reply, "footer").is_array()))
        return std::nullopt;
    WorkspaceMenu menu;
    for (const Json &s : asList(at(reply, "sections"))) {
        if (!s.is_object()) continue;
        QList<MenuItemData> items = itemsOf(at(s, "items"));
        const auto chats = std::find_if(items.begin(), items.end(),
                                        [](const MenuItemData &i) { return i.target == QLatin1String("chat:0"); });
        const bool hasCalls = std::any_of(items.begin(), items.end(), [](const MenuItemData &i) {
            return i.target == QLatin1String("screen:calls");
        });
        // The position is passed as an index: with the chat entry at 0, the calls entry goes in at
        // 1 and the later entries move down.
        if (chats != items.end() && !hasCalls) items.insert(chats - items.begin() + 1, callsEntry());
        if (items.isEmpty()) continue;
        MenuSection section;
        section.key = asStr(at(s, "id"));
        section.title = asStr(at(s, "label"));
        section.titleKey = asStr(at(s, "label_key"));
        section.icon = asStr(at(s, "icon"));
        section.items = std::move(items);
        section.expanded = asBool(at(s, "expanded"));
        section.separatorBefore = asBool(at(s, "separator_before"));
        menu.sections << std::move(section);
    }
    menu.footer = itemsOf(at(reply, "footer"));
    return menu;
}

MenuStore &MenuStore::I() {
    static MenuStore store;
    return store;
}

// User 7 with language "en" gives "7:en"; a change of either part makes the loaded menu count as
// not loaded.
QString MenuStore::identity() { return QStringLiteral("%1:%2").arg(Session::I().userId()).arg(AppLang::apiLang()); }

QCoro::Task<void> MenuStore::load(bool force) {
    const QString id = identity();
    if (!force && menu_.value() && loadedIdentity_ == id) co_return;
    if (!force && loading_.value() && loadingIdentity_ == id) co_return;
    // Raised after the early returns, so a skipped call does not outdate the running load. If load
    // 4 is waiting and a forced one becomes 5, the answer to 4 publishes nothing.
    const int generation = ++generation_;
    const QString token = Session::I().token();
    loadingIdentity_ = id;
    loading_.set(true);
    // The singleton outlives every load; what a stale load may touch is decided below.
    auto current = [this, generation, id, token] {
        return generation == generation_ && identity() == id && Session::I().token() == token;
    };
    Api::GetOptions options;
    options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}, {"caps", kCaps.toStdString()}};
    std::optional<Json> reply;
    std::optional<QString> failure;
    bool fallback = false;
    try {
        auto rail = Api::I().revaveGet(kRailPath, options);
        reply = co_await std::move(rail);
    } catch (const ApiException &e) {
        // The 404 is just noted here, since C++ allows no co_await inside a catch handler; the
        // second request follows below.
        if (e.status == 404)
            fallback = true;
        else
            failure = e.toString();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A load no longer current (cleared, another session or language) asks
    // nothing more: what it would get is dropped anyway.
    if (fallback && current()) {
        qCDebug(lcMenu) << "menu: no" << kRailPath << ", using" << kMenuPath;
        try {
            auto menu = Api::I().revaveGet(kMenuPath, options);
            reply = co_await std::move(menu);
        } catch (const ApiException &e) {
            failure = e.toString();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (current()) {
        std::optional<WorkspaceMenu> menu = reply ? WorkspaceMenu::fromReply(*reply) : std::nullopt;
        if (menu) {
            loadedIdentity_ = id;
            menu_.set(std::move(menu));
            error_.set(std::nullopt);
        } else {
            // Without a failure text a reply did arrive but was refused by the parser. In both
            // cases loadedIdentity_ stays as it was.
            if (!failure) qCWarning(lcMenu) << "menu: the answer is not a menu";
            error_.set(failure.value_or(QStringLiteral("invalid menu")));
        }
    }
    // Tests the generation alone: if the token or language changed without a newer load, this load
    // must still lower the flag. With a newer load running, the flag belongs to that one.
    if (generation == generation_) {
        loading_.set(false);
        loadingIdentity_.reset();
    }
}

void MenuStore::clear() {
    ++generation_;
    loadedIdentity_.reset();
    loadingIdentity_.reset();
    loading_.set(false);
    error_.set(std::nullopt);
    menu_.set(std::nullopt);
    MenuBadges::I().clear();
}

} // namespace zelto
