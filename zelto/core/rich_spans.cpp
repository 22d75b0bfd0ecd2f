/*
 * Turns a message text into a list of styled spans. richSpans first has blockMarkdown rewrite
 * headings, rules and bullets line by line, then has inlineMatches scan the result, and walks the
 * matches while SpanBuilder appends spans for them and for the plain text between them. The scan
 * builds its delimiter tables once and carries on after the end of each match, so matches do not
 * overlap. Offsets in a match refer to the text that was scanned: for richSpans that is the
 * rewritten text, while firstLink scans its text as given.
 */
#include "zelto/core/rich_spans.h"

#include "zelto/core/drawing_bom.h"

#include <QStringView>

#include <vector>

namespace zelto {
namespace {

// White space as JavaScript's `\s` has it.
bool jsSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x09 && u <= 0x0D) return true;
    switch (u) {
    case 0x20: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

// Where the delimiters of the inline pattern stand: for each position the
// first one at or after it (n for none).
struct Tables {
    int n = 0;
    std::vector<int> bracket;   // ']'
    std::vector<int> starOrNl;  // '*' or '\n'
    std::vector<int> tickOrNl;  // '`' or '\n'
    std::vector<int> urlStop;   // white space or ')'

    explicit Tables(QStringView t) : n(static_cast<int>(t.size())) {
        // One slot more than the text has characters, so that a lookup just past the last
        // character is valid and gives n.
        bracket.resize(n + 1);
        starOrNl.resize(n + 1);
        tickOrNl.resize(n + 1);
        urlStop.resize(n + 1);
        bracket[n] = starOrNl[n] = tickOrNl[n] = urlStop[n] = n;
        // Filled from the end, because a slot that is no hit itself copies its right neighbour:
        // for "a]b" `bracket` becomes 1, 1, 3, 3.
        for (int i = n - 1; i >= 0; --i) {
            const QChar c = t[i];
            bracket[i] = c == u']' ? i : bracket[i + 1];
            starOrNl[i] = c == u'*' || c == u'\n' ? i : starOrNl[i + 1];
            tickOrNl[i] = c == u'`' || c == u'\n' ? i : tickOrNl[i + 1];
            urlStop[i] = c == u')' || jsSpace(c) ? i : urlStop[i + 1];
        }
    }
};

// False outside the text, which lets the matchers probe behind a delimiter without checking the
// length first.
bool at(QStringView t, int i, QChar c) { return i >= 0 && i < t.size() && t[i] == c; }

// `https?://[^\s)]+` at i: the end of the address, or -1; `runStart` gets where the address's body begins.
int addressAt(QStringView t, const Tables &tb, int i) {
    if (!t.sliced(i).startsWith(u"http")) return -1;
    int r;
    if (t.sliced(i + 4).startsWith(u"s://")) r = i + 8;
    else if (t.sliced(i + 4).startsWith(u"://")) r = i + 7;
    else return -1;
    const int e = tb.urlStop[r];
    return e > r ? e : -1;
}

// `!\[…\](address)` (image) or `\[…\](address)` (link) at i.
bool bracketLinkAt(QStringView t, const Tables &tb, int i, bool image, InlineMatch &m) {
    const int open = image ? i + 1 : i;
    if (image && !at(t, i, u'!')) return false;
    if (!at(t, open, u'[')) return false;
    const int textStart = open + 1;
    // The first "]" closes the text, even when line breaks stand before it.
    const int close = tb.bracket[textStart];
    // An image may have an empty alt text; a link needs at least one character.
    if (close >= tb.n || (!image && close == textStart)) return false;
    if (!at(t, close + 1, u'(')) return false;
    const int urlEnd = addressAt(t, tb, close + 2);
    // The address stops at white space, ")" or the end of the text, and just the ")" completes the
    // match.
    if (urlEnd < 0 || !at(t, urlEnd, u')')) return false;
    m.kind = image ? InlineMatch::Kind::Image : InlineMatch::Kind::Link;
    m.start = i;
    m.end = urlEnd + 1;
    m.textStart = textStart;
    m.textEnd = close;
    m.urlStart = close + 2;
    m.urlEnd = urlEnd;
    return true;
}

// Tries the alternatives in the pattern's order at one position; `m` is filled on success and left
// untouched otherwise.
bool matchAt(QStringView t, const Tables &tb, int i, InlineMatch &m) {
    const QChar c = t[i];
    if (c == u'!' && bracketLinkAt(t, tb, i, true, m)) return true;
    if (c == u'[' && bracketLinkAt(t, tb, i, false, m)) return true;
    if (c == u'h') {
        const int e = addressAt(t, tb, i);
        if (e >= 0) {
            // A bare address is its own text, so all three ranges are the same.
            m = {InlineMatch::Kind::Bare, i, e, i, e, i, e};
            return true;
        }
    }
    if (c == u'*') {
        // Bold is tried before emphasis. If it fails here, emphasis fails too, since its inner
        // text would be empty; the scan then retries one character on, so "**a*" gives emphasis
        // from 1 to 4.
        if (at(t, i + 1, u'*')) {
            const int s = i + 2, e = tb.starOrNl[std::min(s, tb.n)];
            // The stop found may be a line break, which fails the asterisk check, so bold stays
            // within one line. Emphasis and code below work the same way.
            if (s < tb.n && e > s && at(t, e, u'*') && at(t, e + 1, u'*')) {
                m = {InlineMatch::Kind::Bold, i, e + 2, s, e, 0, 0};
                return true;
            }
        }
        const int s = i + 1, e = tb.starOrNl[std::min(s, tb.n)];
        if (s < tb.n && e > s && at(t, e, u'*')) {
            m = {InlineMatch::Kind::Emphasis, i, e + 1, s, e, 0, 0};
            return true;
        }
    }
    if (c == u'`') {
        const int s = i + 1, e = tb.tickOrNl[std::min(s, tb.n)];
        if (s < tb.n && e > s && at(t, e, u'`')) {
            m = {InlineMatch::Kind::Code, i, e + 1, s, e, 0, 0};
            return true;
        }
    }
    return false;
}

// The address without its trailing ")", ".", ",", ";".
QString stripTrail(QStringView address) {
    qsizetype e = address.size();
    while (e > 0) {
        const QChar c = address[e - 1];
        if (c != u')' && c != u'.' && c != u',' && c != u';') break;
        --e;
    }
    return address.first(e).toString();
}

bool endsWithImageExtension(QStringView s) {
    static const char16_t *const exts[] = {u".png", u".jpg", u".jpeg", u".gif", u".webp", u".bmp", u".svg"};
    for (const char16_t *e : exts)
        if (s.endsWith(QStringView(e), Qt::CaseInsensitive)) return true;
    return false;
}

const QColor kHighlightText(0x0F, 0x17, 0x2A);
const QColor kHighlightBack(0xFD, 0xE6, 0x8A);

// Appends spans to the caller's list in the order of the calls. It holds references to the options
// and the list, so both must outlive it.
class SpanBuilder {
public:
    SpanBuilder(const RichSpanOptions &o, QList<RichSpan> &out) : o_(o), out_(out) {}

    // Ordinary text: mentions marked, then the highlight.
    void plain(const QString &piece) {
        if (piece.isEmpty()) return;
        const bool names = o_.mentionNames && !o_.mentionNames->isEmpty();
        const QList<MentionSpan> mentions = names ? findMentionSpans(piece, o_.mentionNames) : QList<MentionSpan>{};
        if (mentions.isEmpty()) return search(piece, {}, RichSpan::Role::Text, 0);
        int from = 0;
        const QColor color = o_.mentionColor.value_or(o_.linkColor);
        // Relies on the mentions being in text order and not overlapping: each gap runs from the
        // end of the previous mention to the start of the next.
        for (const MentionSpan &m : mentions) {
            search(piece.mid(from, m.start - from), {}, RichSpan::Role::Text, 0);
            SpanStyle st;
            st.color = color;
            st.weight = 700;
            // A background from the options applies to every mention. Without one, only mentions
            // of `meId` get a faint tint of the mention colour, and a `meId` of 0 turns that off.
            if (o_.mentionBackground) st.background = o_.mentionBackground;
            else if (o_.meId > 0 && m.userId == o_.meId) {
                QColor tint = color;
                tint.setAlphaF(0.16f);
                st.background = tint;
            }
            search(piece.mid(m.start, m.end - m.start), st, RichSpan::Role::Mention, m.userId);
            from = m.end;
        }
        search(piece.mid(from), {}, RichSpan::Role::Text, 0);
    }

    // The spans of a piece with the highlight applied.
    void search(const QString &piece, const SpanStyle &style, RichSpan::Role role, qint64 userId) {
        if (piece.isEmpty()) return;
        const bool tap = role == RichSpan::Role::Mention && o_.mentionTaps;
        auto add = [&](const QString &text, const SpanStyle &st) {
            RichSpan s;
            s.role = role;
            s.text = text;
            s.style = st;
            s.userId = userId;
            s.tap = tap;
            out_.append(std::move(s));
        };
        const QString &q = o_.highlight;
        // Handled before the loop, because an empty search text would match without moving the
        // search forward.
        if (q.isEmpty()) return add(piece, style);
        // A hit changes the two colours and keeps the rest of the style, such as the weight of a
        // mention.
        SpanStyle hit = style;
        hit.color = kHighlightText;
        hit.background = kHighlightBack;
        qsizetype from = 0;
        for (qsizetype found = piece.indexOf(q, 0, Qt::CaseInsensitive); found >= 0;
             found = piece.indexOf(q, from, Qt::CaseInsensitive)) {
            if (found > from) add(piece.mid(from, found - from), style);
            add(piece.mid(found, q.size()), hit);
            // Going on behind the hit keeps hits apart and ends the loop: "aa" in "AAa" gives the
            // hit "AA" and then an ordinary "a".
            from = found + q.size();
        }
        if (from < piece.size()) add(piece.mid(from), style);
    }

    // Used for bold, emphasis and code, which become one Text span each, without a search for
    // mentions or the highlight.
    void styled(const QString &text, const SpanStyle &style) {
        RichSpan s;
        s.text = text;
        s.style = style;
        out_.append(std::move(s));
    }

    void image(const QString &address) {
        RichSpan s;
        s.role = RichSpan::Role::Image;
        s.target = address;
        s.tap = o_.imageTaps;
        out_.append(std::move(s));
    }

    void button(const QString &address, const QString &label) {
        RichSpan s;
        s.role = RichSpan::Role::Button;
        s.text = label;
        s.target = address;
        s.style.color = o_.linkColor;
        s.tap = true;
        out_.append(std::move(s));
    }

    void link(const QString &address, const QString &text) {
        RichSpan s;
        s.role = RichSpan::Role::Link;
        s.text = text;
        s.target = address;
        s.style.color = o_.linkColor;
        s.style.weight = 500;
        s.style.underline = true;
        s.tap = true;
        out_.append(std::move(s));
    }

private:
    const RichSpanOptions &o_;
    QList<RichSpan> &out_;
};

// One line of the block step: heading, rule or bullet.
QString simplifyLine(QStringView line) {
    // A carriage return ends a line for the patterns too; it stays where it is.
    QStringView cr;
    // Taken off so that the checks below see the real end of the line; each return puts it back.
    if (line.endsWith(u'\r')) {
        cr = line.last(1);
        line.chop(1);
    }
    auto ws = [](QChar c) { return jsSpace(c) && c != u'\n'; };
    const qsizetype n = line.size();
    // Heading: one to six "#", white space, a title.
    qsizetype hashes = 0;
    while (hashes < n && line[hashes] == u'#') ++hashes;
    // The white space is required, so "#tag" stays as it is, and so does a line with seven "#".
    if (hashes >= 1 && hashes <= 6 && hashes < n && ws(line[hashes])) {
        qsizetype s = hashes;
        while (s < n && ws(line[s])) ++s;
        if (s == n && n - hashes >= 2) s = n - 1;  // the title takes the last white space
        if (s < n) {
            QString title = line.sliced(s).toString().trimmed();
            // The title is wrapped as bold for the inline step, whose bold pattern allows no
            // asterisk inside, so inner markers go first: "## A **b**" becomes "**A b**".
            title.remove(QStringLiteral("**"));
            return QStringLiteral("**") + title + QStringLiteral("**") + cr.toString();
        }
    }
    // Rule: three or more "-", "*" or "_" alone on the line.
    {
        qsizetype a = 0, b = n;
        while (a < n && ws(line[a])) ++a;
        while (b > a && ws(line[b - 1])) --b;
        if (b - a >= 3) {
            const QChar c = line[a];
            bool same = c == u'-' || c == u'*' || c == u'_';
            for (qsizetype i = a; same && i < b; ++i) same = line[i] == c;
            // The rule leaves an empty line behind; the line break after it is added by
            // blockMarkdown.
            if (same) return cr.toString();
        }
    }
    // Bullet: leading white space kept, the marker and the white space after it become "• ".
    {
        qsizetype a = 0;
        while (a < n && ws(line[a])) ++a;
        // White space must follow the marker: "  - x" becomes "  • x", but "-x" stays.
        if (a < n && (line[a] == u'-' || line[a] == u'*') && a + 1 < n && ws(line[a + 1])) {
            qsizetype e = a + 1;
            while (e < n && ws(line[e])) ++e;
            return line.first(a).toString() + QStringLiteral("• ") + line.sliced(e).toString() + cr.toString();
        }
    }
    return line.toString() + cr.toString();
}

} // namespace

QString blockMarkdown(const QString &text) {
    // Everything below, the folding of line breaks included, runs only when one of these marks
    // occurs; other texts come back unchanged.
    if (!text.contains(u'#') && !text.contains(QLatin1String("---")) && !text.contains(QLatin1String("\n-")) &&
        !text.startsWith(u'-'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = text.indexOf(u'\n', from);
        out += simplifyLine(QStringView(text).sliced(from, (nl < 0 ? text.size() : nl) - from));
        // The last line has no break of its own, so none is added after it.
        if (nl < 0) break;
        out += u'\n';
        from = nl + 1;
    }
    // Three or more line breaks become two.
    QString folded;
    folded.reserve(out.size());
    int run = 0;
    for (const QChar c : out) {
        if (c == u'\n') {
            // Dropped rules are one source of long runs: "a\n\n---\n\nb" is "a\n\n\n\nb" by now
            // and ends as "a\n\nb". Any other character, a carriage return too, restarts the
            // count.
            if (++run <= 2) folded += c;
            continue;
        }
        run = 0;
        folded += c;
    }
    return folded;
}

QList<InlineMatch> inlineMatches(const QString &text) {
    QList<InlineMatch> out;
    const QStringView t(text);
    const Tables tb(t);
    // Can be reused between matches because a successful matchAt sets all of its fields.
    InlineMatch m;
    for (int i = 0; i < tb.n;) {
        if (matchAt(t, tb, i, m)) {
            out.append(m);
            // A match is never empty, so the scan always moves forward.
            i = m.end;
        } else {
            ++i;
        }
    }
    return out;
}

bool isImageAddress(const QString &address) {
    const QStringView s(address);
    if (endsWithImageExtension(s)) return true;
    // "?" and a query without white space after the extension.
    qsizetype tailStart = s.size();
    while (tailStart > 0 && !jsSpace(s[tailStart - 1])) --tailStart;
    // Each "?" after the last white space is tried as the start of the query, since an earlier one
    // may belong to the address: "x?f=a.png?w=2" succeeds at the second.
    for (qsizetype q = s.indexOf(u'?', tailStart); q >= 0; q = s.indexOf(u'?', q + 1))
        if (endsWithImageExtension(s.first(q))) return true;
    return false;
}

QList<RichSpan> richSpans(const QString &input, const RichSpanOptions &options) {
    QList<RichSpan> out;
    // From here on positions count in `text`, not in `input`.
    const QString text = blockMarkdown(input);
    SpanBuilder b(options, out);
    int from = 0;
    for (const InlineMatch &m : inlineMatches(text)) {
        // The gap before the match; plain ignores an empty one.
        b.plain(text.mid(from, m.start - from));
        from = m.end;
        const QString inner = text.mid(m.textStart, m.textEnd - m.textStart);
        switch (m.kind) {
        case InlineMatch::Kind::Image:
            // Taken as written, whereas links and bare addresses lose their trailing punctuation
            // below.
            b.image(text.mid(m.urlStart, m.urlEnd - m.urlStart));
            break;
        case InlineMatch::Kind::Link:
        case InlineMatch::Kind::Bare: {
            const QString raw = text.mid(m.urlStart, m.urlEnd - m.urlStart);
            const QString address = stripTrail(raw);
            const bool bare = m.kind == InlineMatch::Kind::Bare;
            // Only a bare address turns into a picture; a Markdown link to an image remains a link
            // with its text.
            if (bare && isImageAddress(address)) {
                b.image(address);
            } else if (const auto action = drawingBomAction(address)) {
                // The label falls back in steps: the link's own text, the label for the action,
                // then the address.
                QString label = bare ? QString() : inner;
                if (label.trimmed().isEmpty()) label = drawingBomLabel(*action);
                if (label.isEmpty()) label = address;
                b.button(address, label);
            } else {
                b.link(address, bare ? address : inner);
            }
            if (bare) b.plain(raw.mid(address.size()));
            break;
        }
        case InlineMatch::Kind::Bold:
        case InlineMatch::Kind::Emphasis: {
            SpanStyle st;
            // Bold and emphasis look the same: both are semi-bold, without italics.
            st.weight = 600;
            b.styled(inner, st);
            break;
        }
        case InlineMatch::Kind::Code: {
            SpanStyle st;
            st.monospace = true;
            st.background = QColor(0, 0, 0, 0x14);
            b.styled(inner, st);
            break;
        }
        }
    }
    // The text after the last match, or all of it when nothing matched.
    b.plain(text.mid(from));
    return out;
}

QString firstLink(const QString &text) {
    for (const InlineMatch &m : inlineMatches(text)) {
        if (m.kind != InlineMatch::Kind::Link && m.kind != InlineMatch::Kind::Bare) continue;
        const QString address = stripTrail(QStringView(text).sliced(m.urlStart, m.urlEnd - m.urlStart));
        if (address.isEmpty() || isImageAddress(address) || drawingBomAction(address)) continue;
        return address;
    }
    return {};
}

} // namespace zelto
