/*
 * Fills names and a count into the typing line after `tr` has picked the language, so the English
 * template stays intact as the lookup key.
 */
#include "zelto/l10n/presence_strings.h"

#include "zelto/l10n/tr.h"

namespace zelto {

QString typingTwoText(const QString &a, const QString &b) {
    return tr("{a} e {b} estão digitando…", "{a}さんと{b}さんが入力中…", "{a} and {b} are typing…")
        .replace(QLatin1String("{a}"), a)
        .replace(QLatin1String("{b}"), b);
}

// `more` excludes the two named people: 3 gives "Ana, Ben and 3 more are typing…".
QString typingMoreText(const QString &a, const QString &b, int more) {
    return tr("{a}, {b} e mais {n} estão digitando…", "{a}さん、{b}さんほか{n}人が入力中…",
              "{a}, {b} and {n} more are typing…")
        .replace(QLatin1String("{a}"), a)
        .replace(QLatin1String("{b}"), b)
        .replace(QLatin1String("{n}"), QString::number(more));
}

} // namespace zelto
