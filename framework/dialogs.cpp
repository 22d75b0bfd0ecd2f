#include "framework/dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace framework {

namespace {

const QString kDialogRoute = QStringLiteral("dialog");
const QString kSheetRoute = QStringLiteral("sheet");

class OverlayPage : public QWidget {
public:
    OverlayPage(QWidget *content, bool sheet, bool dismissible, bool ownCard, QColor barrier)
        : barrier_(barrier), dismissible_(dismissible), content_(content), sheet_(sheet),
          inset_(ownCard ? 48 : 88), wanted_(content->maximumWidth()),
          fixed_(content->minimumWidth() == content->maximumWidth()) {
        setObjectName(sheet ? QStringLiteral("sheet-page") : QStringLiteral("dialog-page"));
        card_ = new QFrame(this);
        card_->setObjectName(sheet ? QStringLiteral("sheet-card") : QStringLiteral("dialog-card"));
        card_->setAutoFillBackground(!ownCard);
        card_->setFrameShape(ownCard ? QFrame::NoFrame : QFrame::StyledPanel);
        auto *inner = new QVBoxLayout(card_);
        inner->setContentsMargins(ownCard ? QMargins() : QMargins(20, 20, 20, 20));
        inner->addWidget(content);
        auto *outer = new QVBoxLayout(this);
        if (sheet) {
            outer->setContentsMargins(0, 0, 0, 0);
            outer->addStretch(1);
            outer->addWidget(card_);
        } else {
            outer->setContentsMargins(24, 24, 24, 24);
            outer->addStretch(1);
            // Centred between two stretches rather than by alignment: the
            // row then asks the card for its height at the card's own width,
            // so wrapped text inside gets the height of all its lines.
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(card_);
            row->addStretch(1);
            outer->addLayout(row);
            outer->addStretch(1);
        }
    }

protected:
    // A dialog's content may ask for a width of its own (often a fixed one):
    // on a page too narrow for it, it gets the page's width less the margins
    // instead of running past the page's edge.
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (!content_) return;
        if (sheet_) {
            // A sheet whose content has a widest is at most that wide (with
            // the card's padding) and centred; any other spans the page.
            if (wanted_ >= QWIDGETSIZE_MAX) return;
            const QMargins padding = card_->layout()->contentsMargins();
            const int card = std::min(width(), wanted_ + padding.left() + padding.right() + 2 * card_->frameWidth());
            const int side = (width() - card) / 2;
            layout()->setContentsMargins(side, 0, width() - card - side, 0);
            return;
        }
        const int room = std::max(0, width() - inset_);
        const int cap = std::min(wanted_, room);
        content_->setMaximumWidth(cap);
        if (fixed_) content_->setMinimumWidth(cap);
    }
    // The page below shows through, live, under the barrier.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), barrier_);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (dismissible_ && !card_->geometry().contains(e->position().toPoint())) closeDialog(card_);
    }

private:
    QFrame *card_ = nullptr;
    QColor barrier_;
    bool dismissible_;
    QPointer<QWidget> content_;
    bool sheet_;
    int inset_;   // the page's margins and the card's padding, both sides
    int wanted_;  // the content's own widest
    bool fixed_;  // the content asked for exactly that width
};

QCoro::Task<QVariant> present(QWidget *content, DialogOptions options, bool sheet) {
    framework::Navigator *nav = options.navigator ? options.navigator : framework::Navigator::root();
    if (!nav) {
        delete content;
        co_return QVariant();
    }
    auto *page = new OverlayPage(content, sheet, options.barrierDismissible, options.ownCard, options.barrier);
    auto shown = nav->pushOverlay(page, sheet ? kSheetRoute : kDialogRoute);
    co_return co_await std::move(shown);
}

} // namespace

QCoro::Task<QVariant> showAppDialog(QWidget *content, DialogOptions options) {
    return present(content, options, false);
}

QCoro::Task<QVariant> showAppSheet(QWidget *content, DialogOptions options) {
    return present(content, options, true);
}

bool closeDialog(QWidget *inside, const QVariant &result) {
    framework::Navigator *nav = framework::Navigator::of(inside);
    if (!nav) return false;
    const QString route = nav->currentRouteName();
    if (route != kDialogRoute && route != kSheetRoute) return false;
    QWidget *page = nav->currentPage();
    if (!page || (page != inside && !page->isAncestorOf(inside))) return false;
    return nav->pop(result);
}

} // namespace framework
