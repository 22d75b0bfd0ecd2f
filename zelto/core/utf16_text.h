#pragma once
// Texts from the outside may hold lone surrogates (invalid UTF-16). The
// regular-expression engine must not see them: this copy replaces each by
// U+FFFD, so every index into the text stays where it was.

#include <QString>

namespace zelto {

inline QString withoutLoneSurrogates(const QString &text) {
    QString out = text;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;  // shares the original's data when nothing was replaced
}

} // namespace zelto
