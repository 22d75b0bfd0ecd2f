/*
 * Keeps the state of the desktop's content area: the chat panels with their order, focus and
 * arrangement, one side view, and pages kept by key. Operations that add or move a panel change
 * panels_ first and end in focus, which updates the focus order, queues a save and emits changed.
 * The panels are stored per account and read back by restorePanels, after which prune closes
 * restored panels its caller rejects. The scope widgets mark a part of the widget tree, so that
 * code deep inside can find its scope by walking up the parents.
 */
#include "zelto/desktop/desktop_pane.h"

#include "zelto/l10n/tr.h"
#include "zelto/l10n/panel_strings.h"

#include "platform/preferences.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

DesktopSideScope::DesktopSideScope(QString key, QWidget *view, QWidget *parent)
    : QWidget(parent), key_(std::move(key)), view_(view) {
    setObjectName(QStringLiteral("desktop-side"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) layout->addWidget(view);
}

bool DesktopSideScope::inSide(const QWidget *context) {
    // The walk starts at the context itself, so a scope counts as being inside its own side view.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (qobject_cast<const DesktopSideScope *>(w)) return true;
    return false;
}

DesktopPageScope::DesktopPageScope(QString key, QWidget *page, bool ownHeader, QWidget *parent)
    : QWidget(parent), key_(std::move(key)), ownHeader_(ownHeader) {
    setObjectName(QStringLiteral("desktop-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *back = new QPushButton(zelto::tr("Voltar às conversas", "会話に戻る", "Back to chats"), this);
    back->setObjectName(QStringLiteral("page-back"));
    back->setFlat(true);
    back->setVisible(false);
    back_ = back;
    // The button only leaves the page; closePage keeps the widget, so its state is there when the
    // page is opened again.
    connect(back, &QPushButton::clicked, this, [] { DesktopPane::I().closePage(); });
    layout->addWidget(back);
    navigator_ = new framework::Navigator(this);
    navigator_->setObjectName(QStringLiteral("page-navigator"));
    layout->addWidget(navigator_, 1);
    framework::detach(navigator_->push(page, key_), QStringLiteral("desktop page"));
}

// An empty navigator has no current page to ask for, so the depth is checked first.
QWidget *DesktopPageScope::page() const { return navigator_->depth() ? navigator_->currentPage() : nullptr; }

void DesktopPageScope::updateBack(bool wide) { back_->setVisible(!wide && !ownHeader_); }

DesktopPageScope *DesktopPageScope::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<const DesktopPageScope *>(w)) return const_cast<DesktopPageScope *>(scope);
    return nullptr;
}

// This is the case in which updateBack hides the back button although the layout is narrow,
// because the page brings its own header.
bool MobilePageScope::inPage(const QWidget *context) {
    const DesktopPageScope *page = DesktopPageScope::of(context);
    return page && page->ownHeader() && !DesktopPane::I().wide();
}

DesktopPane &DesktopPane::I() {
    static DesktopPane *pane = new DesktopPane;  // lives as long as the process
    return *pane;
}

ChatPanelScope::ChatPanelScope(qint64 conversationId, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat-panel-scope"));
    fields_.conversationId = conversationId;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ChatPanelScope::setFields(const Fields &fields) {
    // Equal fields emit nothing, so a caller may set them on each update without waking the
    // listeners.
    if (fields == fields_) return;
    fields_ = fields;
    emit changed();
}

ChatPanelScope *ChatPanelScope::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<const ChatPanelScope *>(w)) return const_cast<ChatPanelScope *>(scope);
    return nullptr;
}

void DesktopPane::setLayout(bool wide, double width) {
    // An unchanged layout returns without a signal, which keeps repeated calls with the same size
    // from causing further updates.
    if (wide_ == wide && hostWidth_ == width) return;
    wide_ = wide;
    hostWidth_ = width;
    for (const auto &p : std::as_const(pages_))
        if (p) p->updateBack(wide_);
    emit changed();
}

