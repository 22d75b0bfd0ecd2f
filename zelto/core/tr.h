#pragma once
// The three-language text helper: callers give the Portuguese, Japanese and
// English forms; the current language picks one. The four extra languages
// translate the English form through the installed lookup (the extra-language
// tables), falling back to the English text itself.

#include <QString>

namespace zelto {

// Picks the form of the current language. Never fails.
QString tr(const QString &pt, const QString &ja, const QString &en);
// Same for literals: only the chosen form is converted.
QString tr(const char *pt, const char *ja, const char *en);

// The translator of English texts into the current extra language. It returns
// the English text itself when its tables have no entry.
using ExtraLookupFn = QString (*)(const QString &en);
// Installs the translator (nullptr restores the identity).
void setExtraLookup(ExtraLookupFn fn);
// The translation of `en` by the installed translator, or `en`.
QString extraLookup(const QString &en);

} // namespace zelto
