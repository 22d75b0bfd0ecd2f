/*
 * Cuts a source text into rows and colours any row on demand. The line store holds the one text
 * and the offsets of its lines and rows; the scanner turns that text into coloured tokens from a
 * small resumable state; the row highlighter remembers the state at the start of rows it has
 * reached, so a later request resumes there and not at the top. A separate walk over the whole
 * text yields checkpoint states, which the highlighter takes in to make far rows reachable within
 * its scan limit. Offsets are UTF-16 units, and the text has to be valid UTF-16 before it is
 * scanned.
 */
#include "zelto/screens/details/code_lines.h"

#include <QSet>

#include <algorithm>

namespace zelto {

namespace {

// The JavaScript "." (anything but a line end), written out for PCRE2.
#define CODE_ANY_CHAR "[^\\n\\r\\x{2028}\\x{2029}]"

// One set serves every language, built on first use. The lookup is case-sensitive: "select" and
// "SELECT" are both listed, while "Select" stays plain.
const QSet<QString> &codeKeywords() {
    static const QSet<QString> words = [] {
        const char *list[] = {
            "if", "else", "elif", "for", "while", "do", "switch", "case", "default", "break", "continue", "return",
            "function", "func", "fn", "def", "class", "interface", "enum", "struct", "extends", "implements", "import",
            "from", "export", "package", "use", "namespace", "new", "try", "catch", "finally", "throw", "throws",
            "raise", "except", "with", "as", "in", "is", "not", "and", "or", "const", "let", "var", "final", "static",
            "public", "private", "protected", "async", "await", "yield", "void", "int", "double", "bool", "string",
            "String", "true", "false", "null", "None", "True", "False", "nil", "this", "self", "super", "echo",
            "lambda", "pass", "then", "fi", "esac", "select", "insert", "update", "delete", "where", "join", "left",
            "inner", "group", "order", "by", "values", "into", "create", "table", "SELECT", "INSERT", "UPDATE",
            "DELETE", "FROM", "WHERE", "JOIN", "LEFT", "INNER", "GROUP", "ORDER", "BY", "VALUES", "INTO", "CREATE",
            "TABLE", "AND", "OR", "NOT", "NULL", "AS", "ON", "LIMIT", "typeof", "instanceof", "required", "late",
            "extern", "type", "match"};
        QSet<QString> out;
        for (const char *w : list) out.insert(QString::fromLatin1(w));
        return out;
    }();
    return words;
}

// The extension must come in lower case and without its dot, since the lookup is exact.
bool hashCommentExt(const QString &ext) {
    static const QSet<QString> exts{"py", "sh", "bash", "yaml", "yml", "toml", "rb", "conf", "ini", "env", "php", "ps1", "r"};
    return exts.contains(ext);
}

// The generic scanner, with hash or dash comments where the extension has them.
QString codePattern(bool hash, bool dash) {
    // The leftmost match wins, and at one position the earlier alternative does. So a "#" inside a
    // string stays part of the string, because the match began at the quote. An unclosed block
    // comment runs to the end of the text through "\z".
    QString p = QStringLiteral("/\\*[\\s\\S]*?(?:\\*/|\\z)|//[^\\n]*");
    if (hash) p += QStringLiteral("|#[^\\n]*");
    if (dash) p += QStringLiteral("|--[^\\n]*");
    // The closing quote is optional, so an unfinished string still gets its colour. Double and
    // single quotes stop at the line end, which keeps a stray quote from colouring the rows below;
    // the backtick form may span lines.
    p += QStringLiteral("|\"(?:\\\\" CODE_ANY_CHAR "|[^\"\\\\\\n])*\"?");
    p += QStringLiteral("|'(?:\\\\" CODE_ANY_CHAR "|[^'\\\\\\n])*'?");
    p += QStringLiteral("|`(?:\\\\" CODE_ANY_CHAR "|[^`\\\\])*`?");
    // For "0x1F" the decimal form fails, as there is no word boundary between "0" and "x", and the
    // hex form takes the whole number.
    p += QStringLiteral("|\\b\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?\\b|\\b0x[0-9a-fA-F]+\\b");
    // Names are matched whole even when they end up plain; this keeps the "for" in "format" from
    // being taken as a keyword.
    p += QStringLiteral("|[A-Za-z_$][A-Za-z0-9_$]*");
    return p;
}

#undef CODE_ANY_CHAR

// Markup: a comment or a tag; inside a tag, its brackets, quoted values and names.
const char *const kMarkupOuter = "<!--[\\s\\S]*?(?:-->|\\z)|<[^<>]*>?";
// For <a href="x"> the pieces are "<", "a", "href", the quoted value and ">"; the space and "="
// between them match nothing and come out plain.
const char *const kMarkupInner = "^</?|/?>\\z|\"[^\"]*\"?|'[^']*'?|[A-Za-z_:][\\w:.-]*";

// Tells the class from the first characters alone, which suffices because the pattern has already
// fixed where the token ends. The match must not be empty, as front() reads its first character.
CodeTok codeClassOf(QStringView m, bool hash, bool dash) {
    if (m.startsWith(u"/*") || m.startsWith(u"//")) return CodeTok::comment;
    if (hash && m.startsWith(u'#')) return CodeTok::comment;
    if (dash && m.startsWith(u"--")) return CodeTok::comment;
    const QChar c = m.front();
    if (c == u'"' || c == u'\'' || c == u'`') return CodeTok::string;
    if (c >= u'0' && c <= u'9') return CodeTok::number;
    return codeKeywords().contains(m.toString()) ? CodeTok::keyword : CodeTok::plain;
}

} // namespace

// Replaces each lone surrogate by one replacement character. One unit is swapped for one unit, so
// the length and all offsets stay as they were. The scanner's matches skip PCRE2's own validity
// check and depend on this.
QString withValidUtf16(QString text) {
    if (QStringView(text).isValidUtf16()) return text;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) ++i;
        else if (text[i].isSurrogate()) text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// ---- the store

CodeLineStore::CodeLineStore(QString text) : text_(std::move(text)) {
    // There is at least one line, even for an empty text. "a\nb" gives the starts 0 and 2; a text
    // that ends in a line end gets an empty last line.
    lineStarts_.push_back(0);
    const QStringView all(text_);
    for (qsizetype at = all.indexOf(u'\n'); at >= 0; at = all.indexOf(u'\n', at + 1)) lineStarts_.push_back(at + 1);
    bool anyLong = false;
    for (int line = 0; line < lineCount() && !anyLong; ++line) anyLong = lineEnd(line) - lineStart(line) > kMaxRowChars;
    // With no overlong line, rows are lines and both row vectors stay empty. The row accessors
    // test for that and fall back to the line table.
    if (!anyLong) return;
    for (int line = 0; line < lineCount(); ++line) {
        qsizetype from = lineStart(line);
        const qsizetype end = lineEnd(line);
        for (;;) {
            // Recorded before the length test, so an empty line also gets its row. A line of 2 *
            // kMaxRowChars + 10 characters without blanks or surrogates gives three rows, the last
            // with 10 characters.
            rowStarts_.push_back(from);
            rowLines_.push_back(line);
            if (end - from <= kMaxRowChars) break;
            // Cut after a space near the limit where there is one, and never inside a surrogate pair.
            qsizetype cut = from + kMaxRowChars;
            for (qsizetype back = cut; back > cut - 256; --back)
                if (text_[back - 1] == u' ' || text_[back - 1] == u'\t') {
                    cut = back;
                    break;
                }
            // The index is within the text: this point is reached only if the line goes on beyond
            // the limit.
            if (text_[cut].isLowSurrogate()) --cut;
            from = cut;
        }
    }
}

// The line end character itself is left out; the last line ends with the text.
qsizetype CodeLineStore::lineEnd(int line) const {
    return line + 1 < lineCount() ? lineStarts_[line + 1] - 1 : text_.size();
}

QStringView CodeLineStore::lineText(int line) const {
    return QStringView(text_).mid(lineStart(line), lineEnd(line) - lineStart(line));
}

int CodeLineStore::rowCount() const {
    return rowStarts_.empty() ? lineCount() : static_cast<int>(rowStarts_.size());
}

qsizetype CodeLineStore::rowStart(int row) const { return rowStarts_.empty() ? lineStarts_[row] : rowStarts_[row]; }

// Rows cut from one line touch, so such a row ends where the next begins. The last row of a line
// ends before the line end character.
qsizetype CodeLineStore::rowEnd(int row) const {
    if (rowStarts_.empty()) return lineEnd(row);
    return row + 1 < rowCount() && rowLines_[row + 1] == rowLines_[row] ? rowStarts_[row + 1] : lineEnd(rowLines_[row]);
}

QStringView CodeLineStore::rowText(int row) const {
    return QStringView(text_).mid(rowStart(row), rowEnd(row) - rowStart(row));
}

int CodeLineStore::firstRowOfLine(int line) const {
    if (rowLines_.empty()) return line;
    return static_cast<int>(std::lower_bound(rowLines_.begin(), rowLines_.end(), line) - rowLines_.begin());
}

// Finds the last row that starts at or before the offset. A negative offset counts as 0, and since
// the first start is 0 the result is never below 0. With the starts 0 and 2, offset 1, the line
// end, belongs to row 0.
int CodeLineStore::rowAt(qsizetype at) const {
    const std::vector<qsizetype> &starts = rowStarts_.empty() ? lineStarts_ : rowStarts_;
    const auto it = std::upper_bound(starts.begin(), starts.end(), std::max<qsizetype>(at, 0));
    return static_cast<int>(it - starts.begin()) - 1;
}

// ---- the scanner

CodeScanner::CodeScanner(CodeMode mode, const QString &ext) : mode_(mode) {
    if (mode_ == CodeMode::markup) {
        outer_ = QRegularExpression(QString::fromLatin1(kMarkupOuter));
        inner_ = QRegularExpression(QString::fromLatin1(kMarkupInner));
    } else if (mode_ == CodeMode::code) {
        hash_ = hashCommentExt(ext);
        dash_ = ext == QLatin1String("sql");
        outer_ = QRegularExpression(codePattern(hash_, dash_));
    }
}

// Offsets in the result are relative to the subject, and -1 for both means no match. The start is
// passed as an offset instead of shortening the subject, so "^" and "\b" still judge by the real
// text before it.
std::pair<qsizetype, qsizetype> CodeScanner::find(const QRegularExpression &re, QStringView subject, qsizetype from) {
    // None of the expressions matches empty; should one ever, it is skipped like a global match would.
    for (qsizetype at = from; at <= subject.size();) {
        // The texts are made valid UTF-16 once, up front (see withValidUtf16), so
        // each match need not check the whole subject again.
        const QRegularExpressionMatch m =
            re.match(subject, at, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.hasMatch()) break;
        if (m.capturedLength() > 0) return {m.capturedStart(), m.capturedEnd()};
        at = m.capturedStart() + 1;
    }
    return {-1, -1};
}

// Gives the token at s.pos without moving s.pos; what it changes in the state is the cached
// matches. The token may begin before s.pos and end well past the current row, as with a block
// comment over many rows, whose cached match lets the next row go on inside it.
CodeScanner::Token CodeScanner::current(const QString &text, CodeScanState &s) const {
    const qsizetype size = text.size();
    if (mode_ == CodeMode::plain) return {s.pos, size, CodeTok::plain};
    for (;;) {
        if (s.tagStart >= 0) {
            if (s.pos >= s.tagEnd) {
                s.tagStart = s.tagEnd = s.innerStart = s.innerEnd = -1;
                continue;
            }
            if (s.innerStart >= 0 && s.pos >= s.innerEnd) s.innerStart = s.innerEnd = -1;
            if (s.innerStart < 0) {
                // The inner expressions see the tag's text alone: "^" is its start, "\z" its end.
                const QStringView tag = QStringView(text).mid(s.tagStart, s.tagEnd - s.tagStart);
                const auto [start, end] = find(inner_, tag, s.pos - s.tagStart);
                if (start < 0) {
                    // No piece is left: the mark at the tag's end makes the rest of the tag plain
                    // and spares further searches.
                    s.innerStart = s.innerEnd = s.tagEnd;
                } else {
                    s.innerStart = s.tagStart + start;
                    s.innerEnd = s.tagStart + end;
                    const QStringView piece = tag.mid(start, end - start);
                    if (piece.startsWith(u'<') || piece.endsWith(u'>')) s.innerCls = CodeTok::tag;
                    else if (piece.startsWith(u'"') || piece.startsWith(u'\'')) s.innerCls = CodeTok::string;
                    else if (!s.named) {
                        s.named = true;
                        s.innerCls = CodeTok::tag;
                    } else s.innerCls = CodeTok::attr;
                }
            }
            if (s.pos < s.innerStart || s.innerStart == s.tagEnd) return {s.pos, s.innerStart, CodeTok::plain};
            return {s.innerStart, s.innerEnd, s.innerCls};
        }
        // A passed match is dropped, but not the mark at the text's end, which records that
        // nothing more will match.
        if (s.nextStart >= 0 && s.pos >= s.nextEnd && s.nextStart < size) s.nextStart = s.nextEnd = -1;
        if (s.nextStart < 0) {
            const auto [start, end] = find(outer_, text, s.pos);
            if (start < 0) {
                s.nextStart = s.nextEnd = size;
                s.nextIsTag = false;
            } else {
                s.nextStart = start;
                s.nextEnd = end;
                const QStringView m = QStringView(text).mid(start, end - start);
                if (mode_ == CodeMode::markup) {
                    s.nextIsTag = !m.startsWith(u"<!--");
                    s.nextCls = s.nextIsTag ? CodeTok::tag : CodeTok::comment;
                } else {
                    s.nextIsTag = false;
                    s.nextCls = codeClassOf(m, hash_, dash_);
                }
            }
        }
        // In "x = 1" the search from offset 1 finds the number at 4 to 5. First the gap 1 to 4 is
        // returned as plain, then the number comes from the cached match without a second search.
        if (s.pos < s.nextStart) return {s.pos, s.nextStart, CodeTok::plain};
        if (!s.nextIsTag) return {s.nextStart, s.nextEnd, s.nextCls};
        // Moves the match from the outer level to the tag level and loops to cut it into pieces.
        // Clearing the outer match makes the search start afresh behind the tag.
        s.tagStart = s.nextStart;
        s.tagEnd = s.nextEnd;
        s.innerStart = s.innerEnd = -1;
        s.named = false;
        s.nextStart = s.nextEnd = -1;
    }
}

// ---- rows coloured on demand

CodeRowHighlighter::CodeRowHighlighter(std::shared_ptr<const CodeLineStore> store, CodeMode mode, const QString &ext)
    : store_(std::move(store)), scanner_(mode, ext) {}

// Colours one row, with spans relative to the row's start. Returns nothing when no state is known
// within maxScanRows rows above, which bounds the work of a call. With a limit of 2, row 10 can be
// reached from a known row 8 but not from row 7.
std::optional<CodeRowHighlighter::Spans> CodeRowHighlighter::spansOf(int row, int maxScanRows) {
    const CodeLineStore &store = *store_;
    const qsizetype rowStart = store.rowStart(row);
    const qsizetype rowEnd = store.rowEnd(row);
    if (scanner_.mode() == CodeMode::plain) {
        if (rowEnd == rowStart) return Spans{};
        return Spans{{0, rowEnd - rowStart, CodeTok::plain}};
    }
    // Room for this row's state and the next one's, which is stored below. It also marks row 0 as
    // known, so the search upwards has an end.
    grow(row + 2);
    int from = row;
    while (!known_[from]) {
        if (row - from >= maxScanRows) return std::nullopt;
        --from;
    }
    CodeScanState state = states_[from];
    const auto skip = [](const CodeScanner::Token &) {};
    for (int r = from; r < row; ++r) {
        scanner_.scan(store.text(), state, store.rowStart(r), store.rowEnd(r), skip);
        // Each state passed on the way is kept, so neighbouring rows need no second scan.
        states_[r + 1] = state;
        known_[r + 1] = true;
    }
    Spans out;
    scanner_.scan(store.text(), state, rowStart, rowEnd, [&](const CodeScanner::Token &t) {
        out.push_back({t.start - rowStart, t.end - rowStart, t.cls});
    });
    if (row + 1 < store.rowCount()) {
        states_[row + 1] = state;
        known_[row + 1] = true;
    }
    return out;
}

// Records the state before every kCheckpointRows-th row, so entry i belongs to row i *
// kCheckpointRows. It touches no highlighter, just the const store and the flag. A cancelled walk
// returns an empty list, never a partial one.
std::vector<CodeScanState> CodeRowHighlighter::walk(const CodeLineStore &store, CodeMode mode, const QString &ext,
                                                    const std::atomic_bool *cancel) {
    const CodeScanner scanner(mode, ext);
    std::vector<CodeScanState> out;
    out.reserve(store.rowCount() / kCheckpointRows + 1);
    CodeScanState state;
    const auto skip = [](const CodeScanner::Token &) {};
    for (int row = 0; row < store.rowCount(); ++row) {
        if (row % kCheckpointRows == 0) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return {};
            out.push_back(state);
        }
        scanner.scan(store.text(), state, store.rowStart(row), store.rowEnd(row), skip);
    }
    return out;
}

