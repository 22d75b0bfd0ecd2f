#pragma once
// The desktop pane: what the wide layout shows beside the conversation list.
// It holds the wide-layout flag and the width that the home shell reports,
// the open conversation panels (up to six, in reading order), the focused and
// the maximised one, the user's grid arrangement, attention counts, the side
// panel (one view under a key) and the page area (one page per key, each on
// its own navigator, the current one shown). The panel grid and the pane view
// draw it; the pane itself is plain state, so it can be driven without a window.
// The open panels and their arrangement are stored per account.
//
// Views handed to the pane belong to it until it replaces or clears them.

#include "framework/clock.h"
#include "framework/observable.h"
#include "zelto/desktop/panel_arrangement.h"

#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QSet>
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

// What a drop of a conversation on an edge of the grid or a side of a panel
// would make of the panels.
struct DockPlan {
    PanelArrangement arrangement;
    QList<qint64> panels;
    int index = 0;  // where the dropped conversation lands
};

// Marks one chat panel of the grid: the room inside reads it to show its
// panel buttons and badge. Tells its dependants (`changed`) when a field differs.
class ChatPanelScope : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        qint64 conversationId = 0;
        bool multi = false;
        bool focused = false;
        bool maximized = false;
        int attention = 0;
        bool operator==(const Fields &) const = default;
    };
    explicit ChatPanelScope(qint64 conversationId, QWidget *parent = nullptr);
    const Fields &fields() const { return fields_; }
    void setFields(const Fields &fields);
    // The scope around `context`, or nullptr outside a panel.
    static ChatPanelScope *of(const QWidget *context);

signals:
    void changed();

private:
    Fields fields_;
};

// A page of the page area shown in the narrow layout with its own header:
// its app bar shows the way back to the conversations itself.
class MobilePageScope {
public:
    MobilePageScope() = delete;
    // Whether `context` lies inside such a page.
    static bool inPage(const QWidget *context);
};

