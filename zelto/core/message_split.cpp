#include "zelto/core/message_split.h"

#include "zelto/core/message_delete.h"

#include <algorithm>

namespace zelto {

namespace {

// The break marks in the order they are tried; all lie in the basic plane, so
// they are matched on UTF-16 units and a surrogate half never matches.
enum Mark { Paragraph, Line, IdeoStop, Period, Bang, Question, WideBang, WideQuestion, Space, IdeoComma, IdeoSpace, kMarks };

bool isTrailingBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0 || c == '\v'; }

inline bool isHigh(char16_t c) { return (c & 0xFC00) == 0xD800; }
inline bool isLow(char16_t c) { return (c & 0xFC00) == 0xDC00; }

// The UTF-16 end of `count` code points from `from`, stopping at `end`.
qsizetype advance(const char16_t *s, qsizetype from, qsizetype end, qsizetype count) {
    // Most texts hold no surrogate in the window: then units are code points.
    // (A branch-free scan the compiler turns into vector code.)
    const qsizetype span = std::min(count, end - from);
    unsigned surrogates = 0;
    for (qsizetype i = 0; i < span; ++i) surrogates |= (s[from + i] & 0xF800) == 0xD800;
    if (!surrogates) return from + span;
    // Blocks of as many units as code points are still wanted: a block holds
    // at least half that many, so a few blocks reach the count.
    qsizetype at = from;
    qsizetype counted = 0;
    while (at < end && counted < count) {
        const qsizetype block = std::min(count - counted, end - at);
        qsizetype pairs = 0;
        for (qsizetype i = at + 1; i < at + block; ++i) pairs += (isLow(s[i]) && isHigh(s[i - 1])) ? 1 : 0;
        qsizetype stop = at + block;
        // A pair cut by the block's end is one code point: its low half comes along.
        if (isHigh(s[stop - 1]) && stop < end && isLow(s[stop])) ++stop;
        counted += block - pairs;
        at = stop;
    }
    return at;
}

// Whether `c` can end a break mark: a line feed, a space, or one of the
// ideographic or full-width marks.
inline bool endsAMark(char16_t c) {
    if (c > u' ' && c < u'\u3000') return false;
    return c == u'\n' || c == u' ' || (c >= u'\u3000' && c <= u'\u3002') || c == u'\uFF01' || c == u'\uFF1F';
}

// The cut in [from, windowEnd): one backward walk from the window's end down
// to its half way mark `halfEnd`, remembering the last end of every mark met;
// the first mark in order that ends at or after the half way mark wins (an
// occurrence ending earlier would be refused anyway). A mark's end lies on a
// code-point boundary, since every mark ends in a basic-plane character.
qsizetype bestCut(const char16_t *s, qsizetype from, qsizetype halfEnd, qsizetype windowEnd) {
    qsizetype found[kMarks];
    for (qsizetype &f : found) f = -1;
    auto note = [&](Mark m, qsizetype end) {
        if (found[m] < 0) found[m] = end;
    };
    for (qsizetype p = windowEnd - 1; p >= from && p + 1 >= halfEnd; --p) {
        const char16_t c = s[p];
        if (!endsAMark(c)) continue;
        const qsizetype end = p + 1;
        const char16_t before = p > from ? s[p - 1] : 0;
        switch (c) {
        case '\n':
            if (before == '\n' && p - 1 >= from) {
                note(Paragraph, end);
                return end;  // nothing is tried before a paragraph break
            }
            note(Line, end);
            break;
        case ' ':
            if (p > from) {
                if (before == '.') note(Period, end);
                else if (before == '!') note(Bang, end);
                else if (before == '?') note(Question, end);
            }
            note(Space, end);
            break;
        case u'\u3002': note(IdeoStop, end); break;
        case u'\uFF01': note(WideBang, end); break;
        case u'\uFF1F': note(WideQuestion, end); break;
        case u'\u3001': note(IdeoComma, end); break;
        case u'\u3000': note(IdeoSpace, end); break;
        default: break;
        }
    }
    for (qsizetype f : found)
        if (f >= 0) return f;
    return windowEnd;
}

} // namespace

QStringList splitMessageBody(const QString &text, qint64 limit) {
    const qsizetype L = static_cast<qsizetype>(limit > 0 ? limit : MessageLimits::maxChars);
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    QStringList parts;
    qsizetype from = 0;
    while (true) {
        const qsizetype halfEnd = advance(s, from, n, L / 2);
        const qsizetype windowEnd = advance(s, halfEnd, n, L - L / 2);
        // L code points or fewer remain: the rest is the last part.
        if (windowEnd >= n) break;
        const qsizetype cut = bestCut(s, from, halfEnd, windowEnd);
        qsizetype partEnd = cut;
        while (partEnd > from && isTrailingBlank(s[partEnd - 1])) --partEnd;
        if (partEnd > from) parts << text.mid(from, partEnd - from);
        from = cut;
        while (from < n && s[from] == '\n') ++from;
    }
    if (from < n) {
        const QString tail = text.mid(from);
        if (!tail.trimmed().isEmpty()) parts << tail;
    }
    if (parts.isEmpty()) parts << text;
    return parts;
}

int messagePartCount(const QString &text, qint64 limit) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    const qint64 L = limit > 0 ? limit : MessageLimits::maxChars;
    if (charCount(trimmed) <= L) return 1;
    return static_cast<int>(splitMessageBody(trimmed, limit).size());
}

qsizetype charCount(const QString &text) {
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype count = 0;
    for (qsizetype i = 0; i < n; ++i, ++count)
        if (isHigh(s[i]) && i + 1 < n && isLow(s[i + 1])) ++i;
    return count;
}

} // namespace zelto
