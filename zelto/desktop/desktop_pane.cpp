#include "zelto/desktop/desktop_pane.h"

#include "zelto/l10n/tr.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/core/models/json_read.h"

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
    connect(back, &QPushButton::clicked, this, [] { DesktopPane::I().closePage(); });
    layout->addWidget(back);
    navigator_ = new framework::Navigator(this);
    navigator_->setObjectName(QStringLiteral("page-navigator"));
    layout->addWidget(navigator_, 1);
    framework::detach(navigator_->push(page, key_), QStringLiteral("desktop page"));
}

QWidget *DesktopPageScope::page() const { return navigator_->depth() ? navigator_->currentPage() : nullptr; }

void DesktopPageScope::updateBack(bool wide) { back_->setVisible(!wide && !ownHeader_); }

DesktopPageScope *DesktopPageScope::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<const DesktopPageScope *>(w)) return const_cast<DesktopPageScope *>(scope);
    return nullptr;
}

DesktopPane &DesktopPane::I() {
    static DesktopPane *pane = new DesktopPane;  // lives as long as the process
    return *pane;
}

void DesktopPane::setLayout(bool desktopLayout, double width) {
    if (desktopLayout_ == desktopLayout && layoutWidth_ == width) return;
    desktopLayout_ = desktopLayout;
    layoutWidth_ = width;
    for (const auto &p : std::as_const(pages_))
        if (p) p->updateBack(desktopLayout_);
    emit changed();
}

void DesktopPane::discard(QWidget *w) {
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

void DesktopPane::clear() {
    desktopLayout_ = false;
    layoutWidth_ = 0;
    panels_.clear();
    setFocused(std::nullopt);
    attention_.set({});
    account_ = 0;
    unverified_ = false;
    capacity_ = 1;
    discard(side_);
    side_ = nullptr;
    for (const auto &p : std::as_const(pages_)) discard(p);
    pages_.clear();
    pageOrder_.clear();
    current_ = nullptr;
    emit changed();
}

void DesktopPane::setCapacity(int capacity) { capacity_ = std::clamp(capacity, 1, kMaxPanels); }

void DesktopPane::focus(qint64 id) {
    if (!panels_.contains(id)) return;
    if (atEnd(id)) clearAttention(id);
    if (focused_.value() == id) return;
    setFocused(id);
    emit changed();
}

void DesktopPane::open(qint64 id) {
    if (!panels_.contains(id)) {
        const qsizetype at = focused() ? panels_.indexOf(*focused()) : -1;
        if (at >= 0) {
            clearAttention(panels_[at]);
            panels_[at] = id;
        } else {
            attention_.set({});
            panels_ = {id};
        }
    }
    setFocused(id);
    emit changed();
}

std::optional<QString> DesktopPane::openBeside(qint64 id) {
    if (panels_.contains(id)) {
        focus(id);
        return std::nullopt;
    }
    if (panels_.size() >= kMaxPanels) return panelLimitText();
    if (panels_.size() >= capacity_) return panelNarrowText(capacity_);
    panels_ << id;
    setFocused(id);
    emit changed();
    return std::nullopt;
}

void DesktopPane::closePanel(qint64 id) {
    if (!panels_.removeOne(id)) return;
    clearAttention(id);
    if (focused() == id) setFocused(panels_.isEmpty() ? std::nullopt : std::optional<qint64>(panels_.last()));
    emit changed();
}

std::optional<QString> DesktopPane::drop(qint64 id, const PanelDrop &plan) {
    if (id <= 0) return std::nullopt;
    switch (plan.kind) {
    case PanelDrop::None: return std::nullopt;
    case PanelDrop::Beside: return openBeside(id);
    case PanelDrop::Swap: {
        const qsizetype to = panels_.indexOf(plan.other);
        if (to < 0 || plan.other == id) return std::nullopt;
        const qsizetype from = panels_.indexOf(id);
        if (from >= 0) {
            panels_.swapItemsAt(from, to);
        } else {
            clearAttention(plan.other);
            panels_[to] = id;
        }
        setFocused(id);
        emit changed();
        return std::nullopt;
    }
    case PanelDrop::Dock: {
        const bool open = panels_.contains(id);
        if (!open && panels_.size() >= kMaxPanels) return panelLimitText();
        if (!open && panels_.size() >= capacity_) return panelNarrowText(capacity_);
        panels_.removeOne(id);
        panels_.insert(std::clamp<qsizetype>(plan.index, 0, panels_.size()), id);
        setFocused(id);
        emit changed();
        return std::nullopt;
    }
    }
    return std::nullopt;
}

void DesktopPane::bumpAttention(qint64 id, int n) {
    if (n <= 0 || !panels_.contains(id) || panels_.size() < 2) return;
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

PanelDrop planPanelDrop(const QList<qint64> &panels, const QList<QRect> &rects, const QRect &grid, QPoint at,
                        qint64 id) {
    constexpr int kEdge = 24;
    if (!grid.contains(at)) return {};
    const qsizetype without = panels.size() - (panels.contains(id) ? 1 : 0);
    if (at.x() < grid.left() + kEdge) return {PanelDrop::Dock, 0, 0};
    if (at.x() > grid.right() - kEdge) return {PanelDrop::Dock, int(without), 0};
    for (qsizetype i = 0; i < panels.size() && i < rects.size(); ++i) {
        const QRect &r = rects[i];
        if (!r.contains(at)) continue;
        const qint64 other = panels[i];
        if (other == id) return {};
        // The place of this panel among the others once the dropped one is taken out.
        int place = 0;
        for (qsizetype j = 0; j < i; ++j)
            if (panels[j] != id) ++place;
        const int quarter = r.width() / 4;
        if (at.x() < r.left() + quarter) return {PanelDrop::Dock, place, 0};
        if (at.x() > r.right() - quarter) return {PanelDrop::Dock, place + 1, 0};
        return {PanelDrop::Swap, 0, other};
    }
    return {PanelDrop::Beside, 0, 0};
}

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
    scope->updateBack(desktopLayout_);
    current_ = scope;
    emit changed();
}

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
    return std::clamp(static_cast<int>(available / 2), kMinListWidth, kMaxListWidth);
}

