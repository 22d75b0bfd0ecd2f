#pragma once
// The small views the memory screens share: the coloured chip of one #tag,
// the badge that names a note's vault and folder, the wrapping row they sit
// in, the note dot of link rows, and the sheet from which the note editor
// picks the title of a note to link to (or a new title).
//
// Element keys: "memory-tag-<tag in lower case>" on a chip (its clear icon is
// "memory-tag-remove"), "memory-vault-badge", "memory-link-picker" with its
// rows "memory-pick-<title key>" and "memory-pick-new".

#include "zelto/core/memory_records.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QVBoxLayout;

namespace zelto {

class SearchField;

// The chip's outer size (outer space included) for `tag`.
QSizeF memoryTagChipSize(const QString &tag, bool compact, bool removable = false);
// Paints the chip of `tag` into `box` (its outer size); the same routine draws
// the chip widget and the chips inside a rendered note body.
void paintMemoryTagChip(QPainter &p, const QRectF &box, const QString &tag, bool selected, bool compact,
                        bool removable = false);

// "#tag" in the tag's colour, filled when selected. A tap on the clear icon
// calls `onRemove`, anywhere else `onTap`; without handlers it only shows.
class MemoryTagChip : public QWidget {
    Q_OBJECT
public:
    MemoryTagChip(QString tag, std::function<void()> onTap = {}, std::function<void()> onRemove = {},
                  bool selected = false, bool compact = false, QWidget *parent = nullptr);
    const QString &tag() const { return tag_; }
    bool selected() const { return selected_; }
    // Where the clear icon is (empty without a remove handler).
    QRect removeRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString tag_;
    std::function<void()> onTap_;
    std::function<void()> onRemove_;
    bool selected_;
    bool compact_;
};

namespace detail {

// A folder's display text: its name, and " · " and its department when that
// is set and differs.
QString folderLabel(const MemoryFolder &folder);

// The colour of a note's dot: its first tag's, or the empty label's.
QColor memoryNoteColor(const MemoryNote &note);

// "Personal" in violet, or the company folder (or "Company") in green.
class VaultBadge : public QWidget {
    Q_OBJECT
public:
    VaultBadge(MemoryVault vault, std::optional<MemoryFolder> folder, bool compact, QWidget *parent = nullptr);
    QString text() const { return text_; }
    char32_t icon() const { return icon_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    char32_t icon_;
    QColor color_;
    bool compact_;
};

// A 10-point circle: filled with `fill`, or white with a grey ring without it.
class NoteDot : public QWidget {
    Q_OBJECT
public:
    explicit NoteDot(std::optional<QColor> fill, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> fill_;
};

// Lays its items out left to right and starts a new line where the next one
// does not fit.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~WrapLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    // Deletes every item and its widget.
    void clearAll();

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> items_;
    int h_;
    int v_;
};

// The list from which the note editor picks a link: a search field, then a
// "New note" row for a title no offered note has, then the notes that match
// (all of them while the search has no words). Closes its sheet with the
// chosen title.
class LinkPicker : public QWidget {
    Q_OBJECT
public:
    explicit LinkPicker(QList<MemoryNote> notes, QWidget *parent = nullptr);
    SearchField *searchField() const { return search_; }
    // The titles of the rows as shown; the new-title row first when there is one.
    QStringList rowTitles() const;
    bool offersNewTitle() const { return offersNew_; }

private:
    void rebuild();
    void choose(const QString &title);

    QList<MemoryNote> notes_;
    QString query_;
    SearchField *search_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QStringList shown_;
    bool offersNew_ = false;
};

} // namespace detail

// Shows the link picker over `context` with `notes`; the chosen title, or none.
QCoro::Task<std::optional<QString>> pickMemoryLink(QWidget *context, QList<MemoryNote> notes);

} // namespace zelto
