#pragma once
// The tabbed settings layout: from a breakpoint of its own width the tabs
// stand in a side list beside one content pane of bounded width, below it
// they run across a top tab bar over a stack of pages. The side pane builds
// the selected tab's content afresh on every switch; the top pages are
// built when first shown and kept (scroll position, typed text) while the
// top layout stands. One selection serves both layouts, so a tab chosen in
// one is still chosen after the window crosses the breakpoint.
//
// Object names: "orvane-settings-side" (the side panel), "orvane-settings-side-"
// + key (its entries), "orvane-settings-content-" + key (the selected tab's
// content in the side layout), "orvane-settings-topbar" (the top tab bar, a
// QTabBar whose tab data are the keys).
//
// Colours come from the palette: Highlight is the primary colour, WindowText
// the text on the surface, PlaceholderText the secondary text, Mid the outline.

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace orvane_settings {

struct OrvaneSettingsTab {
    QString key;    // unique within one layout
    QString title;  // already in the user's language
    QIcon icon;     // drawn in the entry's colour (a one-colour glyph)
    std::function<QWidget *()> builder;
};

// A vertically scrolling column of views, the usual content of a tab. Without
// insets: 4 at the top, none at the sides, 32 at the bottom.
class OrvaneSettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit OrvaneSettingsPage(const QList<QWidget *> &children, std::optional<QMargins> insets = std::nullopt,
                                QWidget *parent = nullptr);
    QVBoxLayout *column() const { return column_; }

private:
    QVBoxLayout *column_ = nullptr;
};

class OrvaneSettingsTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 720;

    // `initialKey`: the tab selected first (the first tab when none has it).
    // From `breakpoint` pixels of the layout's own width the side layout is
    // used, the side list `sideWidth` wide and the content at most
    // `maxContentWidth` wide. An empty list shows nothing.
    OrvaneSettingsTabs(QList<OrvaneSettingsTab> tabs, const QString &initialKey, int breakpoint, int sideWidth,
                       int maxContentWidth, QWidget *parent = nullptr);
    ~OrvaneSettingsTabs() override;

    // The owner's new tabs: a selection past the end moves to the last tab;
    // the pages are built again.
    void setTabs(QList<OrvaneSettingsTab> tabs);
    // Retitles the tabs in place (same keys, same order), keeping pages and selection.
    void setTitles(const QStringList &titles);

    QString currentKey() const;
    int currentIndex() const { return index_; }
    // Selects the tab of `key`; nothing for a key no tab has.
    void select(const QString &key);
    bool sideColumn() const { return side_; }
    // The built content of the selected tab (none for an empty list).
    QWidget *currentContent() const;

    // One entry of the side list.
    class SideEntry : public QAbstractButton {
    public:
        SideEntry(const OrvaneSettingsTab &tab, QWidget *parent);
        void setSelected(bool selected);
        bool selected() const { return isChecked(); }
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

    protected:
        void paintEvent(QPaintEvent *event) override;
        void nextCheckState() override {}

    private:
        QIcon icon_;
    };

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(bool force = false);
    void buildSide();
    void buildTop();
    void clearLayout();
    void select(int index);
    void showTopPage(int index);
    void showSideContent();
    QString entryText(const OrvaneSettingsTab &tab) const;

    QList<OrvaneSettingsTab> tabs_;
    int index_ = 0;
    int breakpoint_;
    int sideWidth_;
    int maxContentWidth_;
    bool side_ = false;
    bool built_ = false;
    QHBoxLayout *row_ = nullptr;     // side layout
    QVBoxLayout *column_ = nullptr;  // top layout
    QWidget *body_ = nullptr;        // the current layout's root
    QList<SideEntry *> entries_;
    QWidget *contentHolder_ = nullptr;
    QPointer<QWidget> sideContent_;
    QTabBar *topBar_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QList<QPointer<QWidget>> topPages_;
};

} // namespace orvane_settings
