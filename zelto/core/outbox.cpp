#include "zelto/core/outbox.h"

#include "zelto/core/message_delete.h"
#include "zelto/core/tr.h"

#include <algorithm>

namespace zelto {

namespace {

using CodePoints = QList<char32_t>;

CodePoints codePoints(const QString &s) {
    CodePoints out;
    out.reserve(s.size());
    for (char32_t c : s.toUcs4()) out << c;
    return out;
}

QString textOf(const CodePoints &cps, qsizetype from, qsizetype to) {
    return QString::fromUcs4(cps.constData() + from, to - from);
}

// The end (exclusive) of the last occurrence of `sep` in cps[0, len), or -1.
qsizetype lastEnd(const CodePoints &cps, qsizetype len, const CodePoints &sep) {
    for (qsizetype start = len - sep.size(); start >= 0; --start) {
        if (std::equal(sep.begin(), sep.end(), cps.begin() + start)) return start + sep.size();
    }
    return -1;
}

bool isTrailingBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0 || c == '\v'; }

} // namespace

QStringList splitMessageBody(const QString &text, qint64 limit) {
    const qsizetype L = static_cast<qsizetype>(limit > 0 ? limit : MessageLimits::maxChars);
    static const QList<CodePoints> separators = [] {
        QList<CodePoints> out;
        for (const QString &s : {QStringLiteral("\n\n"), QStringLiteral("\n"), QStringLiteral("。"), QStringLiteral(". "),
                                 QStringLiteral("! "), QStringLiteral("? "), QStringLiteral("！"), QStringLiteral("？"),
                                 QStringLiteral(" "), QStringLiteral("、"), QStringLiteral("\u3000")})
            out << codePoints(s);
        return out;
    }();
    QStringList parts;
    CodePoints rest = codePoints(text);
    while (rest.size() > L) {
        qsizetype cut = L;
        for (const CodePoints &sep : separators) {
            const qsizetype end = lastEnd(rest, L, sep);
            if (end >= L / 2) {
                cut = end;
                break;
            }
        }
        qsizetype partEnd = cut;
        while (partEnd > 0 && isTrailingBlank(rest[partEnd - 1])) --partEnd;
        if (partEnd > 0) parts << textOf(rest, 0, partEnd);
        qsizetype next = cut;
        while (next < rest.size() && rest[next] == '\n') ++next;
        rest = rest.mid(next);
    }
    const QString tail = textOf(rest, 0, rest.size());
    if (!tail.trimmed().isEmpty()) parts << tail;
    if (parts.isEmpty()) parts << text;
    return parts;
}

bool isPermanentRefusal(int status) { return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429; }

framework::Duration outboxRetryDelay(int attempt) {
    const int n = std::clamp(attempt, 0, 3);
    return framework::Duration(15000LL << n);
}

} // namespace zelto
