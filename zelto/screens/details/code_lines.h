#pragma once
// The text of the code view as lines, and its colouring computed line by line.
//
// CodeLineStore keeps the text once and only the offsets of its lines. A
// line longer than kMaxRowChars is cut into several rows of the store, so
// that no single row costs much to lay out; every other line is one row.
// Rows are what the view lays out and what the highlighter colours.
//
// CodeScanner is the tokenizer: successive regular-expression matches with
// the plain text between them, for the markup and the generic modes. Its
// state is plain data, so it can stop at any row end and go on from there
// later; a token that runs over a row end (a block comment, a back-quoted
// string, a tag with a quoted value over several lines) carries over.
//
// CodeRowHighlighter colours rows on demand: it keeps the scanner's state at
// the start of each row it has reached, so a row is coloured by going on from
// the nearest known state before it, never from the top again. For large
// texts, a worker walks the whole text once and hands back the state at every
// kCheckpointRows-th row, after which any row is a few rows away from a
// known state.

#include "zelto/screens/details/code_view.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelto {

// `text` with every unpaired surrogate replaced by U+FFFD, so its length
// and offsets stay; the scanner needs valid UTF-16.
QString withValidUtf16(QString text);

class CodeLineStore {
public:
    // Lines longer than this are cut into rows of at most this many characters.
    static constexpr qsizetype kMaxRowChars = 4096;

    // Lines end at line feeds only; a final line feed gives a last empty line.
    explicit CodeLineStore(QString text);

    const QString &text() const { return text_; }
    int lineCount() const { return static_cast<int>(lineStarts_.size()); }
    int rowCount() const;

    // A line's range in the text, without its line feed.
    qsizetype lineStart(int line) const { return lineStarts_[line]; }
    qsizetype lineEnd(int line) const;
    QStringView lineText(int line) const;

    qsizetype rowStart(int row) const;
    qsizetype rowEnd(int row) const;
    QStringView rowText(int row) const;
    int lineOfRow(int row) const { return rowLines_.empty() ? row : rowLines_[row]; }
    int firstRowOfLine(int line) const;
    // Whether `row` starts its line (the gutter numbers only those).
    bool rowStartsLine(int row) const { return row == 0 || lineOfRow(row - 1) != lineOfRow(row); }
    // The row that holds text offset `at` (a line feed belongs to the row before it).
    int rowAt(qsizetype at) const;

private:
    QString text_;
    std::vector<qsizetype> lineStarts_;
    // Only when some line is cut into several rows; else rows are lines.
    std::vector<qsizetype> rowStarts_;
    std::vector<int> rowLines_;
};

// Where the scanner stands: everything before `pos` has been handed out.
// `next*` is the next outer match, once searched for (start -1: not yet;
// start at the text's end: none left). Inside a tag of the markup mode, the
// same for its inner matches, relative to nothing but the tag's own text.
struct CodeScanState {
    qsizetype pos = 0;
    qsizetype nextStart = -1;
    qsizetype nextEnd = -1;
    qsizetype tagStart = -1;
    qsizetype tagEnd = -1;
    qsizetype innerStart = -1;
    qsizetype innerEnd = -1;
    CodeTok nextCls = CodeTok::plain;
    CodeTok innerCls = CodeTok::plain;
    bool nextIsTag = false;
    bool named = false;
};

class CodeScanner {
public:
    // One coloured range of the text.
    struct Token {
        qsizetype start = 0;
        qsizetype end = 0;
        CodeTok cls = CodeTok::plain;
    };

    // Each scanner builds its own expressions, so scanners on different threads share nothing.
    CodeScanner(CodeMode mode, const QString &ext);

    CodeMode mode() const { return mode_; }
    // The tokens that cover [from, to) of `text` (valid UTF-16), cut at both ends, going on
    // from `state` (which must stand at or before `from`); `state` ends at `to`.
    template <typename Emit>
    void scan(const QString &text, CodeScanState &state, qsizetype from, qsizetype to, Emit onToken) const;

private:
    // The token at state.pos, searching for the next match where needed.
    Token current(const QString &text, CodeScanState &state) const;
    // The first non-empty match of `re` in `subject` from `from`, as [start, end); none: {-1, -1}.
    static std::pair<qsizetype, qsizetype> find(const QRegularExpression &re, QStringView subject, qsizetype from);

    CodeMode mode_;
    bool hash_ = false;
    bool dash_ = false;
    QRegularExpression outer_;
    QRegularExpression inner_;
};

template <typename Emit>
void CodeScanner::scan(const QString &text, CodeScanState &state, qsizetype from, qsizetype to, Emit onToken) const {
    // Nothing starts a token at a line feed, so the state may skip the line
    // feed between two rows without changing what comes next.
    state.pos = std::max(state.pos, from);
    while (state.pos < to) {
        const Token token = current(text, state);
        const qsizetype end = std::min(token.end, to);
        onToken(Token{state.pos, end, token.cls});
        state.pos = end;
    }
}

// The rows of one text, coloured on demand. Used on the UI thread only; the
// checkpoints come from `walk`, which may run on any thread.
class CodeRowHighlighter {
public:
    static constexpr int kCheckpointRows = 64;
    // Spans relative to the row's start; adjacent spans may share a class.
    using Spans = std::vector<CodeScanner::Token>;

    CodeRowHighlighter(std::shared_ptr<const CodeLineStore> store, CodeMode mode, const QString &ext);

    // The spans of `row`, or nothing when no known state lies within
    // `maxScanRows` rows before it (the row is shown plain until the
    // checkpoints arrive).
    std::optional<Spans> spansOf(int row, int maxScanRows = INT_MAX);
    // The state at the start of every kCheckpointRows-th row, the text's
    // start included; empty when `cancel` was set on the way.
    static std::vector<CodeScanState> walk(const CodeLineStore &store, CodeMode mode, const QString &ext,
                                           const std::atomic_bool *cancel = nullptr);
    void setCheckpoints(const std::vector<CodeScanState> &checkpoints);
    // How many row-start states are known (for tests).
    int knownStates() const;

private:
    // Makes room for the states of the first `rows` rows.
    void grow(int rows);

    std::shared_ptr<const CodeLineStore> store_;
    CodeScanner scanner_;
    // The state at the start of each row, where `known_` says so.
    std::vector<CodeScanState> states_;
    std::vector<bool> known_;
};

} // namespace zelto
