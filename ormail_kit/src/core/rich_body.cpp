/*
 * Keeps a mail body as plain text plus two parallel lists, style bits and link ids, with one entry
 * per UTF-16 unit. A text change from the field enters through setValue, where _remap finds the
 * changed part and shifts both lists to match. Operations that build a new text prepare the lists
 * themselves and go through _writeIds, which makes setValue skip that step. List markers are
 * ordinary characters at the start of a line, so list kinds are read back from the text. toHtml
 * and _importHtml translate between this model and a small set of tags.
 */
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/core/format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ormail_kit {

namespace {

const QString kBullet = QStringLiteral("\u2022 ");

// Anchored at the line start and in need of digits, a dot and a space: "12. x" matches, "3.14"
// does not.
const QRegularExpression &numPrefix() {
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\. "));
    return re;
}

// Equal leading units of `a` and `b` (at most n), compared a block at a time.
int commonPrefix(const QChar *a, const QChar *b, int n) {
    // Whole blocks are skipped while equal; the unit loop then finds the exact spot. With n = 100
    // and the first difference at 70, one block passes, a second would not fit, and the loop walks
    // from 64 to 70.
    constexpr int kBlock = 64;
    int i = 0;
    while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock * sizeof(QChar)) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Equal trailing units before the ends `aEnd` and `bEnd` (at most n).
int commonSuffix(const QChar *aEnd, const QChar *bEnd, int n) {
    // The pointers stand one past the last unit, so both loops step backwards; n keeps them from
    // reading before the start of either text.
    constexpr int kBlock = 64;
    int i = 0;
    while (i + kBlock <= n && std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock * sizeof(QChar)) == 0) i += kBlock;
    while (i < n && aEnd[-1 - i] == bEnd[-1 - i]) ++i;
    return i;
}

int clampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

RichBodyController::RichBodyController(QObject *parent) : QObject(parent) {}

// ---- the per-unit data

void RichBodyController::_fit(int n) {
    // Cuts or pads both lists to n entries; padded units have no style and no link. The direct
    // indexing elsewhere relies on this having run for the current text length.
    _flags.resize(size_t(n), 0);
    _linkIds.resize(size_t(n), 0);
}

// An index outside the list gives 0, so callers may ask for the unit before the caret even when
// the caret is at 0.
int RichBodyController::_flagAt(int index) const {
    return index >= 0 && index < int(_flags.size()) ? _flags[size_t(index)] : 0;
}

int RichBodyController::_linkIdAt(int index) const {
    return index >= 0 && index < int(_linkIds.size()) ? _linkIds[size_t(index)] : 0;
}

// Ids count from 1, with 0 for no link: id 1 is the table's first entry.
QString RichBodyController::_linkAt(int index) const {
    const int id = _linkIdAt(index);
    return id > 0 && id <= int(_linkTable.size()) ? _linkTable[id - 1] : QString();
}

// A known address gets its existing id back, so two units with equal ids have equal links and runs
// can be compared by number instead of by string.
int RichBodyController::_linkId(const QString &url) {
    if (url.isEmpty()) return 0;
    const qsizetype at = _linkTable.indexOf(url);
    if (at >= 0) return int(at) + 1;
    _linkTable.append(url);
    return int(_linkTable.size());
}

QStringList RichBodyController::links() const {
    QStringList out;
    out.reserve(qsizetype(_linkIds.size()));
    for (size_t i = 0; i < _linkIds.size(); ++i) out.append(_linkAt(int(i)));
    return out;
}

// Two kinds of call meet here. For an outside edit the lists still describe the old text, so
// _remap has to run before text_ is replaced. During _writeIds they already describe the new one,
// and a leftover hint is dropped because it belongs to a text that is going away.
void RichBodyController::setValue(const QString &text, RichSelection selection, RichRange composing) {
    if (_writing) _hint = {};
    lastChange_ = _writing ? RichRange{} : _remap(text_, text);
    const bool same = text == text_ && selection == selection_ && composing == composing_;
    text_ = text;
    selection_ = selection;
    composing_ = composing;
    // A write by the controller is announced even when text and selection are equal, since styles
    // or links may differ.
    if (!same || _writing) emit changed();
}

// Treats the edit as one replaced stretch between an equal start of p units and an equal end of s
// units, and returns that stretch in the new text. "abc" to "abXc" gives p = 2, s = 1, nothing
// removed, one unit inserted and the range 2 to 3. A pure deletion gives an empty range.
RichRange RichBodyController::_remap(const QString &oldText, const QString &newText) {
    const int oldLen = int(oldText.size()), newLen = int(newText.size());
    _fit(oldLen);
    // Taken out before the early return, so a hint serves one call and cannot be applied to a
    // later edit.
    const EditHint hint = std::exchange(_hint, EditHint{});
    // A mere caret or composing change ends here and leaves _pending as it is.
    if (oldText == newText) return {};
    const int shorter = std::min(oldLen, newLen);
    // A field's report of where the edit lies (it tells where the texts may
    // differ) shortens both scans; the result is that of the full scans.
    const bool hinted = hint.position >= 0 && hint.removed >= 0 && hint.added >= 0 && hint.position + hint.removed <= oldLen &&
                        oldLen - hint.removed == newLen - hint.added;
    // The hint counts only if it fits both lengths: from 10 units with 2 removed and 3 added, the
    // new text must have 11.
    const int before = hinted ? std::min(hint.position, shorter) : 0;  // known equal at the start
    int p = before + commonPrefix(oldText.constData() + before, newText.constData() + before, shorter - before);
    // Never cut a surrogate pair: the changed part holds both of its halves.
    if (p > 0 && QChar::isHighSurrogate(newText[p - 1].unicode())) --p;
    // The end may use only what the start has left of the shorter text, or the two would overlap.
    // For "aa" to "aaa", p is 2 and nothing remains for s, which leaves one inserted unit.
    const int after = hinted ? std::min(oldLen - hint.position - hint.removed, shorter - p) : 0;  // known equal at the end
    int s = after + commonSuffix(oldText.constData() + oldLen - after, newText.constData() + newLen - after, shorter - p - after);
    // The same rule at the other end: a suffix that begins with a low surrogate gives it up to the
    // changed part.
    if (s > 0 && QChar::isLowSurrogate(newText[newLen - s].unicode())) --s;
    // New text takes the style chosen at the caret, else that of the unit before it, or 0 at the
    // very start. Links are not inherited: inserted units get id 0.
    const int base = _pending >= 0 ? _pending : _flagAt(p - 1);
    const int removed = oldLen - s - p;
    const int inserted = newLen - p - s;
    // One shift of each list: overwrite what both share, then grow or shrink.
    const int common = std::min(removed, inserted);
    // Entries before p and behind the changed part keep their values. With 3 removed and 5
    // inserted, 3 are overwritten here and 2 are inserted below.
    std::fill(_flags.begin() + p, _flags.begin() + p + common, std::uint8_t(base));
    std::fill(_linkIds.begin() + p, _linkIds.begin() + p + common, 0);
    if (removed > inserted) {
        _flags.erase(_flags.begin() + p + common, _flags.begin() + p + removed);
        _linkIds.erase(_linkIds.begin() + p + common, _linkIds.begin() + p + removed);
    } else if (inserted > removed) {
        _flags.insert(_flags.begin() + p + common, size_t(inserted - common), std::uint8_t(base));
        _linkIds.insert(_linkIds.begin() + p + common, size_t(inserted - common), 0);
    }
    // The chosen style is used up by one text change; further typing inherits it from the unit
    // just inserted.
    _pending = -1;
    _fit(newLen);
    return {p, p + inserted};
}

// Takes links as strings because the table is emptied first, which makes all earlier ids
// meaningless.
void RichBodyController::_write(QString text, std::vector<int> flags, const QStringList &links, RichSelection selection) {
    _linkTable.clear();
    std::vector<int> ids;
    ids.reserve(size_t(links.size()));
    // Neighbours mostly share their link: look the table up only when it changes.
    QString last;
    // Id 0 pairs with the empty `last`, so leading units without a link need no lookup.
    int lastId = 0;
    for (const QString &url : links) {
        if (url != last) {
            last = url;
            lastId = _linkId(url);
        }
        ids.push_back(lastId);
    }
    _writeIds(std::move(text), std::move(flags), std::move(ids), selection);
}

// The ids passed in must belong to the present _linkTable, which is not touched here. The
// composing range is reset along with the text.
void RichBodyController::_writeIds(QString text, std::vector<int> flags, std::vector<int> linkIds, RichSelection selection) {
    // Has to be set before setValue; otherwise _remap would shift the lists just stored as if they
    // still described the old text.
    _writing = true;
    _flags.assign(flags.begin(), flags.end());
    _linkIds = std::move(linkIds);
    _linkIds.resize(_flags.size(), 0);
    _fit(int(text.size()));
    setValue(text, selection, {});
    _writing = false;
}

// ---- lines and prefixes

std::vector<RichBodyController::LineRange> RichBodyController::_lines() const {
    std::vector<LineRange> out;
    int start = 0;
    for (int i = 0; i < int(text_.size()); ++i)
        if (text_[i] == QLatin1Char('\n')) {
            out.push_back({start, i});
            start = i + 1;
        }
    out.push_back({start, int(text_.size())});
    return out;
}

// The kinds are 0 for none, 1 for a bullet and 2 for a number; toHtml uses them as indexes into
// its tag tables.
int RichBodyController::_prefixKind(QStringView line) {
    if (line.startsWith(kBullet)) return 1;
    return numPrefix().match(line).hasMatch() ? 2 : 0;
}

// The length includes the trailing space: 2 for a bullet, 4 for "12. ".
int RichBodyController::_prefixLen(QStringView line) {
    if (line.startsWith(kBullet)) return 2;
    const auto m = numPrefix().match(line);
    return m.hasMatch() ? int(m.capturedLength(0)) : 0;
}

// Rebuilds the text line by line, replacing each old prefix with what the chooser returns. The
// chooser gets the line index, the whole line and the old prefix length, and is called once per
// line from top to bottom. Line feeds and prefixes carry no style or link; the content behind a
// prefix keeps its entries.
void RichBodyController::_rebuildPrefixes(const std::function<QString(int, QStringView, int)> &chooser) {
    const std::vector<LineRange> lines = _lines();
    const int len = int(text_.size());
    _fit(len);
    RichSelection sel = selection_.valid() ? selection_ : RichSelection::collapsed(len);
    const int oldStart = clampTo(sel.start(), 0, len), oldEnd = clampTo(sel.end(), 0, len);
    QString out;
    std::vector<int> flags;
    std::vector<int> links;
    out.reserve(len + 8);
    std::vector<int> contentAt(lines.size()), oldContent(lines.size()), contentLen(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineRange &r = lines[i];
        if (i > 0) {
            out += QLatin1Char('\n');
            flags.push_back(0);
            links.push_back(0);
        }
        const QStringView line = QStringView(text_).mid(r.start, r.end - r.start);
        const int old = _prefixLen(line);
        const QString prefix = chooser(int(i), line, old);
        out += prefix;
        flags.insert(flags.end(), size_t(prefix.size()), 0);
        links.insert(links.end(), size_t(prefix.size()), 0);
        // Where the content begins in the new text, where it began in the old one, and its length:
        // all that `map` needs to move the selection.
        contentAt[i] = int(out.size());
        oldContent[i] = r.start + old;
        contentLen[i] = r.end - r.start - old;
        out += line.mid(old);
        flags.insert(flags.end(), _flags.begin() + (r.start + old), _flags.begin() + r.end);
        links.insert(links.end(), _linkIds.begin() + (r.start + old), _linkIds.begin() + r.end);
    }
    // A position keeps its distance from the start of its line's content. With "• ab" and the
    // caret at 3, removing the bullet gives 0 + (3 - 2) = 1. A caret inside the old prefix moves
    // to the start of the content.
    const auto map = [&](int pos) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].end >= pos) return contentAt[i] + clampTo(pos - oldContent[i], 0, contentLen[i]);
        return int(out.size());
    };
    // An unchanged text is neither written nor announced, so a caller that altered styles has to
    // emit changed() itself.
    if (out == text_) return;
    const int newStart = map(oldStart), newEnd = map(oldEnd);
    _writeIds(std::move(out), std::move(flags), std::move(links), {newStart, newEnd});
}

