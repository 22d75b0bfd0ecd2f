#pragma once
// The editing model of the composer's body, with no widgets: the plain text
// (in UTF-16 code units, as text fields count), one style (1 bold, 2 italic,
// 4 underline) and one link target per code unit, and list lines marked by
// visible prefixes ("• " bulleted, "N. " numbered). Every change of the text
// comes through setValue, which keeps the per-unit data aligned knowing only
// the text before and after (the common prefix and suffix of the two); the
// formatting operations of the toolbar, the styled runs a view draws, and
// the HTML the message leaves with and comes back as are here too.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

namespace ormail_kit {

// Base and extent offsets; negative ones mean there is no selection.
struct RichSelection {
    int base = -1;
    int extent = -1;

    static RichSelection collapsed(int offset) { return {offset, offset}; }
    bool valid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool operator==(const RichSelection &) const = default;
};

// The input method's composing range; start < 0 for none.
struct RichRange {
    int start = -1;
    int end = -1;
    bool valid() const { return start >= 0 && end >= start; }
    bool operator==(const RichRange &) const = default;
};

// A run of code units that share style, link and composing membership.
struct RichRun {
    int start = 0;
    int length = 0;
    int flags = 0;
    QString link;
    bool composing = false;
    bool operator==(const RichRun &) const = default;
};

// What reading HTML gave: the text and one style and link per code unit.
struct ImportedHtml {
    QString text;
    std::vector<int> flags;
    QStringList links;
    bool hasImage = false;
};

class RichBodyController : public QObject {
    Q_OBJECT
public:
    static constexpr int kBold = 1;
    static constexpr int kItalic = 2;
    static constexpr int kUnderline = 4;

    // A line's start and the offset of its line feed (or the text's end).
    struct LineRange {
        int start = 0;
        int end = 0;
    };

    explicit RichBodyController(QObject *parent = nullptr);

    const QString &text() const { return text_; }
    const RichSelection &selection() const { return selection_; }
    const RichRange &composing() const { return composing_; }
    std::vector<int> flags() const { return {_flags.begin(), _flags.end()}; }
    // The link of each code unit (empty for none), built from the ids.
    QStringList links() const;
    int pending() const { return _pending; }

    // What a text field reports after each change (edits, cursor moves, composition).
    void setValue(const QString &text, RichSelection selection, RichRange composing = {});
    void setSelection(RichSelection selection) { setValue(text_, selection, composing_); }
    // Where the next setValue's edit lies, as a text field reports it (at `position`,
    // `removed` units replaced by `added`): only that part is compared. Used once.
    void setEditHint(int position, int removed, int added) { _hint = {position, removed, added}; }
    // The part of the text the last setValue changed (none after a cursor move or a _write).
    const RichRange &lastChange() const { return lastChange_; }

    // The style the toolbar shows as active.
    int styleAtCursor() const;
    // Switches a style (1, 2 or 4) on or off for the selection, or for what is typed next.
    void toggle(int flag);
    // Makes the lines under the selection a bulleted or numbered list, or removes it.
    void toggleList(bool numbered);
    // Links the selection, or inserts the address as linked text at the cursor.
    void applyLink(const QString &url);
    // Removes styles, links and list prefixes of the selection (the whole body at a cursor).
    void clearFormat();
    // The styled runs of the whole text, the composing range marked when asked.
    std::vector<RichRun> buildTextSpan(bool withComposing = true) const;

    // The body as the message's HTML (empty for a blank body).
    QString toHtml() const;
    // Replaces the body by the HTML's content; true when images were left out.
    bool setHtml(const QString &html);

    // The building blocks, public for tests.
    void _fit(int n);
    // Aligns the per-unit data with an edit; the changed range of the new text (none when equal).
    RichRange _remap(const QString &oldText, const QString &newText);
    void _write(QString text, std::vector<int> flags, const QStringList &links, RichSelection selection);
    // The same with link ids of this controller's table (0 for none).
    void _writeIds(QString text, std::vector<int> flags, std::vector<int> linkIds, RichSelection selection);
    // Rewrites each line's prefix with chooser(line index, line text, current prefix length).
    void _rebuildPrefixes(const std::function<QString(int, QStringView, int)> &chooser);
    std::vector<LineRange> _lines() const;
    static int _prefixKind(QStringView line);
    static int _prefixLen(QStringView line);
    int _flagAt(int index) const;
    QString _linkAt(int index) const;
    // The id of a unit's link in the table (0 for none): equal ids, equal links.
    int _linkIdAt(int index) const;
    // The id of a link, added to the table when new (0 for an empty one).
    int _linkId(const QString &url);
    QString _inlineHtml(int start, int end) const;

signals:
    void changed();

private:
    QString text_;
    RichSelection selection_;
    RichRange composing_;
    RichRange lastChange_;
    // One byte per unit: an edit's splice moves a quarter of what ints would.
    std::vector<std::uint8_t> _flags;
    // One link id per unit, into _linkTable (id - 1): an edit's splice moves ints, not texts.
    std::vector<int> _linkIds;
    QStringList _linkTable;
    bool _writing = false;
    int _pending = -1;
    struct EditHint {
        int position = -1;
        int removed = 0;
        int added = 0;
    } _hint;
};

// Reads the tags that matter to the editor out of `html`; CR LF and a lone CR
// become line feeds.
ImportedHtml _importHtml(const QString &html);
// Decodes &nbsp; &lt; &gt; &quot; &#39; &apos; and last &amp;.
QString _unescapeHtml(QString text);
// The composer's two bodies around a quoted message.
QString _bodyHtml(const QString &bodyHtml, const QString &quotedHtml);
QString _bodyText(const QString &bodyText, const QString &quotedText);

} // namespace ormail_kit
