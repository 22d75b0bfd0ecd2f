#pragma once
// The one line that stands for a message in conversation lists, desktop
// notifications and quoted-message cards. Bodies may be markdown, so the
// first line that carries words is picked, stripped of its markdown and cut
// to length; a message without usable text shows a label for its attachment.
// All functions are pure and safe on any input.

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/message.h"

#include <QString>

#include <optional>

namespace zelto {

// The one-line preview of `m`: the deleted-message line, else the first of
// its body's useful line, its attachment label and its alternative text's
// useful line that is not empty.
QString messagePreview(const Message &m);

// The attachment label of `m` ("🖼 Photo", "📄 PDF · report.pdf", ...), or an
// empty text when it has none.
QString attachmentPreviewLabel(const Message &m);

// The first line of `text` that carries a letter or digit, cleaned of
// markdown and cut to `max` code points (an emoji-only line when no line has
// words), or an empty text.
QString usefulPreviewLine(const QString &text, int max = 200);

// The preview of `c` for the conversation list: its last message preview
// (deleted placeholders in the current language), else `last`'s preview.
QString conversationPreview(const Conversation &c, const std::optional<Message> &last = std::nullopt);

// The deleted-message line ("🚫 This message was deleted").
QString deletedMessageLine();

} // namespace zelto
