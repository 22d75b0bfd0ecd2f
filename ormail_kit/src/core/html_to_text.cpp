/*
 * Reduces an HTML fragment to plain text by replacements whose order matters: breaks become
 * newlines before the remaining tags go, and entities are decoded last, so that "&lt;b&gt;" ends
 * as a visible "<b>" instead of being removed as a tag.
 */
#include "ormail_kit/src/core/html_to_text.h"

#include <QRegularExpression>

namespace ormail_kit {

QString htmlToText(const QString &html) {
    if (html.isEmpty()) return {};
    using RE = QRegularExpression;
    // The back reference pairs a closing tag with its own opener, and the lazy match stops at the
    // first one. Removing only the tags would leave script code in the text.
    static const RE scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"), RE::CaseInsensitiveOption);
    static const RE lineBreaks(QStringLiteral("<br\\s*/?>"), RE::CaseInsensitiveOption);
    static const RE blockEnds(QStringLiteral("</(p|div|tr|li|h[1-6])>"), RE::CaseInsensitiveOption);
    static const RE tags(QStringLiteral("<[^>]+>"));
    static const RE blankRuns(QStringLiteral("\\n{3,}"));
    QString t = html;
    t.replace(scripts, QString());
    t.replace(lineBreaks, QStringLiteral("\n"));
    t.replace(blockEnds, QStringLiteral("\n"));
    t.replace(tags, QString());
    // "&amp;" before the others: a doubly escaped entity comes out decoded twice.
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    t.replace(QLatin1String("&amp;"), QLatin1String("&"));
    t.replace(QLatin1String("&lt;"), QLatin1String("<"));
    t.replace(QLatin1String("&gt;"), QLatin1String(">"));
    t.replace(QLatin1String("&quot;"), QLatin1String("\""));
    t.replace(QLatin1String("&#39;"), QLatin1String("'"));
    t.replace(blankRuns, QStringLiteral("\n\n"));
    return t.trimmed();
}

} // namespace ormail_kit
