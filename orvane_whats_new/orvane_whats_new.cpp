#include "orvane_whats_new/orvane_whats_new.h"

#include "framework/task.h"
#include "platform/package_info.h"
#include "platform/preferences.h"

#include <QLoggingCategory>

namespace orvane_whats_new {

Q_LOGGING_CATEGORY(lcWhatsNew, "orvane_whats_new")

OrvaneWhatsNew::OrvaneWhatsNew(Config config) : config_(std::move(config)) {}

QString OrvaneWhatsNew::seenKey() const { return QStringLiteral("orvane_whats_new.") + config_.appKey + QStringLiteral(".seen"); }

QCoro::Task<void> OrvaneWhatsNew::prime() {
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        if (prefs.containsKey(seenKey()) || !prefs.keys().isEmpty()) co_return;
        const platform::PackageInfo info = co_await platform::PackageInfo::load();
        prefs.setString(seenKey(), info.version + QLatin1Char('+') + info.buildNumber);
    } catch (...) {
        qCWarning(lcWhatsNew).noquote() << "orvane_whats_new: prime —" << framework::describeError(std::current_exception());
    }
}

QCoro::Task<void> OrvaneWhatsNew::showIfDue(QWidget *context) {
    Q_UNUSED(context);
    co_return;
}

} // namespace orvane_whats_new
