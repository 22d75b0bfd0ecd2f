/*
 * Works out, from strings and lists alone, what the composer shows during typing: the mention
 * query that ends at the caret, the users who match such a query, and the counter line. The
 * functions keep no state between calls, so a result depends on the arguments and on the wording
 * tr() picks. composerCount first decides whether a counter is due, then how many messages the
 * text makes, and formats its numbers with groupDigits.
 */
#include "zelto/screens/chat_room/composer_text.h"

#include "zelto/core/message_split.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>
#include <QSet>

namespace zelto {

std::optional<MentionQuery> mentionQueryAt(const QString &text, int caret) {
    // \z: "$" would also match before a final line feed; \s with Unicode
    // meaning, so that an ideographic space ends a query.
    static const QRegularExpression re(QStringLiteral("(?:^|\\s)@([^\\s@]{0,30})\\z"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const int len = int(text.size());
    // A caret beyond the text, perhaps one from before a deletion, is pulled back to the end
    // instead of being refused.
    const int at = caret < 0 ? len : std::clamp(caret, 0, len);
    const QString before = text.left(at);
    const QRegularExpressionMatch m = re.match(before);
    if (!m.hasMatch()) return std::nullopt;
    const QString query = m.captured(1);
    // "oi @an" with the caret at 6 gives the query "an" and start 6 - 2 - 1 = 3, the index of the
    // "@".
    return MentionQuery{query, int(before.size() - query.size() - 1)};
}

QList<ChatUser> mentionCandidates(const QString &query, const QList<ChatUser> &people, const QList<ChatUser> &agents) {
    const QString q = query.toLower();
    QList<ChatUser> out;
    const auto take = [&](const QList<ChatUser> &from) {
        // The count starts anew for each list, so many matching people cannot crowd out the
        // agents. The input order is kept.
        int n = 0;
        for (const ChatUser &u : from) {
            if (n == 8) break;
            if (q.isEmpty() || u.name.toLower().contains(q)) {
                out << u;
                ++n;
            }
        }
    };
    take(people);
    take(agents);
    return out;
}

QList<ChatUser> peopleWithoutAgents(const QList<ChatUser> &people, const QList<ChatUser> &agents) {
    QSet<qint64> agentIds;
    for (const ChatUser &a : agents) agentIds.insert(a.id);
    QList<ChatUser> out;
    for (const ChatUser &p : people)
        if (!agentIds.contains(p.id)) out << p;
    return out;
}

QString groupDigits(qint64 n, const QString &lang) {
    const QChar sep = lang == u"pt" ? u'.' : u',';
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Going from the right leaves the positions still to come unchanged: 1234567 gets a separator
    // at 4, then at 1, giving 1,234,567. Stopping before 0 keeps 123 from becoming ,123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, sep);
    return negative ? u'-' + digits : digits;
}

ComposerCountText composerCount(const QString &text, qint64 limit, qint64 maxParts, const QString &lang) {
    const QString trimmed = text.trimmed();
    // With a limit of 4000 nothing is shown below 3200 characters.
    const double threshold = 0.8 * double(limit);
    // A text shorter in UTF-16 units than the threshold has fewer code points too.
    if (double(trimmed.size()) < threshold) return {};
    const qint64 n = charCount(trimmed);
    if (double(n) < threshold) return {};
    // A text of exactly the limit is still one part; the splitter is asked only beyond it.
    const int parts = n > limit ? messagePartCount(trimmed, limit) : 1;
    const bool over = parts > maxParts;
    const QString count = groupDigits(n, lang) + QStringLiteral(" / ") + groupDigits(limit, lang) +
                          zelto::tr(" caracteres", " 文字", " characters");
    ComposerCountText out;
    // This case comes first because such a text also has more than one part.
    if (over) {
        const QString m = QString::number(maxParts);
        out.text = zelto::tr(QStringLiteral("Texto longo demais (mais de %1 mensagens). Divida antes de enviar.").arg(m),
                             QStringLiteral("長すぎます（%1 件を超えます）。分けてから送信してください。").arg(m),
                             QStringLiteral("Text too long (more than %1 messages). Split it before sending.").arg(m));
        out.color = QColor(0xDC, 0x26, 0x26);
        out.bold = true;
    } else if (parts > 1) {
        const QString p = QString::number(parts);
        out.text = zelto::tr(QStringLiteral("Texto longo: vai em %1 mensagens seguidas, na ordem").arg(p),
                             QStringLiteral("長文のため、%1 件のメッセージに分けて順番に送信します").arg(p),
                             QStringLiteral("Long text: it will go as %1 messages in a row, in order").arg(p)) +
                   QStringLiteral(" · ") + count;
        out.color = QColor(0xB4, 0x53, 0x09);
    } else {
        out.text = count;
        out.color = QColor(0x64, 0x74, 0x8B);
    }
    return out;
}

} // namespace zelto
