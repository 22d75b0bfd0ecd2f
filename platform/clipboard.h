#pragma once
// The system clipboard (QClipboard) for texts.

#include <QString>

namespace platform {

class Clipboard {
public:
    Clipboard() = delete;

    // Puts `text` on the clipboard. Returns false when no clipboard is available.
    static bool setText(const QString &text);
    // The clipboard's text; empty when there is none or no clipboard.
    static QString text();
};

} // namespace platform