// ---- the toolbar's operations

int RichBodyController::styleAtCursor() const {
    // A style chosen for the next typing wins over the text. A caret reports the unit before it; a
    // range reports only the styles all its units share, so bold italic next to bold gives bold.
    if (_pending >= 0) return _pending;
    if (!selection_.valid()) return 0;
    if (selection_.isCollapsed()) return _flagAt(selection_.base - 1);
    const int end = std::min(selection_.end(), int(_flags.size()));
    if (selection_.start() >= end) return 0;
    int all = kBold | kItalic | kUnderline;
    for (int i = selection_.start(); i < end; ++i) all &= _flags[size_t(i)];
    return all;
}

void RichBodyController::toggle(int flag) {
    if (selection_.valid() && !selection_.isCollapsed()) {
        const int start = selection_.start(), end = selection_.end();
        // The flag is removed only if the whole range has it; a mixed range gets it throughout,
        // and a second call then removes it.
        bool set = true;
        for (int i = start; i < end && set; ++i) set = (_flagAt(i) & flag) != 0;
        for (int i = start; i < std::min(end, int(_flags.size())); ++i)
            _flags[size_t(i)] = std::uint8_t(set ? _flags[size_t(i)] & ~flag : _flags[size_t(i)] | flag);
    } else {
        // With no range the text stays untouched: the style is kept in _pending for _remap to give
        // to the next inserted text. Without a valid selection the end of the text counts as the
        // caret.
        const int p = selection_.valid() ? selection_.base : int(text_.size());
        const int base = _pending >= 0 ? _pending : _flagAt(p - 1);
        _pending = base ^ flag;
    }
    emit changed();
}