// The widget leaves the screen and its parent at once but is destroyed later from the event loop,
// so a handler of that widget that led here can still finish.
void DesktopPane::discard(QWidget *w) {
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Emits no changed and queues no save; callers do so themselves where it is needed. The delayed
// arrangement save is stopped because the shape it was meant for is gone.
void DesktopPane::resetPanels() {
    panels_.clear();
    focusOrder_.clear();
    unverified_.clear();
    attention_.set({});
    maximized_.set(std::nullopt);
    focused_.set(std::nullopt);
    arrangementSave_.stop();
    arrangement_.set(std::nullopt);
}

// The stored panels stay in the preferences, since nothing is saved here. With account_ at 0, a
// save that is still queued finds another account and does not write the emptied state over them.
void DesktopPane::clear() {
    wide_ = false;
    hostWidth_ = 0;
    account_ = 0;
    resetPanels();
    skipFocusPointer_.reset();
    capacity_ = 1;
    gridSize_ = {};
    dropSideAndPages();
    emit changed();
}

void DesktopPane::dropSideAndPages() {
    discard(side_);
    side_ = nullptr;
    for (const auto &p : std::as_const(pages_)) discard(p);
    pages_.clear();
    pageOrder_.clear();
    current_ = nullptr;
}

void DesktopPane::setCapacity(int capacity) { capacity_ = std::clamp(capacity, 1, kMaxPanels); }

void DesktopPane::setGridSize(QSizeF size) { gridSize_ = size; }

bool DesktopPane::allShown() const { return !maximized() && capacity_ >= panels_.size(); }

// The end of focusOrder_ is the most recently focused panel. Focusing a panel other than the
// maximized one ends the maximized state, as the focused panel would otherwise stay hidden. The
// attention count goes only if the panel is scrolled to its end.
void DesktopPane::focus(qint64 id) {
    if (!panels_.contains(id)) return;
    if (maximized() && maximized() != id) endMaximize();
    focusOrder_.removeAll(id);
    focusOrder_ << id;
    if (atEnd(id)) clearAttention(id);
    focused_.set(id);
    scheduleSave();
    emit changed();
}

void DesktopPane::open(qint64 id) {
    if (!panels_.contains(id)) {
        // The new conversation takes the focused panel's place, so the number of panels and their
        // arrangement stay as they are: opening 9 in 1, 2, 3 with 2 focused gives 1, 9, 3. Without
        // a focused panel, everything is replaced by a single one.
        const qsizetype at = focused() ? panels_.indexOf(*focused()) : -1;
        if (at >= 0) {
            const qint64 replaced = panels_[at];
            panels_[at] = id;
            focusOrder_.removeAll(replaced);
            unverified_.remove(replaced);
            clearAttention(replaced);
        } else {
            resetPanels();
            panels_ = {id};
        }
        if (maximized() && !panels_.contains(*maximized())) endMaximize();
    }
    focus(id);
}

// Returns the text to show when the panel is refused, and nothing on success. A conversation that
// is already open is only focused, whatever the capacity.
std::optional<QString> DesktopPane::openBeside(qint64 id) {
    if (panels_.contains(id)) {
        endMaximize();
        focus(id);
        return std::nullopt;
    }
    if (panels_.size() >= kMaxPanels) return panelLimitText();
    if (panels_.size() >= capacity_) return panelNarrowText(capacity_);
    // The arrangement grows before panels_ does, because its count is compared with the old number
    // of panels. One that does not match is left alone, and arrangementFor then ignores it.
    if (arrangement() && arrangement()->count() == panels_.size()) arrangement_.set(arrangement()->append(gridSize_));
    panels_ << id;
    endMaximize();
    focus(id);
    return std::nullopt;
}

void DesktopPane::closePanel(qint64 id) {
    const qsizetype i = panels_.indexOf(id);
    if (i < 0) return;
    const qsizetype before = panels_.size();
    panels_.removeAt(i);
    focusOrder_.removeAll(id);
    unverified_.remove(id);
    clearAttention(id);
    if (maximized() == id) endMaximize();
    // Closing one of three panels keeps the user's shape for the other two. With one panel left,
    // or a shape made for another count, the arrangement is dropped. The old count is needed
    // because panels_ is already shorter here.
    if (arrangement() && arrangement()->count() == before && panels_.size() >= 2)
        arrangement_.set(arrangement()->remove(int(i)));
    else
        arrangement_.set(std::nullopt);
    if (focused() == id) {
        // The side view closes together with the last panel.
        if (panels_.isEmpty()) {
            closeSide();
            focused_.set(std::nullopt);
        } else {
            // The neighbour before the closed panel is only the fallback; the loop prefers the
            // panel focused most recently among those still open.
            qint64 next = panels_[std::clamp<qsizetype>(i - 1, 0, panels_.size() - 1)];
            for (auto it = focusOrder_.crbegin(); it != focusOrder_.crend(); ++it)
                if (panels_.contains(*it)) {
                    next = *it;
                    break;
                }
            focus(next);
        }
    }
    scheduleSave();
    emit changed();
}

void DesktopPane::closeFocused() {
    if (focused() && panels_.contains(*focused())) {
        closePanel(*focused());
        return;
    }
    // With no focused panel left to close, the whole area is emptied, including the side view and
    // the kept pages.
    resetPanels();
    dropSideAndPages();
    scheduleSave();
    emit changed();
}

// Works in steps: the first call ends a maximized panel, the next closes a single one. With two or
// more panels side by side it does nothing, so none is closed by accident.
void DesktopPane::escape() {
    if (maximized()) {
        endMaximize();
        emit changed();
    } else if (panels_.size() <= 1) {
        closeFocused();
    }
}

void DesktopPane::toggleMaximize(qint64 id) {
    if (!panels_.contains(id)) return;
    // Set before focus, which leaves the maximized state alone when it belongs to the panel being
    // focused.
    maximized_.set(maximized() == id ? std::nullopt : std::optional<qint64>(id));
    focus(id);
}

void DesktopPane::swap(qint64 a, qint64 b) {
    const qsizetype i = panels_.indexOf(a);
    const qsizetype j = panels_.indexOf(b);
    if (i < 0 || j < 0 || a == b) return;
    // Only the ids change places; the arrangement stays, so each conversation takes over the size
    // of the other's slot.
    panels_.swapItemsAt(i, j);
    focus(a);
}

// A stored shape counts only while it was made for this number of panels; otherwise one is worked
// out from the grid's size.
PanelArrangement DesktopPane::arrangementFor(int count) const {
    if (arrangement() && arrangement()->count() == count) return *arrangement();
    return PanelArrangement::autoFor(count, gridSize_);
}

// Works out a drop without changing anything, so it can be called while a drag is still under way;
// applyDock carries the plan out. An id that is not open yet is planned as an additional panel. No
// plan means that the drop is not possible or would change nothing.
std::optional<DockPlan> DesktopPane::planDock(qint64 id, std::optional<int> target, DockSide side) const {
    const int n = int(panels_.size());
    if (!allShown() || gridSize_.width() <= 0 || gridSize_.height() <= 0 || n == 0) return std::nullopt;
    const int from = int(panels_.indexOf(id));
    if (from < 0 && n >= kMaxPanels) return std::nullopt;
    if (target && (*target < 0 || *target >= n || *target == from)) return std::nullopt;
    PanelArrangement start = arrangementFor(n);
    QList<qint64> work = panels_;
    std::optional<int> at = target;
    if (from >= 0) {
        if (n < 2) return std::nullopt;
        start = *start.remove(from);
        work.removeAt(from);
        // Taking the dragged panel out shifts those behind it: when panel 0 of three is dropped on
        // panel 2, the target becomes 1.
        if (at && *at > from) --*at;
    }
    // Without a target, the panel docks along the edge of the whole grid.
    std::optional<PanelArrangement::Docked> docked = at ? std::optional(start.dock(*at, side)) : start.dockEdge(side);
    if (!docked || !docked->arrangement.fits(gridSize_)) return std::nullopt;
    // The arrangement names the slot it made, and the id goes to the same index so that both lists
    // stay in step.
    work.insert(docked->index, id);
    if (from >= 0 && work == panels_ && docked->arrangement == arrangementFor(n)) return std::nullopt;
    return DockPlan{docked->arrangement, work, docked->index};
}

void DesktopPane::applyDock(const DockPlan &plan, qint64 id) {
    endMaximize();
    // The delayed save is not needed any more, because focus at the end queues one for the new
    // shape.
    arrangementSave_.stop();
    arrangement_.set(plan.arrangement);
    panels_ = plan.panels;
    focusOrder_.removeIf([this](qint64 c) { return !panels_.contains(c); });
    focus(id);
}

void DesktopPane::setArrangement(const PanelArrangement &next) {
    if (!allShown() || panels_.size() < 2) return;
    if (arrangement() == next) return;
    arrangement_.set(next);
    // The save waits for the delay instead of being queued at once, as the resize methods come
    // through here with each delta. flushSaves covers a shape that is still waiting.
    arrangementSave_.setCallback([this] { scheduleSave(); });
    arrangementSave_.start(kArrangementSaveDelay);
    emit changed();
}

void DesktopPane::equalize(std::optional<int> line) {
    const PanelArrangement current = arrangementFor(int(panels_.size()));
    if (line && (*line < 0 || *line >= current.inner().size())) return;
    setArrangement(current.equalized(line));
}

void DesktopPane::resizeInner(int line, int index, double delta) {
    const PanelArrangement current = arrangementFor(int(panels_.size()));
    // A divider lies between index and index + 1, so three parts have only the dividers 0 and 1.
    if (line < 0 || line >= current.inner().size() || index < 0 || index + 1 >= current.inner()[line].size()) return;
    setArrangement(current.resizeInner(line, index, gridSize_, delta));
}

void DesktopPane::resizeOuter(int index, double delta) {
    const PanelArrangement current = arrangementFor(int(panels_.size()));
    if (index < 0 || index + 1 >= current.outer().size()) return;
    setArrangement(current.resizeOuter(index, gridSize_, delta));
}

// Chooses by recency but returns the panels in their own order. With panels 1, 2, 3, 4, room for
// two, 4 focused and 2 focused before it, the result is 2, 4. Panels that were never focused fill
// the remaining room from the front. A maximized panel is shown alone.
QList<qint64> DesktopPane::visibleFor(int capacity) const {
    if (maximized() && panels_.contains(*maximized())) return {*maximized()};
    const qsizetype c = std::max(capacity, 1);
    if (c >= panels_.size()) return panels_;
    QSet<qint64> chosen;
    if (focused() && panels_.contains(*focused())) chosen.insert(*focused());
    for (auto it = focusOrder_.crbegin(); it != focusOrder_.crend() && chosen.size() < c; ++it)
        if (panels_.contains(*it)) chosen.insert(*it);
    for (qsizetype i = 0; i < panels_.size() && chosen.size() < c; ++i) chosen.insert(panels_[i]);
    QList<qint64> shown;
    for (qint64 id : panels_)
        if (chosen.contains(id)) shown << id;
    return shown;
}

void DesktopPane::bumpAttention(qint64 id, int n) {
    // With a single panel there is no other one to draw attention to, so nothing is counted.
    if (n <= 0 || !panels_.contains(id) || panels_.size() < 2) return;
    // The user is already looking at the new messages when the focused panel is scrolled to its
    // end.
    if (focused() == id && atEnd(id)) return;
    QMap<qint64, int> next = attention_.value();
    next[id] += n;
    attention_.set(std::move(next));
}

void DesktopPane::clearAttention(qint64 id) {
    if (!attention_.value().contains(id)) return;
    QMap<qint64, int> next = attention_.value();
    next.remove(id);
    attention_.set(std::move(next));
}

// The mark works once: it is cleared even when another pointer asks, so it cannot swallow a later
// click.
bool DesktopPane::takeSkipFocus(int pointerId) {
    const bool marked = skipFocusPointer_ == pointerId;
    skipFocusPointer_.reset();
    return marked;
}

// Several changes in one turn of the event loop lead to one write, because saveQueued_ blocks
// further calls until the queued one runs. That one stores the state of its own moment, not the
// state at the time of the call.
void DesktopPane::scheduleSave() {
    if (account_ <= 0 || saveQueued_) return;
    saveQueued_ = true;
    const qint64 account = account_;
    QMetaObject::invokeMethod(
        this,
        [this, account] {
            saveQueued_ = false;
            if (account_ != account) {
                // Queued before a sign-out: the next account's panels are saved under its own key.
                if (account_ > 0) scheduleSave();
                return;
            }
            save(account);
        },
        Qt::QueuedConnection);
}

// Panels 12 and 15 with 15 focused give "p" as [12,15] and "f" as 15. The shape "g" is added only
// if it fits the number of panels, as restorePanels would drop it otherwise.
QString DesktopPane::storedPanels() const {
    if (panels_.isEmpty()) return {};
    PanelArrangement::Json ids = PanelArrangement::Json::array();
    for (qint64 id : panels_) ids.push_back(id);
    PanelArrangement::Json stored = PanelArrangement::Json::object();
    stored["p"] = ids;
    stored["f"] = focused() ? PanelArrangement::Json(*focused()) : PanelArrangement::Json(nullptr);
    if (arrangement() && arrangement()->count() == panels_.size()) stored["g"] = arrangement()->toJson();
    return QString::fromStdString(stored.dump());
}

void DesktopPane::save(qint64 account) const {
    platform::Preferences &prefs = platform::Preferences::I();
    // Removing the key makes an emptied area stay empty at the next start, instead of bringing old
    // panels back.
    if (panels_.isEmpty()) prefs.remove(panelsKey(account));
    else prefs.setString(panelsKey(account), storedPanels());
}

void DesktopPane::restorePanels(qint64 accountId) {
    // Set before the early returns, so later changes are saved for this account even when there is
    // nothing to restore.
    account_ = accountId;
    if (accountId <= 0 || !panels_.isEmpty()) return;
    const QString text = platform::Preferences::I().getString(panelsKey(accountId)).value_or(QString());
    if (text.isEmpty()) return;
    const auto stored = PanelArrangement::Json::parse(text.toStdString(), nullptr, false);
    if (!stored.is_object()) return;
    QList<qint64> ids;
    if (const auto p = stored.find("p"); p != stored.end() && p->is_array()) {
        for (const auto &v : *p) {
            // A damaged entry is skipped without losing the others; ids below 1, duplicates and
            // ids beyond kMaxPanels are dropped too.
            if (!v.is_number_integer()) continue;
            const qint64 id = v.get<qint64>();
            if (id > 0 && !ids.contains(id) && ids.size() < kMaxPanels) ids << id;
        }
    }
    if (ids.isEmpty()) return;
    qint64 focusId = ids.first();
    if (const auto f = stored.find("f"); f != stored.end() && f->is_number_integer() && ids.contains(f->get<qint64>()))
        focusId = f->get<qint64>();
    focusOrder_ = ids;
    focusOrder_.removeAll(focusId);
    // Restored ids may name conversations that are gone, so they stay marked until prune has
    // judged them.
    unverified_ = QSet<qint64>(ids.cbegin(), ids.cend());
    std::optional<PanelArrangement> shape;
    if (const auto g = stored.find("g"); g != stored.end()) shape = PanelArrangement::fromJson(*g);
    arrangement_.set(shape && shape->count() == ids.size() && ids.size() >= 2 ? shape : std::nullopt);
    // Assigned before focus, which ignores an id that is not among the panels.
    panels_ = ids;
    focus(focusId);
}

void DesktopPane::prune(const std::function<bool(qint64)> &keep) {
    // The ids are collected first, since closePanel changes panels_ and would disturb the loop.
    // Clearing unverified_ means that each restored panel is judged once, and panels opened by the
    // user are not judged at all.
    QList<qint64> gone;
    for (qint64 id : std::as_const(panels_))
        if (unverified_.contains(id) && !keep(id)) gone << id;
    unverified_.clear();
    for (qint64 id : gone) closePanel(id);
}

// The id travels as decimal text, which fromMime parses back. The caller takes over the new
// object.
QMimeData *PanelDragData::toMime() const {
    auto *mime = new QMimeData;
    mime->setData(kMimeType, QByteArray::number(conversationId));
    return mime;
}

std::optional<PanelDragData> PanelDragData::fromMime(const QMimeData *mime) {
    if (!mime || !mime->hasFormat(kMimeType)) return std::nullopt;
    bool ok = false;
    const qint64 id = mime->data(kMimeType).trimmed().toLongLong(&ok);
    if (!ok || id <= 0) return std::nullopt;
    return PanelDragData{id};
}

// The old view is discarded even when the key is the same, so the side always shows the view
// passed in.
void DesktopPane::openSide(const QString &key, QWidget *view) {
    discard(side_);
    side_ = new DesktopSideScope(key, view);
    emit changed();
}

void DesktopPane::closeSide() {
    if (!side_) return;
    discard(side_);
    side_ = nullptr;
    emit changed();
}

// Takes ownership of page. If the key is already known, the kept page is shown with its state and
// the new widget is deleted, so the caller must not use page afterwards.
void DesktopPane::openPage(const QString &key, QWidget *page, bool ownHeader) {
    if (side_) {
        discard(side_);
        side_ = nullptr;
    }
    DesktopPageScope *scope = pages_.value(key);
    if (scope) {
        delete page;
    } else {
        scope = new DesktopPageScope(key, page, ownHeader);
        pages_.insert(key, scope);
        pageOrder_.removeAll(key);
        pageOrder_ << key;
    }
    scope->updateBack(wide_);
    current_ = scope;
    emit changed();
}

// Only leaves the page: it stays in pages_ and openPage brings it back. removePage is what
// destroys it.
void DesktopPane::closePage() {
    if (!current_) return;
    current_ = nullptr;
    emit changed();
}

DesktopPageScope *DesktopPane::page(const QString &key) const { return pages_.value(key); }

void DesktopPane::removePage(const QString &key) {
    pageOrder_.removeAll(key);
    DesktopPageScope *scope = pages_.take(key);
    if (!scope) return;
    if (current_ == scope) current_ = nullptr;
    discard(scope);
    emit changed();
}

int DesktopPane::maxListWidth(double available) {
    // The list gets at most half of the room, but never less than kMinListWidth, which also keeps
    // the lower bound in setListWidth from exceeding the upper one.
    return std::clamp(static_cast<int>(available / 2), kMinListWidth, kMaxListWidth);
}

void DesktopPane::loadListWidth() {
    if (listWidthLoaded_) return;
    listWidthLoaded_ = true;
    const std::optional<int> saved = platform::Preferences::I().getInt(kListWidthKey);
    // A saved width outside the limits is ignored rather than clamped, and the current value
    // stays.
    if (saved && *saved >= kMinListWidth && *saved <= kMaxListWidth) listWidth_.set(*saved);
}

void DesktopPane::setListWidth(double width, double available) {
    const int w = std::clamp(static_cast<int>(std::lround(width)), kMinListWidth, maxListWidth(available));
    listWidth_.set(w);
    // The callback reads the width when it runs, so the last width of a drag is the one stored.
    listWidthSave_.setCallback([this] { platform::Preferences::I().setInt(kListWidthKey, listWidth_.value()); });
    listWidthSave_.start(kListWidthSaveDelay);
}

// Writes at once what would otherwise wait for a timer or the event loop. saveQueued_ stays set
// because the queued call still runs later and clears it itself.
void DesktopPane::flushSaves() {
    const bool shapePending = arrangementSave_.isActive();
    arrangementSave_.stop();
    if (account_ > 0 && (shapePending || saveQueued_)) save(account_);
    if (listWidthSave_.isActive()) {
        listWidthSave_.stop();
        platform::Preferences::I().setInt(kListWidthKey, listWidth_.value());
    }
}

void DesktopPane::resetListWidthForTesting() {
    listWidthSave_.stop();
    listWidthLoaded_ = false;
    listWidth_.set(kDefaultListWidth);
    railExpanded_.set(false);
}

} // namespace zelto