class DesktopPane : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPanels = 6;
    // The home shell reports the wide layout from this width on.
    static constexpr int kDesktopLayoutWidth = 820;
    // Screens beside the conversation go to the side panel from this width on.
    static constexpr int kSideBySideWidth = 1100;
    static constexpr framework::Duration kArrangementSaveDelay{300};

    static DesktopPane &I();

    // ---- the layout the home shell reports
    bool wide() const { return wide_; }
    double hostWidth() const { return hostWidth_; }
    void setLayout(bool wide, double width);
    // The home shell went away: no account, panels, arrangement, side panel,
    // pages or focus. The list width, the rail and isAtEnd stay.
    void clear();

    // ---- what the home shell plugs in (the desktop shortcuts reach it only
    // through these). A hook must not outlive what it captures: the shell
    // that installed them clears them when it goes.
    QPointer<QObject> host;
    std::function<void()> onSearch;
    std::function<void()> onNewConversation;
    std::function<void(int step)> onMoveSelection;
    std::function<bool(qint64 conversationId)> isAtEnd;
    // Whether a conversation's message list shows its newest message: the
    // shell's answer, true for every conversation while none is installed.
    bool atEnd(qint64 conversationId) const { return isAtEnd ? isAtEnd(conversationId) : true; }

    // ---- conversation panels
    const QList<qint64> &panels() const { return panels_; }
    bool multi() const { return panels_.size() > 1; }
    std::optional<qint64> focused() const { return focused_.value(); }
    // The focused panel's conversation, to listen to.
    framework::Observable<std::optional<qint64>> &focusedValue() { return focused_; }
    std::optional<qint64> maximized() const { return maximized_.value(); }
    framework::Observable<std::optional<qint64>> &maximizedValue() { return maximized_; }
    // The user's arrangement; none: the default for the panel count.
    const std::optional<PanelArrangement> &arrangement() const { return arrangement_.value(); }
    framework::Observable<std::optional<PanelArrangement>> &arrangementValue() { return arrangement_; }
    // The conversations in the order they last had the focus, the latest last.
    const QList<qint64> &focusOrder() const { return focusOrder_; }

    // Binds the pane to the account and restores the panels stored for it
    // ("desktop_panels_" + id); nothing for account 0 or while panels are open.
    void restorePanels(qint64 accountId);
    qint64 account() const { return account_; }
    static QString panelsKey(qint64 accountId) { return QStringLiteral("desktop_panels_%1").arg(accountId); }
    // The stored text for the open panels (empty when none is open).
    QString storedPanels() const;
    // Restored panels not yet compared with the conversation list.
    bool hasUnverified() const { return !unverified_.isEmpty(); }
    // Closes every restored panel whose conversation fails `keep`.
    void prune(const std::function<bool(qint64)> &keep);

    // How many panels the grid shows and its size; written by the grid at every layout.
    int capacity() const { return capacity_; }
    void setCapacity(int capacity);
    QSizeF gridSize() const { return gridSize_; }
    void setGridSize(QSizeF size);

    // Shows `id` in the focused panel (replacing its conversation), or as
    // the only panel when none is focused; then focuses it.
    void open(qint64 id);
    // Adds a panel for `id` and focuses it; none when done (or already open),
    // else the text that says why not (all six open, or the width is full).
    std::optional<QString> openBeside(qint64 id);
    void focus(qint64 id);
    void closePanel(qint64 id);
    // Closes the focused panel; without one, empties the pane.
    void closeFocused();
    // Escape on the grid: ends a maximisation, else closes a lone panel.
    void escape();
    void toggleMaximize(qint64 id);
    void swap(qint64 a, qint64 b);
    // A drop of `id` on an edge of the grid (no target) or on `side` of the
    // panel at `target`; none when it cannot be done or changes nothing.
    std::optional<DockPlan> planDock(qint64 id, std::optional<int> target, DockSide side) const;
    void applyDock(const DockPlan &plan, qint64 id);
    // The stored arrangement when it has `count` panels, else the default.
    PanelArrangement arrangementFor(int count) const;
    void equalize(std::optional<int> line = std::nullopt);
    void resizeInner(int line, int index, double delta);
    void resizeOuter(int index, double delta);
    // The conversations shown when only `capacity` panels fit, in panel order.
    QList<qint64> visibleFor(int capacity) const;

    // ---- attention: per open panel, the messages from others not yet seen there
    framework::Observable<QMap<qint64, int>> &attention() { return attention_; }
    // Adds `n` for `id`: only while it is open among at least two panels, and
    // not while it is the focused panel showing its newest message.
    void bumpAttention(qint64 id, int n);
    void clearAttention(qint64 id);

    // A press on a panel header marks its pointer so that the panel is not
    // refocused; taking the mark clears it.
    void storeSkipFocus(int pointerId) { skipFocusPointer_ = pointerId; }
    bool takeSkipFocus(int pointerId);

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

    // Writes at once what waits to be saved (the panels and their shape, the
    // list width): the program quits or the account signs out.
    void flushSaves();

signals:
    // Anything the views show changed.
    void changed();

private:
    DesktopPane() = default;
    void discard(QWidget *w);
    bool allShown() const;
    void endMaximize() { maximized_.set(std::nullopt); }
    void resetPanels();
    void dropSideAndPages();
    // The focus, an open, a close, a swap or a dock: written once per burst.
    void scheduleSave();
    void save(qint64 account) const;
    // A change by the user: kept only while every panel shows; saved 300 ms after the last.
    void setArrangement(const PanelArrangement &next);

    bool wide_ = false;
    double hostWidth_ = 0;

    QList<qint64> panels_;
    QList<qint64> focusOrder_;
    framework::Observable<std::optional<qint64>> focused_;
    framework::Observable<std::optional<qint64>> maximized_;
    framework::Observable<std::optional<PanelArrangement>> arrangement_;
    framework::Observable<QMap<qint64, int>> attention_;
    qint64 account_ = 0;
    bool saveQueued_ = false;
    framework::Timer arrangementSave_;
    QSet<qint64> unverified_;
    std::optional<int> skipFocusPointer_;
    QStringList pageOrder_;
    int capacity_ = 1;
    QSizeF gridSize_;
    QPointer<DesktopSideScope> side_;
    QHash<QString, QPointer<DesktopPageScope>> pages_;
    QPointer<DesktopPageScope> current_;
    framework::Observable<int> listWidth_{kDefaultListWidth};
    bool listWidthLoaded_ = false;
    framework::Timer listWidthSave_;
    framework::Observable<bool> railExpanded_{false};
};

} // namespace zelto