void RichBodyController::toggleList(bool numbered) {
    const std::vector<LineRange> lines = _lines();
    const int len = int(text_.size());
    const RichSelection sel = selection_.valid() ? selection_ : RichSelection::collapsed(len);
    const int start = clampTo(sel.start(), 0, len), end = clampTo(sel.end(), 0, len);
    std::vector<bool> affected(lines.size());
    int first = -1;
    bool allDone = true;
    const int wanted = numbered ? 2 : 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Both ends are inclusive, so a caret on an empty line selects that line, and a range that
        // stops right at a line's start includes it.
        affected[i] = lines[i].end >= start && lines[i].start <= end;
        if (!affected[i]) continue;
        if (first < 0) first = int(i);
        if (_prefixKind(QStringView(text_).mid(lines[i].start, lines[i].end - lines[i].start)) != wanted) allDone = false;
    }
    // Numbering goes on from the line directly above: if that one starts with "3. ", the first
    // affected line gets "4. ".
    int counter = 1;
    if (first > 0) {
        const LineRange &above = lines[size_t(first - 1)];
        const auto m = numPrefix().match(QStringView(text_).mid(above.start, above.end - above.start));
        if (m.hasMatch()) counter = m.captured(1).toInt() + 1;
    }
    // If the affected lines all have the wanted kind, their prefixes go; otherwise they get new
    // ones, which also turns bullets into numbers and back. Other lines keep their prefix, so
    // numbers below the selection are not recounted. The counter relies on the top to bottom
    // calls.
    _rebuildPrefixes([&](int index, QStringView line, int old) -> QString {
        if (!affected[size_t(index)]) return line.left(old).toString();
        if (allDone) return QString();
        if (!numbered) return kBullet;
        return QString::number(counter++) + QStringLiteral(". ");
    });
}