void DesktopPane::loadListWidth() {
    if (listWidthLoaded_) return;
    listWidthLoaded_ = true;
    const std::optional<int> saved = platform::Preferences::I().getInt(kListWidthKey);
    if (saved && *saved >= kMinListWidth && *saved <= kMaxListWidth) listWidth_.set(*saved);
}

void DesktopPane::setListWidth(double width, double available) {
    const int w = std::clamp(static_cast<int>(std::lround(width)), kMinListWidth, maxListWidth(available));
    listWidth_.set(w);
    listWidthSave_.setCallback([this] { platform::Preferences::I().setInt(kListWidthKey, listWidth_.value()); });
    listWidthSave_.start(kListWidthSaveDelay);
}

void DesktopPane::resetListWidthForTesting() {
    listWidthSave_.stop();
    listWidthLoaded_ = false;
    listWidth_.set(kDefaultListWidth);
    railExpanded_.set(false);
}

void DesktopPane::restorePanels(qint64 accountId) {
    if (accountId == 0 || !panels_.isEmpty()) return;
    account_ = accountId;
    const Json saved = Json::parse(platform::Preferences::I().getString(panelsKey(accountId)).value_or(QString()).toStdString(),
                                   nullptr, false);
    QList<qint64> ids;
    for (const Json &v : asList(json_fields::at(saved, "ids"))) {
        const qint64 id = asInt(v);
        if (id > 0 && !ids.contains(id) && ids.size() < kMaxPanels) ids << id;
    }
    if (ids.isEmpty()) return;
    panels_ = ids;
    const qint64 focus = asInt(json_fields::at(saved, "focused"));
    setFocused(ids.contains(focus) ? focus : ids.first());
    unverified_ = true;
    emit changed();
}

void DesktopPane::savePanels() const {
    if (account_ == 0) return;
    Json ids = Json::array();
    for (qint64 id : panels_) ids.push_back(id);
    Json saved{{"ids", ids}, {"focused", focused().value_or(0)}};
    platform::Preferences::I().setString(panelsKey(account_), QString::fromStdString(saved.dump()));
}

void DesktopPane::prune(const std::function<bool(qint64)> &keep) {
    unverified_ = false;
    QList<qint64> kept;
    for (qint64 id : std::as_const(panels_))
        if (keep(id)) kept << id;
    if (kept == panels_) return;
    panels_ = kept;
    if (focused() && !panels_.contains(*focused()))
        setFocused(panels_.isEmpty() ? std::nullopt : std::optional<qint64>(panels_.last()));
    emit changed();
}

} // namespace zelto
