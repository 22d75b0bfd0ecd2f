#pragma once
// The kit's own texts in its seven languages ("ja", "pt", "en", "tl", "zh",
// "vi", "es"); a language without a table reads Japanese.

#include "orvane_whats_new/whats_new_data.h"

#include <QString>

namespace orvane_whats_new {

// The text of `key` ("title", "new", "improved", "fixed", "got_it",
// "version") in `lang`, with {v} replaced by `version`.
QString whatsNewString(const QString &lang, const char *key, const QString &version = {});
// The label of an item's type ("new", "improved", "fixed").
QString typeLabel(const QString &lang, WhatsNewType type);

} // namespace orvane_whats_new
