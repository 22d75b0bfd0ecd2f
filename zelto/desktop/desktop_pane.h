#pragma once
// The desktop pane: what the desktop layout shows beside the conversation
// list. It holds the desktop-layout flag and the width that the home shell
// reports, the open conversation panels and the focused one, the side panel
// (one view under a key) and the page area (one page per key, each on its own
// navigator, the current one shown). A view (DesktopPaneView) draws it; the
// pane itself is plain state, so routes can be driven without a window.
//
// Views handed to the pane belong to it until it replaces or clears them.

#include "framework/clock.h"
#include "framework/observable.h"

#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace framework {
class Navigator;
}

namespace zelto {

// What a conversation row carries when it is dragged onto the panels: its id,
// under a private MIME type.
struct PanelDragData {
    static inline const QString kMimeType = QStringLiteral("application/x-zelto-panel-conversation");
    qint64 conversationId = 0;
    QMimeData *toMime() const;
    static std::optional<PanelDragData> fromMime(const QMimeData *mime);
};

// Where a dropped conversation goes, by the drop point: within 24 of the
// grid's left or right edge, or in a panel's outer quarter on that side, it
// docks there (first, last, before or after that panel); over the rest of
// another panel the two swap (a conversation not yet open takes that panel);
// elsewhere it opens beside the others.
struct PanelDrop {
    enum Kind { None, Dock, Swap, Beside } kind = None;
    int index = 0;          // Dock: the place among the panels without the dropped one
    qint64 other = 0;       // Swap: the panel's conversation
    bool operator==(const PanelDrop &) const = default;
};
PanelDrop planPanelDrop(const QList<qint64> &panels, const QList<QRect> &rects, const QRect &grid, QPoint at,
                        qint64 id);

// Marks the side panel: a screen inside it is not put into it again.
class DesktopSideScope : public QWidget {
    Q_OBJECT
public:
    DesktopSideScope(QString key, QWidget *view, QWidget *parent = nullptr);
    const QString &key() const { return key_; }
    QWidget *view() const { return view_; }

    // Whether `context` lies inside the side panel.
    static bool inSide(const QWidget *context);

private:
    QString key_;
    QPointer<QWidget> view_;
};

// Marks a page of the page area, with its own navigator and, on a narrow
// layout, the way back to the conversations for a page without its own header.
// Children for widget tests: "page-back" (QPushButton), "page-navigator".
class DesktopPageScope : public QWidget {
    Q_OBJECT
public:
    DesktopPageScope(QString key, QWidget *page, bool ownHeader, QWidget *parent = nullptr);
    const QString &key() const { return key_; }
    bool ownHeader() const { return ownHeader_; }
    framework::Navigator *navigator() const { return navigator_; }
    // The page first given for the key.
    QWidget *page() const;
    // Shows or hides the back control (narrow layout, page without a header).
    void updateBack(bool wide);

    // The page scope around `context`, or nullptr.
    static DesktopPageScope *of(const QWidget *context);

private:
    QString key_;
    bool ownHeader_ = true;
    framework::Navigator *navigator_ = nullptr;
    QWidget *back_ = nullptr;
};

class DesktopPane : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPanels = 6;
    // The home shell reports the desktop layout from this width on.
    static constexpr int kDesktopLayoutWidth = 820;
    // Screens beside the conversation go to the side panel from this width on.
    static constexpr int kSideBySideWidth = 1100;

    static DesktopPane &I();

    // ---- the layout the home shell reports
    bool desktopLayout() const { return desktopLayout_; }
    double layoutWidth() const { return layoutWidth_; }
    void setLayout(bool desktopLayout, double width);
    // The home shell went away: no desktop layout, no panels, side panel,
    // pages, focus or account.
    void clear();

    // ---- what the home shell plugs in (the desktop shortcuts reach it only
    // through these). A hook must not outlive what it captures: the shell
    // that installed them clears them when it goes.
    QPointer<QObject> homeShell;
    std::function<void()> onSearchShortcut;
    std::function<void()> onNewConversation;
    std::function<void(int step)> onMoveSelection;
    std::function<bool(qint64 conversationId)> isAtEnd;
    // Whether a conversation's message list shows its newest message: the
    // shell's answer, true for every conversation while none is installed.
    bool atEnd(qint64 conversationId) const { return isAtEnd ? isAtEnd(conversationId) : true; }

