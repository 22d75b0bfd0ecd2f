/*
 * Returns the Portuguese, Japanese or English form by the current language code, and sends every
 * other code through extraLookup with the English form.
 */
#include "zelto/core/tr.h"

#include "zelto/core/app_lang.h"
#include "zelto/l10n/extra_tr.h"

#include <atomic>

namespace zelto {

namespace {

// Atomic, so the lookup can be replaced while other threads translate.
std::atomic<ExtraLookupFn> g_extraLookup{nullptr};

enum class Pick { Pt, Ja, En, Extra };

Pick pickFor(const QString &c) {
    if (c == QLatin1String("ja")) return Pick::Ja;
    if (c == QLatin1String("en")) return Pick::En;
    if (c == QLatin1String("pt")) return Pick::Pt;
    return Pick::Extra;
}

} // namespace

void setExtraLookup(ExtraLookupFn fn) { g_extraLookup.store(fn); }

// The pointer is loaded once, so the function tested is the function called even if another is
// installed meanwhile. Without an installed one ExtraTr::lookup answers, and an exception from
// either yields the English text.
QString extraLookup(const QString &en) {
    const ExtraLookupFn fn = g_extraLookup.load();
    try {
        return fn ? fn(en) : ExtraTr::lookup(en);
    } catch (...) {
        return en;
    }
}

QString tr(const QString &pt, const QString &ja, const QString &en) {
    switch (pickFor(AppLang::code().value())) {
    case Pick::Ja: return ja;
    case Pick::En: return en;
    case Pick::Pt: return pt;
    case Pick::Extra: break;
    }
    return extraLookup(en);
}

QString tr(const char *pt, const char *ja, const char *en) {
    switch (pickFor(AppLang::code().value())) {
    case Pick::Ja: return QString::fromUtf8(ja);
    case Pick::En: return QString::fromUtf8(en);
    case Pick::Pt: return QString::fromUtf8(pt);
    case Pick::Extra: break;
    }
    return extraLookup(QString::fromUtf8(en));
}

} // namespace zelto
