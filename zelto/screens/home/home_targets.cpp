#include "zelto/screens/home/home_targets.h"

#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"

#include <QUrlQuery>

#include <algorithm>

namespace zelto {

namespace {

// The decimal integer of a whole text; none when it is not one.
std::optional<qint64> decimal(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<qint64> numberAfter(const QString &text, const QString &prefix) {
    if (!text.startsWith(prefix)) return std::nullopt;
    return decimal(text.mid(prefix.size()));
}

TargetStep step(TargetStep::Kind kind) {
    TargetStep s;
    s.kind = kind;
    return s;
}

TargetStep pageStep(const QString &key) {
    TargetStep s = step(TargetStep::page);
    s.text = key;
    return s;
}

TargetStep tabStep(HomeTab tab) {
    TargetStep s = step(TargetStep::selectTab);
    s.tab = tab;
    return s;
}

qint64 queryInt(const QUrlQuery &q, const QString &key) {
    return decimal(q.queryItemValue(key, QUrl::FullyDecoded).trimmed()).value_or(0);
}

} // namespace

QString homeTabName(HomeTab tab) {
    switch (tab) {
    case HomeTab::chats: return QStringLiteral("chats");
    case HomeTab::status: return QStringLiteral("status");
    case HomeTab::groups: return QStringLiteral("groups");
    case HomeTab::people: return QStringLiteral("people");
    case HomeTab::context: return QStringLiteral("context");
    case HomeTab::site: return QStringLiteral("site");
    }
    return {};
}

QString homeTabLabel(HomeTab tab) {
    switch (tab) {
    case HomeTab::chats: return w(QStringLiteral("tab_chats"));
    case HomeTab::status: return zelto::tr("Stories", "ストーリー", "Stories");
    case HomeTab::groups: return w(QStringLiteral("tab_groups"));
    case HomeTab::people: return w(QStringLiteral("tab_people"));
    case HomeTab::context: return w(QStringLiteral("tab_context"));
    case HomeTab::site: return w(QStringLiteral("tab_site"));
    }
    return {};
}

QString homeTabSearchHint(HomeTab tab) {
    switch (tab) {
    case HomeTab::people: return w(QStringLiteral("search_person"));
    case HomeTab::groups: return w(QStringLiteral("search_group"));
    case HomeTab::site: return s(QStringLiteral("site_search_placeholder"));
    default: return w(QStringLiteral("search_chat"));
    }
}

QList<HomeTab> allowedHomeTabs(bool guest, bool storiesEnabled) {
    QList<HomeTab> out;
    for (HomeTab t : kHomeTabs) {
        const bool allowed = t == HomeTab::chats || t == HomeTab::groups ||
                             (t == HomeTab::status ? storiesEnabled && !guest : !guest);
        if (allowed) out << t;
    }
    return out;
}

TargetStep resolveTarget(const MenuItemData &item) {
    const QString &t = item.target;
    if (t == QLatin1String("screen:calls")) return pageStep(t);
    if (t == QLatin1String("screen:my_purchases")) return pageStep(t);
    if (t == QLatin1String("screen:ai") || t.startsWith(QLatin1String("dm:")) || item.key.startsWith(QLatin1String("ai")))
        return pageStep(QStringLiteral("screen:ai"));

    const std::optional<qint64> tabNumber = numberAfter(t, QStringLiteral("tab:"));
    const bool closesPage = t.startsWith(QLatin1String("chat:")) ||
                            (tabNumber && (*tabNumber == 0 || *tabNumber == 4 || *tabNumber == 5));
    TargetStep out = [&]() -> TargetStep {
        if (t.startsWith(QLatin1String("chat:"))) {
            const qint64 n = std::clamp<qint64>(decimal(t.mid(5)).value_or(0), 0, 2);
            return tabStep(n == 0 ? HomeTab::chats : n == 1 ? HomeTab::groups : HomeTab::people);
        }
        if (t.startsWith(QLatin1String("tab:"))) {
            switch (tabNumber.value_or(-1)) {
            case 0: return tabStep(HomeTab::chats);
            case 1: return step(TargetStep::tasks);
            case 2: return step(TargetStep::calendar);
            case 3: return step(TargetStep::settings);
            case 4: {
                TargetStep s = tabStep(HomeTab::site);
                s.refreshWorkspace = true;
                return s;
            }
            case 5: return tabStep(HomeTab::context);
            default: return step(TargetStep::nothing);
            }
        }
        if (t.startsWith(QLatin1String("web:"))) {
            TargetStep s = step(TargetStep::web);
            s.text = t.mid(4);
            return s;
        }
        if (t == QLatin1String("screen:partners")) return step(TargetStep::partners);
        if (t == QLatin1String("screen:my_card") || t == QLatin1String("screen:mycard")) return step(TargetStep::myCard);
        if (t == QLatin1String("screen:profile")) return step(TargetStep::profile);
        if (t == QLatin1String("screen:settings")) return step(TargetStep::settings);
        if (t == QLatin1String("screen:workspace")) return step(TargetStep::workspace);
        if (t == QLatin1String("screen:memory")) return step(TargetStep::memory);
        if (t == QLatin1String("screen:contacts")) return step(TargetStep::contacts);
        if (t.startsWith(QLatin1String("report:")) || t.startsWith(QLatin1String("ziziza_case:"))) {
            const bool report = t.startsWith(QLatin1String("report:"));
            const qint64 n = decimal(t.mid(t.indexOf(QLatin1Char(':')) + 1)).value_or(0);
            if (n <= 0) return step(TargetStep::nothing);
            TargetStep s = step(report ? TargetStep::report : TargetStep::zizizaCase);
            s.number = n;
            return s;
        }
        if (t.startsWith(QLatin1String("screen:"))) {
            TargetStep s = step(TargetStep::module);
            s.text = t.mid(7);
            s.label = item.label;
            return s;
        }
        return step(TargetStep::nothing);
    }();
    out.closePageFirst = closesPage;
    return out;
}

QSet<QString> menuTargets(const WorkspaceMenu &menu) {
    QSet<QString> out;
    for (const MenuSection &s : menu.sections)
        for (const MenuItemData &i : s.items) out.insert(i.target);
    for (const MenuItemData &i : menu.footer) out.insert(i.target);
    for (const char *fixed : {"screen:profile", "screen:settings", "screen:contacts", "screen:workspace", "screen:my_card"})
        out.insert(QString::fromLatin1(fixed));
    return out;
}

std::optional<qint64> moveSelectionTarget(const QList<qint64> &visible, std::optional<qint64> focused, int step) {
    if (visible.isEmpty()) return std::nullopt;
    const qsizetype last = visible.size() - 1;
    const qsizetype i = focused ? visible.indexOf(*focused) : -1;
    const qsizetype to = i < 0 ? (step >= 1 ? 0 : last) : std::clamp<qsizetype>(i + step, 0, last);
    return visible.at(to);
}

qint64 assistantIdFrom(const std::optional<AssistantAgent> &assistant, const std::optional<WorkspaceMenu> &menu) {
    if (assistant && assistant->userId > 0) return assistant->userId;
    if (!menu) return 0;
    for (const MenuSection &s : menu->sections)
        for (const MenuItemData &i : s.items)
            if (i.key == QLatin1String("ai") && i.target.startsWith(QLatin1String("dm:")))
                return decimal(i.target.mid(3)).value_or(0);
    return 0;
}

DeepLinkStep resolveDeepLink(const QUrl &link) {
    DeepLinkStep out;
    const QUrlQuery q(link);
    const QString host = link.host().toLower();
    if (host == QLatin1String("add")) {
        const QString code = q.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
        if (!code.isEmpty()) {
            out.kind = DeepLinkStep::addByCode;
            out.code = code;
        }
    } else if (host == QLatin1String("office")) {
        const qint64 peer = queryInt(q, QStringLiteral("peer"));
        if (peer > 0) {
            out.kind = DeepLinkStep::officePeer;
            out.id = peer;
        }
    } else if (host == QLatin1String("chat")) {
        const qint64 c = queryInt(q, QStringLiteral("c"));
        if (c > 0) {
            out.kind = DeepLinkStep::chat;
            out.id = c;
        }
    }
    return out;
}

PushRouteStep resolvePushRoute(const Json &route) {
    using json_fields::at;
    PushRouteStep out;
    const Json &call = at(route, "call");
    if (call.is_boolean() && call.get<bool>()) {
        out.kind = PushRouteStep::call;
        return out;
    }
    if (const qint64 c = asInt(at(route, "conversation_id")); c >= 1) {
        out.kind = PushRouteStep::conversation;
        out.id = c;
    } else if (const qint64 a = asInt(at(route, "story_author")); a >= 1) {
        out.kind = PushRouteStep::stories;
        out.id = a;
    } else if (const QString url = asStr(at(route, "url")); !url.isEmpty()) {
        out.kind = PushRouteStep::web;
        out.url = url;
    }
    return out;
}

} // namespace zelto