    // ---- conversation panels
    const QList<qint64> &panels() const { return panels_; }
    std::optional<qint64> focused() const { return focused_.value(); }
    // The focused panel's conversation, to listen to.
    framework::Observable<std::optional<qint64>> &focusedValue() { return focused_; }
    // Restores the panels saved for the account ("desktop_panels_" + id: at
    // most six positive ids and the focused one) and marks them unverified;
    // nothing for account 0 or while panels are open.
    void restorePanels(qint64 accountId);
    // Stores the open panels for the account they were restored for.
    void savePanels() const;
    static QString panelsKey(qint64 accountId) { return QStringLiteral("desktop_panels_%1").arg(accountId); }
    // Restored panels not yet compared with the conversation list.
    bool hasUnverified() const { return unverified_; }
    // Closes every panel whose conversation fails `keep`; ends the unverified state.
    void prune(const std::function<bool(qint64)> &keep);
    // How many panels fit now; written by the view at every layout.
    int capacity() const { return capacity_; }
    void setCapacity(int capacity);

    // Focuses `id` when open; else it replaces the focused panel's
    // conversation, or becomes the only panel when none is focused.
    void open(qint64 id);
    // Adds a panel for `id` and focuses it; none when done (or already open),
    // else the text that says why not (all six open, or the width is full).
    std::optional<QString> openBeside(qint64 id);
    void focus(qint64 id);
    void closePanel(qint64 id);
    // Applies a drop of `id` (planPanelDrop); none when done, else why not.
    std::optional<QString> drop(qint64 id, const PanelDrop &plan);

    // ---- attention: per open panel, the messages from others not yet seen there
    framework::Observable<QMap<qint64, int>> &attention() { return attention_; }
    // Adds `n` for `id`: only while it is open among at least two panels, and
    // not while it is the focused panel showing its newest message.
    void bumpAttention(qint64 id, int n);
    void clearAttention(qint64 id);

    // ---- side panel
    // Shows `view` under `key`, replacing what the side panel showed.
    void openSide(const QString &key, QWidget *view);
    void closeSide();
    DesktopSideScope *side() const { return side_; }
    QString sideKey() const { return side_ ? side_->key() : QString(); }

    // ---- page area
    // Closes the side panel and shows the page of `key`; the first page given
    // for a key stays (a later one is discarded) and shows again.
    void openPage(const QString &key, QWidget *page, bool ownHeader = true);
    void closePage();
    DesktopPageScope *currentPage() const { return current_; }
    QString currentPageKey() const { return current_ ? current_->key() : QString(); }
    DesktopPageScope *page(const QString &key) const;
    // The keys of the kept pages, in the order they were first opened.
    const QStringList &pageKeys() const { return pageOrder_; }
    // Forgets the page of `key` (the current one too: no page shows then).
    void removePage(const QString &key);

    // ---- the list column and the rail of the wide layout
    static constexpr int kDefaultListWidth = 360;
    static constexpr int kMinListWidth = 300;
    static constexpr int kMaxListWidth = 600;
    static constexpr framework::Duration kListWidthSaveDelay{400};
    static inline const QString kListWidthKey = QStringLiteral("desktop_list_width");
    // The list column's width; 360 until a saved one is loaded.
    framework::Observable<int> &listWidth() { return listWidth_; }
    // The widest the list column may be beside `available`: half of it, kept within 300 … 600.
    static int maxListWidth(double available);
    // The first time only: takes the saved width when it lies within 300 … 600.
    void loadListWidth();
    // `width` kept within 300 … maxListWidth(available); saved 400 ms after the last call.
    void setListWidth(double width, double available);
    // Whether the rail shows its labels; false at every start, never saved.
    framework::Observable<bool> &railExpanded() { return railExpanded_; }
    // Back to a fresh start: width 360 not yet loaded, no pending save, rail collapsed.
    void resetListWidthForTesting();

signals:
    // Anything the view shows changed.
    void changed();

private:
    DesktopPane() = default;
    void discard(QWidget *w);

    bool desktopLayout_ = false;
    double layoutWidth_ = 0;
    void setFocused(std::optional<qint64> id) { focused_.set(id); }

    QList<qint64> panels_;
    framework::Observable<std::optional<qint64>> focused_;
    framework::Observable<QMap<qint64, int>> attention_;
    qint64 account_ = 0;
    bool unverified_ = false;
    QStringList pageOrder_;
    int capacity_ = 1;
    QPointer<DesktopSideScope> side_;
    QHash<QString, QPointer<DesktopPageScope>> pages_;
    QPointer<DesktopPageScope> current_;
    framework::Observable<int> listWidth_{kDefaultListWidth};
    bool listWidthLoaded_ = false;
    framework::Timer listWidthSave_;
    framework::Observable<bool> railExpanded_{false};
};

} // namespace zelto
