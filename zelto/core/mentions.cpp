#include "zelto/core/mentions.h"

#include "zelto/l10n/tr.h"
#include "zelto/core/utf16_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <vector>

namespace zelto {

NameMap::NameMap(std::initializer_list<QPair<qint64, QString>> entries) {
    for (const auto &[id, name] : entries) insert(id, name);
}

void NameMap::insert(qint64 userId, const QString &name) {
    for (auto &e : entries_)
        if (e.first == userId) {
            e.second = name;
            return;
        }
    entries_.append({userId, name});
}

QSet<qint64> mentionIds(const Json &raw) { return mentionIds(parseMentionRefs(raw)); }

namespace {

const QRegularExpression &spacesPattern() {
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A name whose last character is one of these may run straight into the text after it.
const QRegularExpression &cjkPattern() {
    static const QRegularExpression re(
        QStringLiteral("[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}\\p{Script=Hangul}ー]"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

struct NamePattern {
    qint64 userId = 0;
    QString name;  // trimmed, white space collapsed to single blanks
    QRegularExpression pattern;
    QChar first;   // case-folded first character; null when it is no single code unit
    QString asciiWord;  // the first word in lower case when it is all ASCII, else empty
    bool cjkEnd = false;
};
using PatternList = std::vector<NamePattern>;

std::uint64_t listsBuilt = 0;

std::shared_ptr<const PatternList> buildPatterns(const NameMap &names) {
    ++listsBuilt;
    auto list = std::make_shared<PatternList>();
    for (const auto &[id, raw] : names.entries()) {
        const QString trimmed = withoutLoneSurrogates(raw).trimmed();
        if (trimmed.isEmpty()) continue;
        const QStringList words = trimmed.split(spacesPattern(), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        QStringList escaped;
        for (const QString &w : words) escaped << QRegularExpression::escape(w);
        NamePattern p;
        p.userId = id;
        p.name = words.join(QLatin1Char(' '));
        p.pattern = QRegularExpression(escaped.join(QStringLiteral("\\s+")), QRegularExpression::CaseInsensitiveOption |
                                                                                  QRegularExpression::UseUnicodePropertiesOption);
        if (std::all_of(words.first().cbegin(), words.first().cend(), [](QChar ch) { return ch.unicode() < 0x80; }))
            p.asciiWord = words.first().toLower();
        const QChar c0 = p.name.at(0);
        if (!c0.isSurrogate()) p.first = c0.toCaseFolded();
        const qsizetype last = p.name.size() >= 2 && p.name.at(p.name.size() - 1).isLowSurrogate() &&
                                       p.name.at(p.name.size() - 2).isHighSurrogate()
                                   ? p.name.size() - 2
                                   : p.name.size() - 1;
        p.cjkEnd = cjkPattern().match(p.name, last, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
        list->push_back(std::move(p));
    }
    // Longest first; stable, so names of equal length keep the map's order.
    std::stable_sort(list->begin(), list->end(),
                     [](const NamePattern &a, const NamePattern &b) { return a.name.size() > b.name.size(); });
    return list;
}

// The prepared names of each map object, for as long as that object lives.
// Keyed by the map's owner (its control block), which the weak key keeps
// allocated: a new map can never be mistaken for a gone one at the same address.
std::map<std::weak_ptr<const NameMap>, std::shared_ptr<const PatternList>, std::owner_less<>> &patternCache() {
    static std::map<std::weak_ptr<const NameMap>, std::shared_ptr<const PatternList>, std::owner_less<>> cache;
    return cache;
}

std::shared_ptr<const PatternList> byLength(const std::shared_ptr<const NameMap> &names) {
    auto &cache = patternCache();
    if (const auto it = cache.find(names); it != cache.end()) return it->second;
    std::erase_if(cache, [](const auto &entry) { return entry.first.expired(); });
    auto list = buildPatterns(*names);
    cache.emplace(std::weak_ptr<const NameMap>(names), list);
    return list;
}

bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
}

// A letter, a digit or "_" starts at `i`.
bool isWordAt(const QString &text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('_')) return true;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text.at(i + 1)));
    return c.isLetterOrNumber();
}

bool isSign(QChar c) { return c == QLatin1Char('@') || c == QChar(0xFF20); }

// Whether the pattern cannot match at `at` because the text there is plain
// ASCII that differs from the name's ASCII first word. Text outside ASCII
// is left to the pattern (case folding reaches beyond ASCII there).
bool asciiMismatch(const NamePattern &p, const QString &text, qsizetype at) {
    const qsizetype w = p.asciiWord.size();
    if (w == 0) return false;
    if (at + w > text.size()) return true;
    bool same = true;
    for (qsizetype k = 0; k < w; ++k) {
        const char16_t t = text.at(at + k).unicode();
        if (t >= 0x80) return false;
        const char16_t lower = t >= 'A' && t <= 'Z' ? char16_t(t + 32) : t;
        if (lower != p.asciiWord.at(k).unicode()) same = false;
    }
    return !same;
}

} // namespace

std::uint64_t mentionPatternListsBuilt() { return listsBuilt; }

QList<MentionSpan> findMentionSpans(const QString &input, const std::shared_ptr<const NameMap> &names) {
    QList<MentionSpan> spans;
    if (!names || names->isEmpty()) return spans;
    if (!input.contains(QLatin1Char('@')) && !input.contains(QChar(0xFF20))) return spans;
    const QString text = withoutLoneSurrogates(input);
    const auto patterns = byLength(names);
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype a = pos;
        while (a < n && !isSign(text.at(a))) ++a;
        if (a >= n) break;
        pos = a + 1;
        if (a > 0 && isAsciiWord(text.at(a - 1))) continue;
        if (a + 1 >= n) break;
        const QChar next = text.at(a + 1);
        const QChar nextFolded = next.isSurrogate() ? QChar() : next.toCaseFolded();
        for (const NamePattern &p : *patterns) {
            if (!p.first.isNull() && p.first != nextFolded) continue;
            if (asciiMismatch(p, text, a + 1)) continue;
            const QRegularExpressionMatch m =
                p.pattern.match(text, a + 1, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch() || m.capturedLength() == 0) continue;
            const qsizetype c = m.capturedEnd();
            if (c < n && isWordAt(text, c) && !p.cjkEnd) continue;
            spans.append(MentionSpan{int(a), int(c), p.userId});
            pos = c;
            break;
        }
    }
    return spans;
}

QString mentionPushBody(const QString &body) {
    const QString prefix = tr("Mencionou você", "あなたをメンションしました", "Mentioned you");
    if (body.startsWith(prefix)) return body;
    if (body.contains(QStringLiteral("メンション"))) return body;
    const QString lower = body.toLower();
    if (lower.contains(QLatin1String("mentioned you")) || lower.contains(QStringLiteral("mencionou você"))) return body;
    return body.isEmpty() ? prefix : prefix + QStringLiteral(": ") + body;
}

} // namespace zelto
