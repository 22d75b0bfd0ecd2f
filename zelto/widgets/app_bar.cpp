#include "zelto/widgets/app_bar.h"

#include "zelto/core/tr.h"
#include "zelto/desktop/desktop_pane.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zelto {

QAppBar::QAppBar(const QString &title, const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-bar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("app-bar-back"));
    back_->setArrowType(Qt::LeftArrow);
    back_->setAutoRaise(true);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("app-bar-close"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);
    layout->addWidget(back_);
    layout->addWidget(close_);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("app-bar-title"));
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    layout->addWidget(title_, 1);
    for (QWidget *a : actions) {
        a->setParent(this);
        layout->addWidget(a);
    }
    connect(back_, &QToolButton::clicked, this, &QAppBar::onLeading);
    connect(close_, &QToolButton::clicked, this, &QAppBar::onLeading);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &QAppBar::refreshLeading);
    refreshLeading();
}

void QAppBar::setTitle(const QString &title) { title_->setText(title); }
QString QAppBar::title() const { return title_->text(); }

void QAppBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refreshLeading();
}

QAppBar::Leading QAppBar::leading() const {
    const framework::Navigator *nav = framework::Navigator::of(this);
    if (nav && nav->canPop()) return Leading::Back;
    if (DesktopSideScope::inSide(this)) return Leading::Close;
    const DesktopPageScope *page = DesktopPageScope::of(this);
    if (page && page->ownHeader() && !DesktopPane::I().desktopLayout()) return Leading::BackToChats;
    return Leading::None;
}

void QAppBar::refreshLeading() {
    leading_ = leading();
    back_->setVisible(leading_ == Leading::Back || leading_ == Leading::BackToChats);
    back_->setToolTip(leading_ == Leading::BackToChats ? zelto::tr("Voltar às conversas", "会話に戻る", "Back to chats")
                                                       : zelto::tr("Voltar", "戻る", "Back"));
    close_->setVisible(leading_ == Leading::Close);
    close_->setToolTip(zelto::tr("Fechar", "閉じる", "Close"));
}

void QAppBar::onLeading() {
    refreshLeading();
    switch (leading_) {
    case Leading::Back:
        if (auto *nav = framework::Navigator::of(this)) nav->pop();
        break;
    case Leading::Close: DesktopPane::I().closeSide(); break;
    case Leading::BackToChats: DesktopPane::I().closePage(); break;
    case Leading::None: break;
    }
}

} // namespace zelto
