/*
 * Chooses among texts the caller supplies by comparing the current language code, and passes codes
 * other than the three built-in ones to a translator that works from the English text. That
 * translator is the installed replacement, or ExtraTr when none is set. The replacement is one
 * atomic pointer shared by both tr overloads and extraLookup.
 */
#include "zelto/l10n/tr.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/extra_tr.h"

#include <atomic>

namespace zelto {

namespace {

std::atomic<ExtraLookupFn> g_extraLookup{nullptr};

enum class Pick { Pt, Ja, En, Extra };

// A two-letter code compared in place: no call, no allocation.
inline bool isCode(const QString &c, char16_t a, char16_t b) {
    return c.size() == 2 && c.data()[0] == a && c.data()[1] == b;
}

Pick pickFor(const QString &c) {
    if (isCode(c, u'j', u'a')) return Pick::Ja;
    if (isCode(c, u'e', u'n')) return Pick::En;
    if (isCode(c, u'p', u't')) return Pick::Pt;
    return Pick::Extra;
}

QString extraLookupIn(const QString &code, const QString &en) {
    // Read once into a local, so the null test and the call use the same pointer even if
    // setExtraLookup runs in between.
    const ExtraLookupFn fn = g_extraLookup.load(std::memory_order_relaxed);
    try {
        return fn ? fn(en) : ExtraTr::lookupIn(code, en);
    } catch (...) {
        // An exception from either translator ends here, and the caller gets the English text.
        return en;
    }
}

} // namespace

void setExtraLookup(ExtraLookupFn fn) { g_extraLookup.store(fn); }

QString extraLookup(const QString &en) { return extraLookupIn(AppLang::code().value(), en); }

QString tr(const QString &pt, const QString &ja, const QString &en) {
    const QString &code = AppLang::code().value();
    switch (pickFor(code)) {
    case Pick::Ja: return ja;
    case Pick::En: return en;
    case Pick::Pt: return pt;
    case Pick::Extra: break;
    }
    return extraLookupIn(code, en);
}

QString tr(const char *pt, const char *ja, const char *en) {
    const QString &code = AppLang::code().value();
    switch (pickFor(code)) {
    case Pick::Ja: return QString::fromUtf8(ja);
    case Pick::En: return QString::fromUtf8(en);
    case Pick::Pt: return QString::fromUtf8(pt);
    case Pick::Extra: break;
    }
    return extraLookupIn(code, QString::fromUtf8(en));
}

} // namespace zelto
