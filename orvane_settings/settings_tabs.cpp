#include "orvane_settings/settings_tabs.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>

namespace orvane_settings {

OrvaneSettingsTabs::OrvaneSettingsTabs(QList<OrvaneSettingsTab> tabs, const QString &initialKey, int sideFrom,
                                       int sideWidth, int maxContentWidth, QWidget *parent)
    : QWidget(parent), tabs_(std::move(tabs)), sideFrom_(sideFrom), sideWidth_(sideWidth) {
    setObjectName(QStringLiteral("settings-tabs"));
    if (tabs_.isEmpty()) return;
    outer_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    nav_ = new QWidget;
    nav_->setObjectName(QStringLiteral("settings-tabs-nav"));
    nav_->setAutoFillBackground(true);
    QPalette pal = nav_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    nav_->setPalette(pal);
    navLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, nav_);
    navLayout_->setContentsMargins(8, 6, 8, 6);
    navLayout_->setSpacing(4);
    for (int i = 0; i < tabs_.size(); ++i) {
        const OrvaneSettingsTab &t = tabs_[i];
        // "&" is a letter here, not a shortcut mark.
        const QString text = QString(t.title).replace(u'&', QStringLiteral("&&"));
        auto *b = new QPushButton(t.icon, t.badge > 0 ? text + QStringLiteral("  ") + QString::number(t.badge) : text);
        b->setObjectName(QStringLiteral("settings-tab-") + t.key);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QPushButton{border:none;border-radius:8px;padding:8px 12px;text-align:left;color:#334155;background:transparent;}"
            "QPushButton:checked{background:#EFF6FF;color:#0A58CA;font-weight:600;}"));
        // Wide enough for the title in the bold of the selected tab.
        QFont bold = b->font();
        bold.setWeight(QFont::DemiBold);
        b->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(b->text()) + 24 + (t.icon.isNull() ? 0 : 24));
        connect(b, &QPushButton::clicked, this, [this, key = t.key] { select(key); });
        navLayout_->addWidget(b);
    }
    navLayout_->addStretch(1);
    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("settings-tabs-content"));
    stack_->setMaximumWidth(maxContentWidth);
    for (int i = 0; i < tabs_.size(); ++i) {
        built_ << nullptr;
        stack_->addWidget(new QWidget);
    }
    outer_->addWidget(nav_);
    outer_->addWidget(stack_, 1);
    int first = 0;
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].key == initialKey) first = i;
    select(tabs_[first].key);
    place();
}

QString OrvaneSettingsTabs::currentKey() const { return current_ >= 0 ? tabs_[current_].key : QString(); }

QWidget *OrvaneSettingsTabs::currentContent() const { return current_ >= 0 ? built_[current_] : nullptr; }

void OrvaneSettingsTabs::select(const QString &key) {
    for (int i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].key != key) continue;
        if (!built_[i]) {
            QWidget *page = tabs_[i].builder ? tabs_[i].builder() : nullptr;
            if (!page) page = new QWidget;
            QWidget *placeholder = stack_->widget(i);
            stack_->insertWidget(i, page);
            stack_->removeWidget(placeholder);
            placeholder->deleteLater();
            built_[i] = page;
        }
        current_ = i;
        stack_->setCurrentIndex(i);
        for (auto *b : nav_->findChildren<QPushButton *>())
            b->setChecked(b->objectName() == QStringLiteral("settings-tab-") + key);
        return;
    }
}

void OrvaneSettingsTabs::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void OrvaneSettingsTabs::place() {
    if (!outer_) return;
    const bool side = width() >= sideFrom_;
    side_ = side;
    outer_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    navLayout_->setDirection(side ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (side) nav_->setFixedWidth(sideWidth_);
    else {
        nav_->setMinimumWidth(0);
        nav_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    outer_->activate();
}

} // namespace orvane_settings
