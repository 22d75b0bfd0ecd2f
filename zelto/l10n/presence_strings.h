#pragma once
// The typing line's texts with names. Names are filled in after translation.

#include <QString>

namespace zelto {

// "{a} and {b} are typing…" in the current language.
QString typingTwoText(const QString &a, const QString &b);
// "{a}, {b} and {n} more are typing…" in the current language.
QString typingMoreText(const QString &a, const QString &b, int more);

} // namespace zelto
