/*
 * Keeps one text size factor for the whole program and applies it to framed widgets. Reading,
 * setting and stepping all snap to an allowed factor and publish it through one observable, to
 * which each frame listens in order to rebuild its style sheet. The factor is 1.0 until a stored
 * one is loaded, and preference errors are logged rather than passed on.
 */
#include "zelto/core/text_scale.h"

#include "zelto/core/session.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

Q_LOGGING_CATEGORY(lcTextScale, "zelto-textscale")

framework::Observable<double> &TextScale::value() {
    static framework::Observable<double> v{kFactors[kDefaultIndex]};
    return v;
}

// For 1.1 the nearest factor is 1.15, index 2. Comparisons with NaN are false, so the search then
// stays at the default it starts from.
int TextScale::indexOf(double x) {
    int best = kDefaultIndex;
    for (int i = 0; i < static_cast<int>(kFactors.size()); ++i)
        if (std::abs(kFactors[i] - x) < std::abs(kFactors[best] - x)) best = i;
    return best;
}

QString TextScale::label(double x) {
    switch (indexOf(x)) {
    case 0: return zelto::tr("Pequeno", "小", "Small");
    case 2: return zelto::tr("Grande", "大", "Large");
    case 3: return zelto::tr("Muito grande", "特大", "Extra large");
    default: return zelto::tr("Padrão", "標準", "Default");
    }
}

QString TextScale::userKey(qint64 userId) { return kUserKeyPrefix + QString::number(userId); }

// Nothing is awaited here, so the factor is in place when the call returns. A stored number that
// is not an allowed factor is snapped, 1.2 to 1.15; a failed read leaves the current factor.
QCoro::Task<void> TextScale::load() {
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        const qint64 uid = Session::I().userId();
        std::optional<double> stored;
        if (uid >= 1) stored = prefs.getDouble(userKey(uid));
        if (!stored) stored = prefs.getDouble(kGlobalKey);
        value().set(kFactors[indexOf(stored.value_or(1.0))]);
    } catch (...) {
        qCWarning(lcTextScale) << "reading the text size failed:" << framework::describeError(std::current_exception());
    }
    co_return;
}

QCoro::Task<void> TextScale::set(double x) {
    const double f = kFactors[indexOf(x)];
    value().set(f);
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        // Written for signed-in users too, so the last choice also serves users who have no entry
        // of their own.
        prefs.setDouble(kGlobalKey, f);
        if (const qint64 uid = Session::I().userId(); uid > 0) prefs.setDouble(userKey(uid), f);
    } catch (...) {
        qCWarning(lcTextScale) << "writing the text size failed:" << framework::describeError(std::current_exception());
    }
    co_return;
}

// At the top index 3 the minimum of 4 and 3 keeps 1.3, which is then simply stored again.
QCoro::Task<void> TextScale::bigger() {
    const int i = std::min(indexOf(value().value()) + 1, static_cast<int>(kFactors.size()) - 1);
    co_await set(kFactors[i]);
}

QCoro::Task<void> TextScale::smaller() {
    const int i = std::max(indexOf(value().value()) - 1, 0);
    co_await set(kFactors[i]);
}

QCoro::Task<void> TextScale::reset() { co_await set(1.0); }

// ---- AppTextScale

AppTextScale::AppTextScale(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    // The callback captures this frame, so the subscription must not outlive it and is held as a
    // member.
    subscription_ = TextScale::value().listen([this](double) { apply(); });
    apply();
}

double AppTextScale::effectiveFactor(std::optional<double> inherited, double factor) {
    // The inherited scaling is linear: a size of 14 scaled, divided by 14, is the scaling itself.
    return std::clamp(inherited.value_or(1.0) * factor, kMinFactor, kMaxFactor);
}

void AppTextScale::apply() {
    const double factor = TextScale::value().value();
    // The exact comparison works because the value is copied from kFactors, never computed. The
    // sheet is cleared only if one was set, which spares an unscaled subtree a restyling.
    if (factor == 1.0) {
        if (applied_ != 1.0) setStyleSheet(QString());
        applied_ = 1.0;
        return;
    }
    // Qt has no text scaling of its own beside the fonts: the inherited scaling counts as none.
    applied_ = effectiveFactor(std::nullopt, factor);
    setStyleSheet(Theme::textScaleSheet(applied_));
}

} // namespace zelto
