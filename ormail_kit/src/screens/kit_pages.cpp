/*
 * Builds the frame of a full page, a 56 px bar above a stretching body, and closes the page
 * through the navigator. The constructor lays out the frame and queues localise for a later turn
 * of the event loop, where a subclass sets its title and fills body(). By default the back arrow
 * leads to close and on to closeWith, which does nothing when no navigator is found.
 */
#include "ormail_kit/src/screens/kit_pages.h"

#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace ormail_kit {

KitPage::KitPage(const QString &objectName, const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(objectName);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("ormail-page-bar"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 12, 0);
    auto *back = new QIconButton(QStringLiteral("back"), [this] { goBack(); });
    back->setObjectName(QStringLiteral("ormail-page-back"));
    row->addWidget(back);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("ormail-page-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    row->addWidget(title_, 1);
    barRow_ = row;
    outer->addWidget(bar);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body_, 1);
    // A direct call here would run the empty KitPage::localise, since the derived object is not
    // built yet during this constructor. Queued, it reaches the override after construction has
    // ended.
    QPointer<KitPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->localise(L::of(self));
        },
        Qt::QueuedConnection);
}

void KitPage::setTitle(const QString &title) { title_->setText(title); }

void KitPage::addBarAction(QWidget *action) { barRow_->addWidget(action); }

void KitPage::close(bool result) { closeWith(result); }

void KitPage::closeWith(const QVariant &result) {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    // Popping takes the top page, so a page that is covered by another removes itself instead, and
    // then its result is not handed on.
    if (nav->currentPage() == this) nav->pop(result);
    else nav->remove(this);
}

KitComingPage::KitComingPage(const QString &objectName, std::function<QString(const L &)> title, const QString &icon,
                             QWidget *parent)
    : KitPage(objectName, QString(), parent), titleOf_(std::move(title)), icon_(icon) {}

void KitComingPage::localise(const L &l) {
    const QString name = titleOf_(l);
    setTitle(name);
    auto *soon = new QEmpty(icon_, name, l.t("soon"));
    soon->setObjectName(QStringLiteral("ormail-page-soon"));
    body()->addWidget(soon, 1);
}

} // namespace ormail_kit
