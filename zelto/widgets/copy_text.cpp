/*
 * Puts a text on the clipboard, or offers it to the system's share sheet first, and shows a toast
 * whenever the clipboard was used.
 */
#include "zelto/widgets/copy_text.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include "platform/clipboard.h"
#include "platform/share.h"

namespace zelto {

void copyText(const QString &text) {
    platform::Clipboard::setText(text);
    toast(zelto::tr("Copiado!", "コピーしました", "Copied!"));
}

void shareText(const QString &text, const QString &subject) {
    platform::Share &share = platform::Share::I();
    // Both checks must pass for the early return, so the copy runs only without a completed share.
    if (share.available() && share.shareText(text, subject)) return;
    platform::Clipboard::setText(text);
    toast(zelto::tr("Não há como compartilhar aqui; o link foi copiado.", "ここでは共有できないため、リンクをコピーしました。",
                    "Sharing is not available here; the link was copied."));
}

} // namespace zelto
