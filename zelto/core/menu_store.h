#pragma once
// The workspace menu: the sections and entries the back office offers the
// signed-in user in the rail and the drawer, loaded once per account and
// language. A reply that is not a menu, or a failure, leaves the menu that
// was shown; only the newest load of the current account, language and token
// may publish.

#include "zelto/core/models/json_read.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

// One entry: what it shows and the target text it opens ("chat:0", "screen:calls", ...).
struct MenuItemData {
    QString key{};
    QString label{};
    QString labelKey{};
    QString icon{};
    QString target{};
    QString scope{};
    QString placement = QStringLiteral("main");
    QString badgeKey{};
    bool external = false;

    // At the rail's bottom: placed there, or the profile or settings screen.
    bool atBottom() const;
    static MenuItemData fromJson(const Json &map);
    bool operator==(const MenuItemData &) const = default;
};

struct MenuSection {
    QString key;       // "id"
    QString title;     // "label"
    QString titleKey;  // "label_key"
    QString icon;
    QList<MenuItemData> items;
    bool expanded = false;
    bool separatorBefore = false;
    bool operator==(const MenuSection &) const = default;
};

struct WorkspaceMenu {
    QList<MenuSection> sections;
    QList<MenuItemData> footer;
    bool operator==(const WorkspaceMenu &) const = default;

    // The menu of a reply; none when the reply is not a menu (no map, or
    // neither a "sections" nor a "footer" list). A section with an entry
    // "chat:0" and no "screen:calls" entry gets a calls entry after it.
    static std::optional<WorkspaceMenu> fromReply(const Json &reply);
};

class MenuStore {
public:
    // The capabilities of this client, sent with every menu request.
    static inline const QString kCaps =
        QStringLiteral("ziziza,announcements,ormail,office,team_location,calls_history,my_purchases,memory");

    static MenuStore &I();
    MenuStore(const MenuStore &) = delete;
    MenuStore &operator=(const MenuStore &) = delete;

    framework::Observable<std::optional<WorkspaceMenu>> &menu() { return menu_; }
    framework::Observable<bool> &loading() { return loading_; }
    framework::Observable<std::optional<QString>> &error() { return error_; }

    // Without `force` nothing happens while the menu of this account and
    // language is loaded or loading. Never fails: failures go to `error`.
    QCoro::Task<void> load(bool force = false);
    // Forgets the menu; a load still running is dropped when it answers.
    void clear();

private:
    MenuStore() = default;
    static QString identity();

    framework::Observable<std::optional<WorkspaceMenu>> menu_;
    framework::Observable<bool> loading_{false};
    framework::Observable<std::optional<QString>> error_;
    std::optional<QString> loadedIdentity_;
    std::optional<QString> loadingIdentity_;
    int generation_ = 0;
};

} // namespace zelto
