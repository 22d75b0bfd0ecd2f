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

MenuBadges::MenuBadges() {
    timer_.setCallback([] { framework::detach(MenuBadges::I().refresh(), QStringLiteral("menu badges")); });
}

int MenuBadges::of(const QString &badgeKey) const {
    if (badgeKey.isEmpty()) return 0;
    return counts_.value().value(badgeKey, 0);
}

void MenuBadges::start() {
    if (stoppedForGood_) return;
    if (!timer_.isActive()) timer_.start(kInterval, true);
    framework::detach(refresh(), QStringLiteral("menu badges"));
}

void MenuBadges::stop() { timer_.stop(); }

QCoro::Task<void> MenuBadges::refresh() {
    if (busy_ || stoppedForGood_ || Session::I().token().isEmpty()) co_return;
    busy_ = true;
    const quint64 generation = generation_;
    const QString token = Session::I().token();
    try {
        Api::GetOptions options;
        options.timeout = kTimeout;
        auto request = Api::I().revaveGet(kPath, options);
        const Json reply = co_await std::move(request);
        if (generation != generation_) co_return;
        const Json &counters = json_fields::at(reply, "counters");
        if (counters.is_object() && Session::I().token() == token) {
            QMap<QString, int> next;
            for (auto it = counters.begin(); it != counters.end(); ++it)
                next.insert(QString::fromStdString(it.key()), static_cast<int>(asInt(it.value())));
            counts_.set(std::move(next));
        }
    } catch (const ApiException &e) {
        if (generation != generation_) co_return;
        if (e.status == 404 || (e.status == 403 && !e.authFailure)) {
            qCDebug(lcMenuBadges) << "contadores do menu desligados:" << e.status;
            stoppedForGood_ = true;
            timer_.stop();
        }
    } catch (const std::exception &e) {
        if (generation != generation_) co_return;
        qCDebug(lcMenuBadges) << "contadores do menu:" << e.what();
    }
    busy_ = false;
}

void MenuBadges::resetForTesting() {
    ++generation_;
    timer_.stop();
    busy_ = false;
    stoppedForGood_ = false;
    counts_.set({});
}

} // namespace zelto