void RichBodyController::clearFormat() {
    if (!selection_.valid()) return;
    const int len = int(text_.size());
    _fit(len);
    // A bare caret clears the whole text, a range only its own units. The lists are cleared before
    // _rebuildPrefixes, which copies them into the new text.
    const int start = selection_.isCollapsed() ? 0 : clampTo(selection_.start(), 0, len);
    const int end = selection_.isCollapsed() ? len : clampTo(selection_.end(), 0, len);
    for (int i = start; i < end; ++i) {
        _flags[size_t(i)] = 0;
        _linkIds[size_t(i)] = 0;
    }
    _pending = -1;
    const std::vector<LineRange> lines = _lines();
    _rebuildPrefixes([&](int index, QStringView line, int old) -> QString {
        const LineRange &r = lines[size_t(index)];
        // Prefixes go from whole lines that the range touches, even if it covers only part of
        // their content.
        return r.end >= start && r.start <= end ? QString() : line.left(old).toString();
    });
    // Needed when no prefix was removed, as _rebuildPrefixes then returns without a signal.
    emit changed();
}

void RichBodyController::applyLink(const QString &url) {
    if (!selection_.valid()) return;
    const int len = int(text_.size());
    _fit(len);
    if (!selection_.isCollapsed()) {
        // An empty address has id 0, so applying it to a range takes the links away.
        const int id = _linkId(url);
        for (int i = selection_.start(); i < std::min(selection_.end(), len); ++i) _linkIds[size_t(i)] = id;
        emit changed();
        return;
    }
    // Without a range the address itself is inserted as linked text, in the style of the unit
    // before it, and the caret goes behind it. Writing through _writeIds keeps the new link ids,
    // which _remap would set to 0.
    const int at = clampTo(selection_.base, 0, len);
    const int style = _flagAt(at - 1);
    std::vector<int> flags(_flags.begin(), _flags.end());
    std::vector<int> links = _linkIds;
    flags.insert(flags.begin() + at, size_t(url.size()), style);
    links.insert(links.begin() + at, size_t(url.size()), _linkId(url));
    _writeIds(text_.left(at) + url + text_.mid(at), std::move(flags), std::move(links),
           RichSelection::collapsed(at + int(url.size())));
}

