#pragma once
// Which of the application's own screens opens a received attachment: the 3D
// model viewer, the attachment viewer on a drawing's rendered picture, or the
// document preview the server prepared.

#include "zelto/core/models/message.h"

#include <QString>

namespace zelto {

// The extension of a file name or address: lower case, cut at the first "?",
// the text after the last "."; empty without a dot or with the dot last.
QString extOf(const QString &text);

// The server's preview kind for a file, lower case without surrounding
// blanks, when it is "pdf", "zip", "text" or "email"; "" for any other kind,
// and "" for "pdf" when the file is a PDF itself.
QString docPreviewKindFor(const QString &previewKind, const QString &fileName);

// "glb", "dxf" (a drawing with a rendered preview), a document preview kind,
// or "" when the attachment has no screen of the application's own.
QString inChatOpenRoute(const Message &message);

} // namespace zelto
