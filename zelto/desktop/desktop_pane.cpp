#include "zelto/desktop/desktop_pane.h"

#include "zelto/core/tr.h"
#include "zelto/l10n/panel_strings.h"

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
    focused_.reset();
    capacity_ = 1;
    discard(side_);
    side_ = nullptr;
    for (const auto &p : std::as_const(pages_)) discard(p);
    pages_.clear();
    current_ = nullptr;
    emit changed();
}

void DesktopPane::setCapacity(int capacity) { capacity_ = std::clamp(capacity, 1, kMaxPanels); }

int DesktopPane::capacityFor(QSize size) {
    const int across = static_cast<int>(std::floor((size.width() + 1) / 361.0));
    const int down = static_cast<int>(std::floor((size.height() + 1) / 321.0));
    if (across >= 2 && down >= 2) return std::min(across * down, kMaxPanels);
    return std::clamp(across, 1, kMaxPanels);
}

void DesktopPane::focus(qint64 id) {
    if (!panels_.contains(id)) return;
    if (focused_ == id) return;
    focused_ = id;
    emit changed();
}

void DesktopPane::open(qint64 id) {
    if (!panels_.contains(id)) {
        const qsizetype at = focused_ ? panels_.indexOf(*focused_) : -1;
        if (at >= 0)
            panels_[at] = id;
        else
            panels_ = {id};
    }
    focused_ = id;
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
    focused_ = id;
    emit changed();
    return std::nullopt;
}

void DesktopPane::closePanel(qint64 id) {
    if (!panels_.removeOne(id)) return;
    if (focused_ == id) {
        if (panels_.isEmpty())
            focused_.reset();
        else
            focused_ = panels_.last();
    }
    emit changed();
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

} // namespace zelto
