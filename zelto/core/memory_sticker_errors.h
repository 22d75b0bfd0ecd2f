#pragma once
// How the user's personal stores (my stickers, the memory vault) turn a
// refused reply or a failed request into one of their error codes.

#include "zelto/core/models/json_read.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace zelto::store_codes {

// None when the reply's "ok" is the boolean true. Otherwise its "error" (else
// "reason") when that is one of `passThrough`; "unsupported" when the code and
// the reply's message name an unknown action; else "failed".
std::optional<QString> refusalCode(const Json &reply, const QStringList &passThrough);
// A failed request: "network" without an answer, a code of `passThrough` as it
// stands, "forbidden" for a 403 (when `forbiddenOn403`, not a lost sign-in),
// "unsupported" for 404, 501 or a 400 that names an unknown action; else "failed".
QString failureCode(std::exception_ptr failure, const QStringList &passThrough, bool forbiddenOn403);

// The first `n` code points of `text` (a character outside the basic plane counts once).
QString leadingCodePoints(const QString &text, int n);

} // namespace zelto::store_codes
