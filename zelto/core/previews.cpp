/*
 * Turns a message into one plain line for lists. usefulPreviewLine splits the text into lines,
 * tracks code fences, has cleanLine strip the markdown, and cuts the first line that holds a
 * letter or digit. messagePreview falls back from the body to an attachment label and then to the
 * media's alternative text. conversationPreview prefers the stored preview and turns to the last
 * message only when nothing useful is left of it.
 */
#include "zelto/core/previews.h"

#include "zelto/core/message_delete.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>
#include <QStringList>

namespace zelto {

namespace {

// The patterns follow the JavaScript semantics of the markdown rules they
// stand for: \s is Unicode white space, digits are ASCII, \z is the end.
QRegularExpression pattern(const char *source) {
    return QRegularExpression(QString::fromUtf8(source), QRegularExpression::UseUnicodePropertiesOption);
}

struct Patterns {
    QRegularExpression fence = pattern("^(```|~~~)");
    QRegularExpression rule = pattern(R"(^([-*_=]\s*){3,}\z)");
    // The bars are optional, so a plain "--" counts as a separator just as "|---|:--:|" does.
    QRegularExpression tableSep = pattern(R"(^\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\z)");
    QRegularExpression hasWord = pattern(R"([\p{L}\p{N}])");
    // Keeps lines such as a lone emoji and rejects "?!". The bar is listed by name because Unicode
    // classes it as a symbol, not as punctuation.
    QRegularExpression hasSymbol = pattern(R"([^\s\p{P}\p{Z}|])");
    QRegularExpression quote = pattern(R"(^(>\s*)+)");
    QRegularExpression heading = pattern(R"(^#{1,6}\s*)");
    QRegularExpression bullet = pattern(R"(^([-*+•▪◦]|[0-9]{1,3}[.)])\s+)");
    QRegularExpression taskBox = pattern(R"(^\[[ xX]\]\s*)");
    QRegularExpression image = pattern(R"(!\[([^\]]*)\]\([^)]*\))");
    QRegularExpression link = pattern(R"(\[([^\]]+)\]\([^)]*\))");
    QRegularExpression tag = pattern(R"(<[^>\n]{1,80}>)");
    // The mark must follow the start, white space or "(", and end before white space, punctuation
    // or the end, so snake_case_name keeps its underscores. The lookahead leaves the following
    // space for the next match, as in "*a* *b*".
    QRegularExpression emphasis = pattern(R"((^|[\s(])[*_]([^\s*_][^*_]*?)[*_](?=\z|[\s.,!?;:)]))");
    QRegularExpression spaces = pattern(R"(\s+)");
};

const Patterns &patterns() {
    static const Patterns p;
    return p;
}

bool isZeroWidth(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF;
}

// Regular expressions see no match in invalid UTF-16, so a lone surrogate
// becomes U+FFFD first.
QString withValidSurrogates(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // Steps over the low half of a valid pair, which would otherwise be taken for a lone
        // surrogate.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString collapseSpaces(QString s) { return s.replace(patterns().spaces, QStringLiteral(" ")).trimmed(); }

// Removes one match of `re` at the start of `s`.
void dropLeading(QString &s, const QRegularExpression &re) {
    const QRegularExpressionMatch m = re.match(s);
    if (m.hasMatch()) s.remove(0, m.capturedLength());
}

// An empty result tells usefulPreviewLine to skip the line.
QString cleanLine(const QString &raw, bool inFence) {
    const Patterns &p = patterns();
    QString s;
    s.reserve(raw.size());
    for (const QChar c : raw) {
        if (isZeroWidth(c)) continue;
        s.append(c.unicode() == 0x00A0 || c.unicode() == 0x3000 ? QChar(u' ') : c);
    }
    s = s.trimmed();
    if (s.isEmpty()) return s;
    // Code keeps its marks, so "**kwargs" stays whole.
    if (inFence) return collapseSpaces(s);

    // Each step below only runs when its marks can be present; the result is
    // the same, and a list of plain lines stays cheap.
    const QChar first = s.front();
    // These are all the characters either pattern can start with after trimming. Without this step
    // "===" would be kept, since "=" counts as a symbol.
    if ((first == u'|' || first == u':' || first == u'-' || first == u'*' || first == u'_' || first == u'=') &&
        (p.tableSep.match(s).hasMatch() || p.rule.match(s).hasMatch()))
        return {};
    if (first == u'|') {
        QStringList cells;
        // "| Name | 12 |" becomes "Name · 12"; the empty pieces outside the outer bars are
        // dropped.
        for (const QString &cell : s.split(u'|')) {
            const QString t = cell.trimmed();
            if (!t.isEmpty()) cells << t;
        }
        s = cells.join(QStringLiteral(" · "));
    }
    // The order peels nested marks: "> - [x] Done" becomes "- [x] Done", "[x] Done", then "Done".
    // Emptiness is tested each time because front() needs a character.
    if (!s.isEmpty() && s.front() == u'>') dropLeading(s, p.quote);
    if (!s.isEmpty() && s.front() == u'#') dropLeading(s, p.heading);
    if (!s.isEmpty()) dropLeading(s, p.bullet);
    if (!s.isEmpty() && s.front() == u'[') dropLeading(s, p.taskBox);
    if (s.contains(QLatin1String("]("))) {
        // Images go first; the link pattern would match inside "![alt](…)" and leave the "!"
        // behind.
        s.replace(p.image, QStringLiteral("\\1"));
        s.replace(p.link, QStringLiteral("\\1"));
    }
    if (s.contains(u'<')) s.replace(p.tag, QString());
    // Double marks go before single ones: "***x***" becomes "*x*" here and "x" in the next step.
    for (const char *mark : {"**", "__", "~~", "`"}) s.remove(QLatin1String(mark));
    if (s.contains(u'*') || s.contains(u'_')) s.replace(p.emphasis, QStringLiteral("\\1\\2"));
    // Decoded after the tags are removed, so an escaped "&lt;b&gt;" shows as "<b>" instead of
    // vanishing.
    if (s.contains(u'&')) {
        s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        s.replace(QLatin1String("&amp;"), QLatin1String("&"));
        s.replace(QLatin1String("&lt;"), QLatin1String("<"));
        s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    }
    s = collapseSpaces(s);
    return p.hasSymbol.match(s).hasMatch() ? s : QString();
}

// At most `max` code points; a longer text keeps max - 1 of them, loses its
// trailing white space and ends in "…". Never splits a surrogate pair.
QString cut(const QString &s, int max) {
    // A text never has more code points than code units, so this shortcut needs no counting.
    if (max >= s.size()) return s;
    qsizetype units = 0;
    int points = 0;
    qsizetype keep = -1;  // code units of the first max - 1 code points
    while (units < s.size()) {
        // With max 5, "abcdefg" records keep = 4 and gives "abcd…". Three emoji with max 3 take
        // six units but only three points, and come back whole.
        if (points == max - 1) keep = units;
        const bool pair = s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++points;
    }
    if (points <= max) return s;
    if (max <= 0) return QStringLiteral("…");
    QString head = s.left(keep < 0 ? 0 : keep);
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    return head + QStringLiteral("…");
}

} // namespace

QString deletedMessageLine() {
    return QStringLiteral("🚫 ") + tr("Esta mensagem foi apagada", "このメッセージは削除されました", "This message was deleted");
}

QString usefulPreviewLine(const QString &text, int max) {
    if (text.trimmed().isEmpty()) return {};
    const Patterns &p = patterns();
    QString normal = withValidSurrogates(text);
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    bool inFence = false;
    QString fallback;
    for (const QString &line : normal.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // The fence line itself is never shown. Either marker toggles the state, and after an
        // unclosed fence the rest of the text is treated as code.
        if (p.fence.match(trimmed).hasMatch()) {
            inFence = !inFence;
            continue;
        }
        const QString clean = cleanLine(trimmed, inFence);
        if (clean.isEmpty()) continue;
        if (p.hasWord.match(clean).hasMatch()) return cut(clean, max);
        // Remembers the first line that has only symbols: "👍" followed by "ok" gives "ok", while
        // "👍" alone gives "👍".
        if (fallback.isEmpty() && p.hasSymbol.match(clean).hasMatch()) fallback = clean;
    }
    return fallback.isEmpty() ? QString() : cut(fallback, max);
}

QString attachmentPreviewLabel(const Message &m) {
    // Locations, stickers and GIFs are tested before hasAttachment, so they get a label even
    // without an attached file.
    if (m.mediaType == u"location") return QStringLiteral("📍 ") + tr("Localização", "位置情報", "Location");
    if (m.isSticker()) return QStringLiteral("💟 ") + tr("Figurinha", "スタンプ", "Sticker");
    if (m.isGif()) return QStringLiteral("🎞 GIF");
    if (!m.hasAttachment()) return {};
    if (m.isImage()) return QStringLiteral("🖼 ") + tr("Foto", "写真", "Photo");
    if (m.isVideo()) return QStringLiteral("🎬 ") + tr("Vídeo", "動画", "Video");
    if (m.isAudio()) return QStringLiteral("🎤 ") + tr("Áudio", "音声", "Audio");
    const QString name = m.attachmentName.trimmed();
    // The file name also decides, so a PDF sent under another MIME type is still labelled as one.
    const bool pdf = m.attachmentMime == u"application/pdf" || name.toLower().endsWith(QLatin1String(".pdf"));
    const QString kind = pdf ? QStringLiteral("📄 PDF") : QStringLiteral("📎 ") + tr("Anexo", "添付ファイル", "Attachment");
    return name.isEmpty() ? kind : kind + QStringLiteral(" · ") + name;
}

QString messagePreview(const Message &m) {
    // Tested first, so that a body still held by a deleted message is not shown.
    if (m.deleted) return deletedMessageLine();
    if (QString line = usefulPreviewLine(m.body); !line.isEmpty()) return line;
    if (QString label = attachmentPreviewLabel(m); !label.isEmpty()) return label;
    return usefulPreviewLine(m.mediaAlt);
}

QString conversationPreview(const Conversation &c, const std::optional<Message> &last) {
    if (QString p = usefulPreviewLine(localizeDeletedPreview(c.lastMessagePreview)); !p.isEmpty()) return p;
    return last ? messagePreview(*last) : QString();
}

} // namespace zelto