std::vector<RichRun> RichBodyController::buildTextSpan(bool withComposing) const {
    std::vector<RichRun> runs;
    const int len = int(text_.size());
    const bool useComposing = withComposing && composing_.valid();
    // The composing range is half-open: 2 to 4 marks units 2 and 3. Its borders split runs even
    // where style and link stay the same.
    auto composingAt = [&](int i) { return useComposing && i >= composing_.start && i < composing_.end; };
    int i = 0;
    while (i < len) {
        RichRun run{i, 0, _flagAt(i), _linkAt(i), composingAt(i)};
        int j = i + 1;
        const int id = _linkIdAt(i);
        while (j < len && _flagAt(j) == run.flags && composingAt(j) == run.composing && _linkIdAt(j) == id) ++j;
        run.length = j - i;
        runs.push_back(std::move(run));
        i = j;
    }
    return runs;
}

// ---- HTML

QString RichBodyController::_inlineHtml(int start, int end) const {
    // Cuts the stretch into runs of equal style and link. Tags are wrapped from the inside out,
    // bold, italic, underline, then the link, so they always nest properly.
    QString out;
    int i = start;
    while (i < end) {
        const int f = _flagAt(i);
        const QString link = _linkAt(i);
        const int id = _linkIdAt(i);
        int j = i + 1;
        while (j < end && _flagAt(j) == f && _linkIdAt(j) == id) ++j;
        QString run = escapeHtml(text_.mid(i, j - i));
        if (f & kBold) run = QStringLiteral("<b>") + run + QStringLiteral("</b>");
        if (f & kItalic) run = QStringLiteral("<i>") + run + QStringLiteral("</i>");
        if (f & kUnderline) run = QStringLiteral("<u>") + run + QStringLiteral("</u>");
        if (!link.isEmpty()) run = QStringLiteral("<a href=\"") + escapeHtml(link) + QStringLiteral("\">") + run + QStringLiteral("</a>");
        out += run;
        i = j;
    }
    return out;
}