// The checkpoints must come from a walk over the same text with the same mode and extension, as
// the states hold absolute offsets into it.
void CodeRowHighlighter::setCheckpoints(const std::vector<CodeScanState> &checkpoints) {
    if (scanner_.mode() == CodeMode::plain) return;
    grow(store_->rowCount());
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        const size_t row = i * kCheckpointRows;
        if (row >= states_.size()) break;
        states_[row] = checkpoints[i];
        known_[row] = true;
    }
}

void CodeRowHighlighter::grow(int rows) {
    // States are kept only as far down as rows have been reached, so a large
    // text does not pay for all its rows on its first screen.
    const size_t want = std::min<size_t>(std::max(rows, 1), store_->rowCount());
    if (want <= states_.size()) return;
    // At least doubles the size, up to the row count, so that scrolling down row by row does not
    // resize each time: 100 states asked for 101 become 200 if there are that many rows.
    const size_t size = std::max(want, std::min<size_t>(states_.size() * 2, store_->rowCount()));
    states_.resize(size);
    known_.resize(size, false);
    // The default state is the right one for the start of the text, so row 0 needs no scan.
    known_[0] = true;
}

int CodeRowHighlighter::knownStates() const { return static_cast<int>(std::count(known_.begin(), known_.end(), true)); }

} // namespace zelto
