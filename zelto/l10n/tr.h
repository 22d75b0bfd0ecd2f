#pragma once
// The three-language text helper: callers give the Portuguese, Japanese and
// English forms; the current language picks one with three comparisons and
// no allocation. The four extra languages translate the English form through
// ExtraTr (zelto/l10n/extra_tr.h), falling back to the English text itself.

#include <QString>

namespace zelto {

// Picks the form of the current language. Never fails.
QString tr(const QString &pt, const QString &ja, const QString &en);
// Same for literals: only the chosen form is converted.
QString tr(const char *pt, const char *ja, const char *en);

// A replacement for the built-in translator of the extra languages (tests put
// their own words in); it returns the English text itself when it has no entry.
using ExtraLookupFn = QString (*)(const QString &en);
// Installs the replacement (nullptr restores ExtraTr::lookup).
void setExtraLookup(ExtraLookupFn fn);
// The translation of `en` into the current extra language, or `en`.
QString extraLookup(const QString &en);

} // namespace zelto
