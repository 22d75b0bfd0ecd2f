#pragma once
// Keyed texts in every language: `s` (printf-style placeholders such as
// "%1$s", "%1$d", "%%"), `w` ("{name}" placeholders) and `plural`. Each falls
// back along a fixed chain, so a key always yields a text, at worst the key.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zelto {

// The text of `key` in the current language, formatted by androidFormat.
QString s(const QString &key, const QVariantList &args = {});
// The text of `key` with every "{name}" of `params` replaced, in map order.
QString w(const QString &key, const QVariantMap &params = {});
// The "messages waiting for the network" text for `n`.
QString plural(qint64 n);

// Fills printf-style placeholders: "%s", "%d", "%f", "%x" with an optional
// position ("%2$s") and flags; "%%" gives "%". Without arguments only "%%" is
// replaced. A position out of range leaves its placeholder; "x" stays decimal.
QString androidFormat(const QString &text, const QVariantList &args);

} // namespace zelto
