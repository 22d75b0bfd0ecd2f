#pragma once
// Message texts as styled inline spans. People type plain text; agents write
// a small subset of Markdown. richSpans() simplifies the block markup
// (headings, rules, bullets), then recognises Markdown images and links, bare
// web addresses, bold and emphasis, inline code; marks the mentions of known
// people; highlights the room's search text; and turns links to drawing bills
// of materials into inline buttons. firstLink() picks the address that gets a
// link preview.
//
// The inline pattern is matched by hand in one pass, with the meaning of
// kInlinePattern (JavaScript semantics: `\s` is Unicode white space): every
// attempt looks its delimiters up in tables made once per text, so very long
// texts, unbalanced brackets and runs of asterisks take linear time.

#include "zelto/core/mentions.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelto {

// The inline pattern the matcher follows; its groups: 1 alt text and 2
// address of a Markdown image, 3 text and 4 address of a Markdown link, 5 a
// bare address, 6 double-asterisk bold, 7 single-asterisk emphasis, 8 code.
inline constexpr const char16_t *kInlinePattern =
    uR"(!\[([^\]]*)\]\((https?://[^\s)]+)\)|\[([^\]]+)\]\((https?://[^\s)]+)\)|(https?://[^\s)]+)|\*\*([^*\n]+)\*\*|\*([^*\n]+)\*|`([^`\n]+)`)";

// How a span differs from the text's base style.
struct SpanStyle {
    std::optional<QColor> color;
    std::optional<QColor> background;
    int weight = 0;          // 0: the base weight; else 500, 600 or 700
    bool underline = false;
    bool monospace = false;  // the "monospace" family, one pixel smaller than the base size
    bool operator==(const SpanStyle &) const = default;
};

struct RichSpan {
    enum class Role {
        Text,     // plain, bold, emphasis, code or highlighted text
        Link,     // `target`: the address, opened outside the application
        Image,    // an inline image of `target` (no text)
        Button,   // a drawing-BOM action button for `target`, labelled `text`
        Mention,  // a mention of `userId`
    };
    Role role = Role::Text;
    QString text;
    SpanStyle style;
    QString target;
    qint64 userId = 0;
    bool tap = false;  // a click does something (links and buttons always; images and mentions when asked)
    bool operator==(const RichSpan &) const = default;
};

struct RichSpanOptions {
    QColor linkColor;
    QString highlight;                             // empty: no highlight
    qint64 meId = 0;
    std::optional<QColor> mentionBackground;
    std::optional<QColor> mentionColor;           // none: the link colour
    std::shared_ptr<const NameMap> mentionNames;  // none or empty: no mentions
    bool imageTaps = false;                        // clicking an inline image opens it
    bool mentionTaps = false;                      // clicking a mention opens the user
};

// The spans of `text`, in text order.
QList<RichSpan> richSpans(const QString &text, const RichSpanOptions &options);

// The text with its block markup simplified.
QString blockMarkdown(const QString &text);

// The first address of `text` that deserves a link preview: a Markdown link's
// or a bare address, trailing ")", ".", ",", ";" stripped, that is not an
// image address and not a drawing-BOM link; empty when there is none.
QString firstLink(const QString &text);

// True when the address ends in an image extension, optionally followed by a query.
bool isImageAddress(const QString &address);

// One match of the inline pattern: [start, end) of the text, and which
// alternative matched with its group ranges.
struct InlineMatch {
    enum class Kind { Image, Link, Bare, Bold, Emphasis, Code };
    Kind kind = Kind::Bare;
    int start = 0, end = 0;
    int textStart = 0, textEnd = 0;  // alt text, link text or inner text
    int urlStart = 0, urlEnd = 0;    // the address of images, links and bare addresses
};
// Every match, left to right, as a global regular-expression search would find them.
QList<InlineMatch> inlineMatches(const QString &text);

} // namespace zelto