QString RichBodyController::toHtml() const {
    // A text of white space only counts as empty, so it yields no markup at all.
    if (text_.trimmed().isEmpty()) return {};
    const std::vector<LineRange> lines = _lines();
    QString out;
    int previous = 0;
    static const char *const open[] = {"", "<ul>", "<ol>"};
    static const char *const close[] = {"", "</ul>", "</ol>"};
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineRange &r = lines[i];
        const QStringView line = QStringView(text_).mid(r.start, r.end - r.start);
        const int kind = _prefixKind(line);
        // On a change of kind the old list closes before the new one opens. Kind 0 has empty
        // strings in both tables, so plain lines need no case of their own.
        if (kind != previous) {
            out += QLatin1String(close[previous]);
            out += QLatin1String(open[kind]);
        }
        // The prefix is left out because the list item stands for it; the number written in the
        // text is not passed on.
        const QString inner = _inlineHtml(r.start + _prefixLen(line), r.end);
        if (kind != 0) {
            out += QStringLiteral("<li>") + inner + QStringLiteral("</li>");
        } else {
            out += inner;
            if (i + 1 < lines.size()) out += QStringLiteral("<br>");
        }
        previous = kind;
    }
    // Closes a list that runs to the last line, where no further change of kind follows.
    out += QLatin1String(close[previous]);
    return out;
}

bool RichBodyController::setHtml(const QString &html) {
    ImportedHtml imported = _importHtml(html);
    // Read before the text is moved away on the next line; the caret goes to the end.
    const int end = int(imported.text.size());
    _write(std::move(imported.text), std::move(imported.flags), std::move(imported.links), RichSelection::collapsed(end));
    return imported.hasImage;
}

