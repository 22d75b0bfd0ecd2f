/*
 * Finds a text in two steps, from key to row through a hash built on the first call, then from the
 * current language to a column.
 */
#include "zelto/l10n/call_history_strings.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/text_tables.h"

#include <QHash>

namespace zelto {

QString ch(const QString &key) {
    namespace tb = l10n::tables;
    static const QHash<QString, int> rows = [] {
        QHash<QString, int> out;
        for (int i = 0; i < tb::kCallHistoryTable.count; ++i) out.insert(QString::fromUtf8(tb::kCallHistoryTable.keys[i]), i);
        return out;
    }();
    const int row = rows.value(key, -1);
    if (row < 0) return key;
    // The order must match the first index of the table's text: "ja" at position 1 reads text[1].
    static const char *const codes[] = {"pt", "ja", "en", "tl", "zh", "vi", "es"};
    const QString &c = AppLang::code().value();
    for (int i = 0; i < tb::kLangCount; ++i)
        if (c == QLatin1String(codes[i])) return QString::fromUtf8(tb::kCallHistoryTable.text[i][row]);
    return QString::fromUtf8(tb::kCallHistoryTable.text[tb::En][row]);
}

} // namespace zelto
