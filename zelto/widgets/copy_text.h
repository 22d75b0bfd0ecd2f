#pragma once
// Copying a text for the user, and sharing it with a copy as the fallback.

#include <QString>

namespace zelto {

// Puts `text` on the clipboard, then shows the toast "Copied!".
void copyText(const QString &text);

// Opens the system's share sheet with `text` and `subject`; where the system
// has none (or it refused), copies the text and says so in a toast.
void shareText(const QString &text, const QString &subject);

} // namespace zelto
