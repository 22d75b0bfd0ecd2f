/*
 * Builds a header from a row of fixed height and an optional widget under it, and decides which
 * leading button the row shows. Both built-in buttons exist from the start and are only shown or
 * hidden: leading() works out the choice from the bar's surroundings, and refreshLeading() applies
 * it. That happens at construction, on showing, when the desktop pane changes, when a custom
 * leading view is set or changes visibility, and once more on a click before anything is done.
 */
#include "zelto/widgets/app_bar.h"

#include "zelto/l10n/tr.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {
QToolButton *leadingButton(const char *name, char32_t glyph, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(lucideIcon(glyph, palette::kSlate, 20));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(40, 40);
    b->setAutoRaise(true);
    return b;
}
} // namespace

QAppBar::QAppBar(const QString &title, const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(kHeight);
    outer->addWidget(bar);
    row_ = new QHBoxLayout(bar);
    row_->setContentsMargins(16, 0, 6, 0);
    row_->setSpacing(0);
    back_ = leadingButton("app-bar-back", lucide::kArrowLeft, bar);
    close_ = leadingButton("app-bar-close", lucide::kX, bar);
    row_->addWidget(back_);
    row_->addWidget(close_);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->setAlignment(Qt::AlignVCenter);
    title_ = new ElidedLabel(title, bar);
    title_->setObjectName(QStringLiteral("app-bar-title"));
    title_->setFont(kitFont(15, QFont::DemiBold));
    title_->setStyleSheet(QStringLiteral("color: #1E293B;"));
    // An ignored width keeps a long title from widening the bar; the layout's stretch gives it
    // whatever room the buttons and actions leave.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    subtitle_ = new ElidedLabel(QString(), bar);
    subtitle_->setObjectName(QStringLiteral("app-bar-subtitle"));
    subtitle_->setFont(kitFont(12));
    subtitle_->setStyleSheet(QStringLiteral("color: #64748B;"));
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    subtitle_->hide();
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row_->addLayout(titles, 1);
    for (QWidget *a : actions) {
        a->setParent(bar);
        row_->addWidget(a);
    }
    connect(back_, &QToolButton::clicked, this, &QAppBar::onLeading);
    connect(close_, &QToolButton::clicked, this, &QAppBar::onLeading);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &QAppBar::refreshLeading);
    // Without this first choice both leading buttons would appear together with the bar.
    refreshLeading();
}

void QAppBar::setTitle(const QString &title) { title_->setText(title); }
QString QAppBar::title() const { return title_->text(); }

void QAppBar::setSubtitle(const QString &subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}
QString QAppBar::subtitle() const { return subtitle_->text(); }

void QAppBar::setLeadingView(QWidget *leading) {
    // Setting the same view again must stop here, or the delete below would destroy the view being
    // set. The pointer is a QPointer, so a view already destroyed elsewhere reads as null and the
    // delete does nothing.
    if (leadingView_ == leading) return;
    delete leadingView_;
    leadingView_ = leading;
    if (leading) {
        leading->setParent(back_->parentWidget());
        row_->insertWidget(0, leading);
        // A screen may hide its own leading view (a back control shown only
        // in the narrow layout); the title's room follows.
        leading->installEventFilter(this);
    }
    refreshLeading();
}

bool QAppBar::eventFilter(QObject *watched, QEvent *event) {
    // These two events tell of the view's own visibility within its parent, which is also what
    // isHidden() reports in refreshLeading(). The event is passed on, so the view still handles
    // it.
    if (watched == leadingView_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        refreshLeading();
    return QWidget::eventFilter(watched, event);
}

void QAppBar::setBottom(QWidget *bottom) {
    if (bottom_ == bottom) return;
    delete bottom_;
    bottom_ = bottom;
    if (bottom) {
        bottom->setParent(this);
        layout()->addWidget(bottom);
    }
    // The size hint includes the bottom widget, so the parent layout has to ask for it again.
    updateGeometry();
}

int QAppBar::preferredHeight() const {
    // A bottom widget with a hint of 40 and a minimum of 48 gives 56 + 48 = 104. Without a layout
    // the hint is -1, and the minimum wins.
    if (!bottom_) return kHeight;
    // A view without a layout has no size hint; its fixed or minimum height stands for it.
    return kHeight + std::max(bottom_->sizeHint().height(), bottom_->minimumHeight());
}

QSize QAppBar::sizeHint() const { return {QWidget::sizeHint().width(), preferredHeight()}; }

void QAppBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The bar may have been put under another parent since it was built, which changes what
    // leading() finds.
    refreshLeading();
}

QAppBar::Leading QAppBar::leading() const {
    // The order is the rule: a custom view wins, and a navigator that can pop comes before the
    // side panel, so screens pushed inside the panel are left one by one before the cross appears.
    if (leadingView_) return Leading::Custom;
    const framework::Navigator *nav = framework::Navigator::of(this);
    if (nav && nav->canPop()) return Leading::Back;
    if (DesktopSideScope::inSide(this)) return Leading::Close;
    if (MobilePageScope::inPage(this)) return Leading::BackToChats;
    return Leading::None;
}

void QAppBar::refreshLeading() {
    leading_ = leading();
    back_->setVisible(leading_ == Leading::Back || leading_ == Leading::BackToChats);
    // Only the way back to the conversations and the close cross say what they do.
    back_->setToolTip(leading_ == Leading::BackToChats ? zelto::tr("Voltar às conversas", "会話に戻る", "Back to chats")
                                                       : QString());
    close_->setVisible(leading_ == Leading::Close);
    close_->setToolTip(zelto::tr("Fechar", "閉じる", "Close"));
    // The title keeps 16 pixels from the edge only when nothing leads it
    // (a leading view of the screen's own that is hidden leads nothing).
    const bool nothingLeads = leading_ == Leading::None || (leading_ == Leading::Custom && leadingView_->isHidden());
    // A hidden button takes no room in the layout, so the title starts at 16 alone and at 4 + 40 =
    // 44 beside a button.
    row_->setContentsMargins(nothingLeads ? 16 : 4, 0, 6, 0);
}

void QAppBar::onLeading() {
    // The navigator's stack may have changed since the last choice, so the click acts on the
    // present state and not on the button that was drawn.
    refreshLeading();
    switch (leading_) {
    case Leading::Back:
        if (onBack_) onBack_();
        else if (auto *nav = framework::Navigator::of(this)) nav->pop();
        break;
    case Leading::Close: DesktopPane::I().closeSide(); break;
    case Leading::BackToChats:
        if (onBack_) onBack_();
        else DesktopPane::I().closePage();
        break;
    case Leading::None:
    case Leading::Custom: break;
    }
}

} // namespace zelto
