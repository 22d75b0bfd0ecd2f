/*
 * Keeps a text value together with the list of mentions inside it, each stored as a start, its
 * text and a user id. setValue compares the new text with the old, finds the changed range, then
 * shifts, drops or wholly removes the mentions it affects. Changes whose mentions are already
 * worked out go through setRaw, which bypasses that comparison. buildTextSpan turns the result
 * into formatted pieces for display.
 */
#include "zelto/widgets/mention_edit_controller.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <exception>

namespace zelto {

namespace {

// Ranges are half-open: a token 3 to 7 is not touched by an insertion at 3 or at 7, but it is by
// one at 5.
bool overlaps(const MentionToken &t, int start, int end) { return start < t.end() && t.start < end; }

void sortByStart(QList<MentionToken> &tokens) {
    std::stable_sort(tokens.begin(), tokens.end(), [](const MentionToken &a, const MentionToken &b) { return a.start < b.start; });
}

// `text` without [at, at + count).
QString without(const QString &text, int at, int count) {
    QString out = text;
    out.remove(at, count);
    return out;
}

} // namespace

bool MentionToken::validFor(const QString &t) const {
    // The bounds are tested first, so the comparison reads only a range that lies within the text.
    return start >= 0 && end() <= t.size() && QStringView(t).mid(start, text.size()) == text;
}

QTextCharFormat MentionEditingController::mentionFormat() {
    QTextCharFormat f;
    const QColor blue(0x0B, 0x5F, 0xFF);
    f.setForeground(blue);
    QColor tint = blue;
    tint.setAlpha(0x1F);
    f.setBackground(tint);
    f.setFontWeight(QFont::DemiBold);
    return f;
}

void MentionEditingController::setRaw(const TextEditingValue &next) {
    // While the flag is up, a setValue made in response to this change stores its value without
    // adjusting tokens_ again. It is lowered on an exception too, or later edits would lose their
    // tracking.
    rawUpdate_ = true;
    try {
        value_.set(next);
    } catch (...) {
        rawUpdate_ = false;
        throw;
    }
    rawUpdate_ = false;
}

void MentionEditingController::insertMention(int start, int end, const QString &name, qint64 userId) {
    const QString current = text();
    const int len = int(current.size());
    start = std::clamp(start, 0, len);
    end = std::clamp(end, start, len);
    const QString token = QLatin1Char('@') + name;
    const QString inserted = token + QLatin1Char(' ');
    QList<MentionToken> next;
    // Replacing 3 to 6 with "@Anna " puts in 6 characters for 3, so delta is 3 and a mention at 10
    // moves to 13. The token leaves out the trailing space, and the caret lands after it at 9.
    const int delta = int(inserted.size()) - (end - start);
    for (MentionToken t : tokens_) {
        if (overlaps(t, start, end)) continue;
        if (t.start >= end) t.start += delta;
        next.append(t);
    }
    next.append(MentionToken{start, token, userId});
    sortByStart(next);
    // The tokens are stored before the text, so whoever reacts to the new value finds the mentions
    // that match it.
    tokens_ = std::move(next);
    QString text = current;
    text.replace(start, end - start, inserted);
    setRaw(TextEditingValue::withCaret(text, start + int(inserted.size())));
}

void MentionEditingController::setValue(const TextEditingValue &next) {
    const QString &o = text();
    const QString &n = next.text;
    // With no mentions, or when only the selection moved, there is nothing to adjust.
    if (rawUpdate_ || tokens_.isEmpty() || n == o) {
        if (n.isEmpty()) tokens_.clear();
        value_.set(next);
        return;
    }
    const int lo = int(o.size()), ln = int(n.size());
    // The changed range: O[p, lo - q) became N[p, ln - q).
    int p = 0;
    while (p < lo && p < ln && o.at(p) == n.at(p)) ++p;
    // The suffix may not reach into the prefix already matched: "aa" to "a" gives p = 1 and q = 0,
    // so the range 1 to 2 is removed.
    int q = 0;
    while (q < lo - p && q < ln - p && o.at(lo - 1 - q) == n.at(ln - 1 - q)) ++q;
    int s = p, e = lo - q;
    const int c = next.selectionBase;
    const bool collapsed = next.selectionCollapsed();
    const int d = lo - ln;
    // A deletion inside a run of equal characters is taken where the caret is.
    if (ln < lo && p == ln - q && collapsed && c >= 0 && c < p && c + d <= lo && without(o, c, d) == n) {
        // Take "@@Anna" with a mention at 1, and delete the first "@". The scan finds 1 to 2,
        // which would hit the mention; the caret at 0 corrects it to 0 to 1, and the mention
        // survives.
        s = c;
        e = c + d;
    }
    // Likewise an insertion.
    const int grown = ln - lo;
    if (ln > lo && s == e && collapsed && c - grown >= 0 && c <= ln && c - grown != s && without(n, c - grown, grown) == o) {
        // Typing "@" before a mention "@Anna" at 0 scans as an insertion at 1, inside it; the
        // caret at 1 moves it back to 0.
        s = e = c - grown;
    }
    // The new piece is as long as the old range plus the growth: 3 characters replaced with 2 more
    // overall gives 5.
    const QString inserted = n.mid(s, ln - lo + (e - s));
    QList<MentionToken> affected, kept;
    for (const MentionToken &t : tokens_) (overlaps(t, s, e) ? affected : kept).append(t);

    if (inserted.isEmpty() && !affected.isEmpty()) {
        // Backspace into a mention takes the whole mention.
        int s2 = s, e2 = e;
        // Widens the deletion to cover each mention it touches: removing 4 to 8 with a mention at
        // 6 to 11 removes 4 to 11. The caret goes to the start of that range instead of the
        // proposed position.
        for (const MentionToken &t : affected) {
            s2 = std::min(s2, t.start);
            e2 = std::max(e2, t.end());
        }
        for (MentionToken &t : kept)
            if (t.start >= e2) t.start -= e2 - s2;
        tokens_ = std::move(kept);
        setRaw(TextEditingValue::withCaret(without(o, s2, e2 - s2), s2));
        return;
    }
    // Typing into a mention leaves its text as plain text.
    const int delta = int(inserted.size()) - (e - s);
    // Mentions that end before the change stay put; those at or after its end move by the
    // difference in length.
    for (MentionToken &t : kept)
        if (t.start >= e) t.start += delta;
    tokens_ = std::move(kept);
    value_.set(next);
}

void MentionEditingController::restore(const QString &text, const QList<MentionToken> &saved) {
    tokens_.clear();
    QList<MentionToken> next;
    for (const MentionToken &t : saved)
        if (t.validFor(text)) next.append(t);
    tokens_ = std::move(next);
    // Goes through setRaw, because a comparison with the previous text would shift or drop the
    // mentions just restored.
    setRaw(TextEditingValue::withCaret(text, int(text.size())));
}

QList<qint64> MentionEditingController::mentionUserIds() const {
    QList<qint64> ids;
    for (const MentionToken &t : tokens_)
        if (!ids.contains(t.userId)) ids.append(t.userId);
    return ids;
}

void MentionEditingController::clear() {
    // Emptied first, so setValue has no mentions to adjust and stores the empty text directly.
    tokens_.clear();
    setValue(TextEditingValue::withCaret(QString(), 0));
}

QList<TextPiece> MentionEditingController::buildTextSpan(bool withComposing) const {
    const TextEditingValue &v = value();
    const int len = int(v.text.size());
    QList<MentionToken> valid;
    for (const MentionToken &t : tokens_)
        if (t.validFor(v.text)) valid.append(t);
    const bool composing = withComposing && v.composingValid() && v.composingEnd <= len && v.composingStart < v.composingEnd;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    if (valid.isEmpty()) {
        // The plain rendering: the composing range underlined, nothing else.
        if (!composing) return {TextPiece{0, len, {}}};
        QList<TextPiece> out;
        if (v.composingStart > 0) out.append({0, v.composingStart, {}});
        out.append({v.composingStart, v.composingEnd, underline});
        if (v.composingEnd < len) out.append({v.composingEnd, len, {}});
        return out;
    }
    // Cuts the text at each start and end, so a piece lies wholly inside or outside any range. In
    // 10 characters, a mention 2 to 6 and a composition 4 to 8 give five pieces, and 4 to 6
    // belongs to both.
    QList<int> bounds{0, len};
    for (const MentionToken &t : valid) bounds << t.start << t.end();
    if (composing) bounds << v.composingStart << v.composingEnd;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    QList<TextPiece> out;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const int a = bounds[i], b = bounds[i + 1];
        if (a >= b) continue;
        QTextCharFormat f;
        for (const MentionToken &t : valid)
            if (t.start <= a && t.end() >= b) f = mentionFormat();
        // Merging adds the underline and keeps the mention's colours and weight.
        if (composing && a >= v.composingStart && b <= v.composingEnd) f.merge(underline);
        out.append({a, b, f});
    }
    return out;
}

} // namespace zelto
