#pragma once
// The body of a memory note in reading mode: a small markdown subset read
// line by line (headings "# " and "## ", "> " quotes, "- " and "* " items,
// blank lines as gaps) with the vault's inline [[links]], **bold**, `code`
// and #tags. The body is plain text: nothing in it is ever read as HTML.
//
// The view lays the text out in a QTextDocument of its own and paints it;
// taps are found by hit test on the laid-out text. Links are blue with a
// solid underline when `linkExists` says their target exists (or there is no
// test), grey with a dashed underline otherwise; tags are chips.

#include <QList>
#include <QObject>
#include <QTextObjectInterface>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace zelto {

// One line of a note body.
struct MemoryMdBlock {
    enum class Kind { body, heading1, heading2, quote, bullet, gap };
    Kind kind = Kind::body;
    QString text;
    // Bullets: the number of leading white-space characters.
    int depth = 0;
    bool operator==(const MemoryMdBlock &) const = default;
};
QList<MemoryMdBlock> memoryMarkdownBlocks(const QString &body);

// One inline run of a block's text.
struct MemoryMdRun {
    enum class Kind { plain, link, bold, code, tag };
    Kind kind = Kind::plain;
    // What is shown (a link's label or target, a tag without '#').
    QString text;
    // Links: the trimmed target, section included; tags: the tag.
    QString target;
    bool operator==(const MemoryMdRun &) const = default;
};
// The runs in order; digit-only tags stay in the plain text around them.
QList<MemoryMdRun> memoryMarkdownRuns(const QString &text);

namespace detail {
// Lays out and draws the chips of #tags inside a note's text.
class MarkdownChips : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;
    // The format property that holds the tag.
    static constexpr int kTagProperty = QTextFormat::UserProperty + 2;
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};
} // namespace detail

class MemoryMarkdown : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString text = {};
        std::function<void(const QString &)> onOpenLink = {};
        std::function<void(const QString &)> onTag = {};
        std::function<bool(const QString &)> linkExists = {};
    };
    // Line styles.
    static constexpr int kBodySize = 14;
    static constexpr int kHeading1Size = 17;
    static constexpr int kHeading2Size = 15;
    static constexpr int kGap = 8;

    explicit MemoryMarkdown(Fields fields, QWidget *parent = nullptr);
    ~MemoryMarkdown() override;

    // What the user would hit at `pos`: a link target or a tag, or none.
    struct Hit {
        MemoryMdRun::Kind kind;
        QString target;
    };
    std::optional<Hit> hitAt(QPointF pos) const;
    // Where the link of view key "memory-link-<title key>" or the chip of
    // "memory-tag-<tag>" was laid out (first occurrence), for tests and
    // accessibility; empty when there is none.
    QRectF keyRect(const QString &key) const;
    QStringList keys() const;
    // Whether the link with that key is drawn as an existing one.
    std::optional<bool> linkShownAsExisting(const QString &key) const;
    const QTextDocument &document() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Doc;
    void layoutFor(int width) const;
    std::optional<Hit> tappableAt(QPointF pos) const;

    Fields fields_;
    std::unique_ptr<Doc> doc_;
};

} // namespace zelto
