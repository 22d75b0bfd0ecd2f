#pragma once
// The emoji picker: a search field, eleven section tabs and one scrolling
// grid of every section (the recent emoji as they were when the picker
// opened, the favourites as they are now, then the catalogue's categories),
// or the search results. A click picks an emoji (`onPick`, then it becomes the
// most recent one); a right click or a long press adds it to the favourites or
// takes it out, with a toast. The catalogue is EmojiCatalog.
//
// The grids are painted views (no widget per emoji), laid out by
// emoji_picker_layout.h.
//
// Object names for widget tests: "emoji-search" (its line edit
// "emoji-search-edit"), "emoji-tab-" + section id, "emoji-grid",
// "emoji-results", "emoji-no-results", "emoji-loading".

#include "zelto/screens/chat_room/emoji_picker_layout.h"

#include "framework/clock.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedWidget;

namespace zelto {

class SearchField;

// A painted, scrolling grid of emoji, with section headers or without them.
class EmojiGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // How long the pointer rests on an emoji before its name shows.
    static constexpr framework::Duration kTooltipRest{600};
    static constexpr framework::Duration kLongPress{500};
    static constexpr int kEmojiPixels = 26;

    explicit EmojiGridView(bool headers, QWidget *parent = nullptr);

    void setSections(QList<EmojiSection> sections);
    const QList<EmojiSection> &sections() const { return sections_; }
    const EmojiGridLayout &gridLayout() const { return layout_; }
    // The emoji under a point of the viewport, if any.
    std::optional<QString> emojiAt(QPoint viewportPos) const;
    // The cell of an emoji in the viewport's coordinates (in `sectionId`, or
    // the first section that has it); none when the grid lacks it.
    std::optional<QRect> cellRect(const QString &emoji, const QString &sectionId = {}) const;
    // The name shown after the rest: the catalogue's name in the current
    // language, or the emoji itself.
    static QString tooltipFor(const QString &emoji);
    // The emoji font, shared with the benchmark.
    static QFont emojiFont();

signals:
    void picked(const QString &emoji);
    void favoriteToggled(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    QRect cellGeometry(const EmojiRow &row, int column) const;  // content coordinates
    void hover(std::optional<QString> emoji, QPoint viewportPos);

    bool headers_;
    QList<EmojiSection> sections_;
    EmojiGridLayout layout_;
    std::optional<QPair<int, int>> hovered_;  // section, index
    std::optional<QString> pressed_;
    bool longPressed_ = false;
    std::optional<QString> tipFor_;
    QPoint tipAt_;
    framework::Timer tipTimer_;
    framework::Timer longPressTimer_;
};

class EmojiPickerView : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPickerView(std::function<void(const QString &)> onPick, QWidget *parent = nullptr);

    // The marked tab ("recent" at first).
    const QString &section() const { return section_; }
    // No tab is marked while a search is shown.
    bool tabMarked(const QString &id) const;
    const QList<SectionOffset> &sectionOffsets() const { return grid_->gridLayout().sectionOffsets; }
    // The recent emoji as the picker took them when the catalogue was first loaded.
    const std::optional<QStringList> &recentSnapshot() const { return recentSnapshot_; }
    QLineEdit *searchEdit() const;
    EmojiGridView *grid() const { return grid_; }
    EmojiGridView *results() const { return results_; }

    // A tab's action: leaves a search, marks the tab and scrolls to its section.
    void jump(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<EmojiSection> buildSections();
    void rebuild();
    void onScroll();
    void pick(const QString &emoji);
    void toggleFavorite(const QString &emoji);
    void markTabs();

    std::function<void(const QString &)> onPick_;
    SearchField *search_ = nullptr;
    QList<QAbstractButton *> tabs_;
    QStackedWidget *body_ = nullptr;
    QWidget *loading_ = nullptr;
    EmojiGridView *grid_ = nullptr;
    EmojiGridView *results_ = nullptr;
    QWidget *noResults_ = nullptr;
    std::optional<QStringList> recentSnapshot_;
    QString section_ = QStringLiteral("recent");
    bool jumping_ = false;
};

} // namespace zelto
