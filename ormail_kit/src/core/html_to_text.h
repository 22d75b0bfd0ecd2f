#pragma once
// Plain text from a small fragment of HTML, for places that show text without
// an HTML renderer (table texts with <br>, quoted mail, signature previews,
// assistant answers). A fixed sequence of replacements, not a parser: script
// and style elements go with their content, line breaks and the ends of
// blocks become newlines, other tags go, six entities are decoded, runs of
// blank lines shrink to one, and the ends are trimmed.

#include <QString>

namespace ormail_kit {

// Never fails; an empty input gives the empty text.
QString htmlToText(const QString &html);

} // namespace ormail_kit
