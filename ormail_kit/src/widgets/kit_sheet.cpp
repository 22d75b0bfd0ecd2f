/*
 * Puts a caller's widget on an overlay page of the navigator and lets the caller await the
 * outcome. showKitSheet builds the page, pushes it under one route name and suspends until it is
 * popped. The handle, the barrier and Escape go through closeKitSheet, which the content can call
 * as well, so a single check decides whether there is a sheet to pop.
 */
#include "ormail_kit/src/widgets/kit_sheet.h"

#include "ormail_kit/src/core/theme.h"

#include "framework/navigator.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

// closeKitSheet knows a sheet by this route name, not by the page's objectName, which callers may
// change.
const QString kSheetRoute = QStringLiteral("ormail-sheet");

class KitSheetHandle : public QWidget {
public:
    explicit KitSheetHandle(QColor colour) : colour_(colour) {
        setObjectName(QStringLiteral("ormail-sheet-handle"));
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *e) override { pressY_ = e->position().y(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Qt keeps sending the mouse to the pressed widget, so a release below the handle counts
        // too: pressed at 10, a release at 51 closes, one at 50 does not.
        if (e->position().y() - pressY_ > 40) closeKitSheet(this);
    }

private:
    QColor colour_;
    qreal pressY_ = 0;
};

class KitSheetPage : public QWidget {
public:
    KitSheetPage(QWidget *content, const QString &objectName, const QTokens &t) {
        setObjectName(objectName);
        setFocusPolicy(Qt::StrongFocus);
        card_ = new QFrame(this);
        card_->setObjectName(QStringLiteral("ormail-sheet-card"));
        card_->setAttribute(Qt::WA_StyledBackground);
        card_->setStyleSheet(QStringLiteral("#ormail-sheet-card { background: %1; border-top-left-radius: 16px; "
                                            "border-top-right-radius: 16px; }")
                                 .arg(cssColor(t.surface)));
        auto *inner = new QVBoxLayout(card_);
        inner->setContentsMargins(0, 0, 0, 12);
        inner->setSpacing(0);
        inner->addWidget(new KitSheetHandle(t.lineStrong));
        inner->addWidget(content);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addStretch(1);
        outer->addWidget(card_);
    }

protected:
    // The page below shows through, live, under the barrier.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press that the card's children ignore travels up to this page too, so the card's area
        // is tested before closing.
        if (!card_->geometry().contains(e->position().toPoint())) closeKitSheet(card_);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape) closeKitSheet(card_);
        else QWidget::keyPressEvent(e);
    }

private:
    QFrame *card_ = nullptr;
};

} // namespace

QCoro::Task<QVariant> showKitSheet(QWidget *context, QWidget *content, QString objectName) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) {
        delete content;
        co_return QVariant();
    }
    auto *page = new KitSheetPage(content, objectName, QTokens::of(context));
    auto shown = nav->pushOverlay(page, kSheetRoute);
    // Without focus on the page, Escape would not reach its keyPressEvent.
    page->setFocus();
    // context is not touched after this point, so it may be destroyed while the sheet is open.
    const QVariant result = co_await std::move(shown);
    co_return result;
}

bool closeKitSheet(QWidget *inside, const QVariant &result) {
    framework::Navigator *nav = inside ? framework::Navigator::of(inside) : nullptr;
    if (!nav || nav->currentRouteName() != kSheetRoute) return false;
    QWidget *page = nav->currentPage();
    // With one sheet over another, a widget of the lower one must not pop the upper one.
    if (!page || (page != inside && !page->isAncestorOf(inside))) return false;
    return nav->pop(result);
}

} // namespace ormail_kit