QString _unescapeHtml(QString text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Must come last. Done first, an escaped ampersand followed by "lt;" would turn into a
    // less-than sign instead of staying the text "&lt;".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Walks the tags from left to right and appends the text between them with the style and link then
// open. The text, flags and links of the result stay equally long throughout, which the clean-up
// at the end and _write depend on.
ImportedHtml _importHtml(const QString &html) {
    // Removed together with their content, which would otherwise be imported as visible text.
    static const QRegularExpression scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<(/?)\\s*([a-zA-Z0-9]+)([^>]*)>"));
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*[\"']([^\"']*)[\"']"), QRegularExpression::CaseInsensitiveOption);
    QString source = html;
    source.remove(scripts);
    // The editor makes one line break of CR LF and of a lone CR: so does the model.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    ImportedHtml out;
    // Depths rather than switches: with b inside strong, closing the inner one leaves 1 and the
    // text stays bold.
    int bold = 0, italic = 0, underline = 0;
    QString link;
    struct OpenList {
        int kind;
        int counter;
    };
    std::vector<OpenList> lists;
    const auto cur = [&] { return (bold > 0 ? 1 : 0) | (italic >= 1 ? 2 : 0) | (underline >= 1 ? 4 : 0); };
    const auto put = [&](const QString &t) {
        out.text += t;
        out.flags.insert(out.flags.end(), size_t(t.size()), cur());
        out.links.insert(out.links.size(), t.size(), link);
    };
    // For line feeds and list markers, which get neither style nor link even inside open tags.
    const auto putRaw = [&](const QString &t) {
        out.text += t;
        out.flags.insert(out.flags.end(), size_t(t.size()), 0);
        out.links.insert(out.links.size(), t.size(), QString());
    };
    // Starts a new line only if the text is not already at one, so nested blocks that open or
    // close together make a single break.
    const auto lineRule = [&] {
        if (!out.text.isEmpty() && !out.text.endsWith(QLatin1Char('\n'))) putRaw(QStringLiteral("\n"));
    };
    // A closing tag without an opening one is ignored, so a depth never falls below 0.
    const auto count = [](int &n, bool closing) {
        if (!closing) ++n;
        else if (n > 0) --n;
    };

    qsizetype at = 0;
    auto it = tag.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(0) > at) put(_unescapeHtml(source.mid(at, m.capturedStart(0) - at)));
        at = m.capturedEnd(0);
        const bool closing = !m.capturedView(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("b") || name == QLatin1String("strong")) count(bold, closing);
        else if (name == QLatin1String("i") || name == QLatin1String("em")) count(italic, closing);
        else if (name == QLatin1String("u")) count(underline, closing);
        else if (name == QLatin1String("a")) {
            if (closing) link.clear();
            else {
                const auto h = href.match(m.capturedView(3));
                // An anchor without a quoted href sets no link, and ends one left open before it.
                link = h.hasMatch() ? _unescapeHtml(h.captured(1)) : QString();
            }
        } else if (name == QLatin1String("br")) putRaw(QStringLiteral("\n"));
        else if (name == QLatin1String("img")) out.hasImage = true;
        else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
            // Each open list has its own counter, so an outer numbered list goes on where it was
            // after an inner one closes.
            if (!closing) lists.push_back({name == QLatin1String("ul") ? 1 : 2, 0});
            else if (!lists.empty()) lists.pop_back();
            lineRule();
        } else if (name == QLatin1String("li")) {
            lineRule();
            if (!closing) {
                // An item outside a list is shown with a bullet. Numbers are raised before use, so
                // the first is 1.
                if (lists.empty()) putRaw(kBullet);
                else if (lists.back().kind == 2) putRaw(QString::number(++lists.back().counter) + QStringLiteral(". "));
                else {
                    ++lists.back().counter;
                    putRaw(kBullet);
                }
            }
        } else {
            static const QStringList blocks = {QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("tr"),
                                               QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"),
                                               QStringLiteral("h4"), QStringLiteral("h5"),  QStringLiteral("h6")};
            // Other tags have no effect, while the text between them is still taken.
            if (blocks.contains(name)) lineRule();
        }
    }
    // The rest behind the last tag, or the whole source if it has none.
    if (at < source.size()) put(_unescapeHtml(source.mid(at)));

    // Runs of three or more line feeds become two.
    QString text;
    std::vector<int> flags;
    QStringList links;
    text.reserve(out.text.size());
    flags.reserve(out.flags.size());
    links.reserve(out.links.size());
    // Counts feeds in a row and skips from the third on, so four become two. Copying unit by unit
    // drops the matching flag and link too.
    int feeds = 0;
    for (qsizetype i = 0; i < out.text.size(); ++i) {
        feeds = out.text[i] == QLatin1Char('\n') ? feeds + 1 : 0;
        if (feeds > 2) continue;
        text += out.text[i];
        flags.push_back(out.flags[size_t(i)]);
        links.push_back(std::move(out.links[i]));
    }
    // Trailing feeds and spaces go from all three lists together.
    while (!text.isEmpty() && (text.back() == QLatin1Char('\n') || text.back() == QLatin1Char(' '))) {
        text.chop(1);
        flags.pop_back();
        links.removeLast();
    }
    out.text = std::move(text);
    out.flags = std::move(flags);
    out.links = std::move(links);
    return out;
}

QString _bodyHtml(const QString &bodyHtml, const QString &quotedHtml) {
    if (quotedHtml.isEmpty()) return bodyHtml;
    // Two breaks leave an empty line between body and quote; if either is empty, the other is
    // returned alone.
    if (!bodyHtml.isEmpty()) return bodyHtml + QStringLiteral("<br><br>") + quotedHtml;
    return quotedHtml;
}

QString _bodyText(const QString &bodyText, const QString &quotedText) {
    // Here only the quote decides: with an empty body the result still begins with two line feeds.
    return quotedText.isEmpty() ? bodyText : bodyText + QStringLiteral("\n\n") + quotedText;
}

} // namespace ormail_kit
