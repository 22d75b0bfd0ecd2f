#pragma once
// Keyed texts: the few keys the start-up screens use, in Portuguese, Japanese
// and English. "%1$s"-style placeholders are filled from the arguments.

#include <QString>
#include <QStringList>

namespace zelto {

// The key's text in the current language (Portuguese for the extra
// languages' missing entries), or the key itself. Never fails.
QString s(const QString &key, const QStringList &args = {});

} // namespace zelto
