/*
 * Asks a yes/no question as an awaitable: builds the content widget, hands it to showAppDialog and
 * suspends until that dialog is gone. The buttons and the Escape key do not resume the coroutine
 * themselves; they call closeDialog with a bool, and that bool comes back as the awaited QVariant.
 * A result of another kind counts as a no.
 */
#include "zelto/widgets/confirm_dialog.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// The dialog's content: Escape closes it without an answer; the first time
// it is shown the focus goes to `first`.
class ConfirmBody : public QWidget {
public:
    ConfirmBody() { setObjectName(QStringLiteral("confirm-dialog")); }
    void setFirstFocus(QPushButton *button) { first_ = button; }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        // Later show events leave the focus where the user has moved it.
        if (first_ && !focused_) {
            focused_ = true;
            first_->setFocus(Qt::OtherFocusReason);
        }
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            closeDialog(this, false);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QPushButton> first_;
    bool focused_ = false;
};

QString confirmButtonSheet(bool danger) {
    // name() gives "#rrggbb" without the alpha, so kConfirmDangerFill 0xFFDC2626 enters the sheet
    // as "#dc2626".
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 10px 16px; font-weight: 600; }")
        .arg(QColor::fromRgba(danger ? kConfirmDangerFill : kConfirmFill).name());
}

} // namespace

// The strings are taken by value so that the coroutine's frame owns them; `context` is a bare
// pointer and is read only before the co_await, after which it may be gone.
QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirm, bool danger, QString title) {
    auto *body = new ConfirmBody;
    // A fixed width lets the wrapped message take all the lines it needs.
    const int windowWidth = context && context->window() ? context->window()->width() : 420;
    // A window 420 wide gives 332; one of 300 gives 212, raised to 240; one of 1200 is held at
    // 360.
    const int width = std::clamp(windowWidth - 88, 240, 360);
    body->setFixedWidth(width);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("confirm-dialog-title"));
        heading->setWordWrap(true);
        heading->setFont(kitFont(16, QFont::DemiBold));
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
        layout->addWidget(heading);
        layout->addSpacing(8);
    }
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("confirm-dialog-message"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    // The layout has no margins, so the label gets exactly `width`; this floor keeps the layout
    // from squeezing wrapped lines out of sight.
    text->setMinimumHeight(text->heightForWidth(width));
    layout->addWidget(text);
    layout->addSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(w(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("confirm-dialog-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *yes = new QPushButton(confirm.isEmpty() ? QStringLiteral("OK") : confirm);
    yes->setObjectName(QStringLiteral("confirm-dialog-confirm"));
    yes->setProperty("filled", true);
    yes->setProperty("danger", danger);
    yes->setStyleSheet(confirmButtonSheet(danger));
    // Outside a QDialog a push button takes Enter only as an auto-default one.
    for (QPushButton *b : {cancel, yes}) {
        b->setAutoDefault(true);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(yes, &QPushButton::clicked, yes, [yes] { closeDialog(yes, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    // Has to come before the dialog is shown, as the first show event uses it.
    body->setFirstFocus(danger ? cancel : yes);
    // Both buttons are children of `body` by now, through addLayout; setTabOrder needs them in one
    // window.
    QWidget::setTabOrder(cancel, yes);

    DialogOptions options;
    if (context) options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    const QVariant result = co_await std::move(shown);
    // The type check matters: toBool() alone would also turn a non-empty string or a non-zero
    // number into a yes.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zelto
