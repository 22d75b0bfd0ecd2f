/*
 * Keeps a map of badge counts that of() reads and refresh() replaces whole. start() leaves the
 * rhythm to poll_, whose callback runs refresh(); each refresh takes a ticket from poll_ before
 * its request and checks it again after the wait. Failures leave the counts alone, and some of
 * them set stoppedForGood_, which blocks start() and refresh() until clear() lifts it.
 */
#include "zelto/desktop/menu_badges.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcMenuBadges, "zelto-menu")

MenuBadges &MenuBadges::I() {
    static MenuBadges badges;
    return badges;
}

MenuBadges::MenuBadges() : poll_(kInterval, QStringLiteral("menu badges"), [] { return MenuBadges::I().refresh(); }) {}

int MenuBadges::of(const QString &badgeKey) const {
    if (badgeKey.isEmpty()) return 0;
    return counts_.value().value(badgeKey, 0);
}

void MenuBadges::start() {
    if (!stoppedForGood_) poll_.start();
}

void MenuBadges::stop() { poll_.stop(); }

QCoro::Task<void> MenuBadges::refresh() {
    if (stoppedForGood_ || Session::I().token().isEmpty()) co_return;
    const std::optional<quint64> ticket = poll_.enter();
    if (!ticket) co_return;
    const QString token = Session::I().token();
    try {
        Api::GetOptions options;
        options.timeout = kTimeout;
        auto request = Api::I().revaveGet(kPath, options);
        const Json reply = co_await std::move(request);
        // The ticket may have lapsed during the wait; such a reply touches neither the counts nor
        // poll_.
        if (!poll_.current(*ticket)) co_return;
        // A refusal, or an answer that is no JSON at all, is a failure: the
        // counters stay. Otherwise "counters" is the new set, none at all when
        // it is no object (PHP writes an empty one as []).
        const Json &ok = json_fields::at(reply, "ok");
        const bool failed = (ok.is_boolean() && !ok.get<bool>()) || json_fields::has(reply, "_raw");
        // A sign-in may have changed the token meanwhile, and counts fetched under the old one
        // must not show.
        if (!failed && Session::I().token() == token) {
            const Json &counters = json_fields::at(reply, "counters");
            // Built afresh, so an entry missing from the reply drops to 0 in of().
            QMap<QString, int> next;
            if (counters.is_object())
                for (auto it = counters.begin(); it != counters.end(); ++it)
                    next.insert(QString::fromStdString(it.key()), static_cast<int>(asInt(it.value())));
            counts_.set(std::move(next));
        }
    } catch (const ApiException &e) {
        if (!poll_.current(*ticket)) co_return;
        // A 403 that is an authentication failure does not stop the polling.
        if (e.status == 404 || (e.status == 403 && !e.authFailure)) {
            qCDebug(lcMenuBadges) << "menu counters switched off:" << e.status;
            stoppedForGood_ = true;
            poll_.stop();
        }
    } catch (const std::exception &e) {
        if (!poll_.current(*ticket)) co_return;
        qCDebug(lcMenuBadges) << "menu counters:" << e.what();
    }
    poll_.leave(*ticket);
}

void MenuBadges::clear() {
    poll_.reset();
    stoppedForGood_ = false;
    counts_.set({});
}

void MenuBadges::resetForTesting() { clear(); }

} // namespace zelto
