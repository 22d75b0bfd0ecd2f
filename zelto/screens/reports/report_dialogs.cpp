/*
 * Builds two question dialogs as coroutines: the content widget is put together, its buttons are
 * wired to closeDialog(), and the co_await on showAppDialog() brings back the value the dialog was
 * closed with. The confirming buttons pass a trimmed string and Cancel passes nothing, which
 * answerOf() turns into an optional. The context widget is read only before the wait, to size the
 * content, so it need not live as long as the dialog.
 */
#include "zelto/screens/reports/report_dialogs.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

QPushButton *plainButton(const QString &name, const QString &text) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton{color:#475569;border:none;padding:8px 14px;}"));
    return b;
}

// The disabled rule replaces the given colour with grey, which is how the reopen button shows that
// it cannot be pressed yet.
QPushButton *filledButton(const QString &name, const QString &text, const char *color) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:8px 16px;font-weight:600;}"
                                    "QPushButton:disabled{background:#CBD5E1;}")
                         .arg(QLatin1String(color)));
    return b;
}

QLabel *heading(const QString &text) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:#0F172A;font-size:16px;font-weight:600;"));
    return l;
}

// At most `width`, and narrower in a narrow window.
int dialogWidth(QWidget *context, int width) {
    // 88 is kept free beside the content: a 400 wide window gives 312, and a 300 wide one gives
    // 212, raised to 240. With no context the sum cancels out to `width`.
    const int window = context && context->window() ? context->window()->width() : width + 88;
    // `width` must be at least 240, since std::clamp needs a lower bound that is not above the
    // upper one.
    return std::clamp(window - 88, 240, width);
}

// An empty string is still an answer; only a missing or non-string value becomes none.
std::optional<QString> answerOf(const QVariant &v) {
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

} // namespace

QCoro::Task<std::optional<QString>> askReportMinutes(QWidget *context, QString title, QString fieldLabel, QString minutes) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("report-minutes"));
    body->setFixedWidth(dialogWidth(context, 360));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(heading(title));
    auto *caption = new QLabel(fieldLabel);
    caption->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    col->addWidget(caption);
    auto *field = new QLineEdit(minutes);
    field->setObjectName(QStringLiteral("report-minutes-field"));
    // Only a hint for on-screen keyboards. There is no validator, so the answer can be empty or
    // not a number, and the caller has to handle that.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = plainButton(QStringLiteral("report-minutes-cancel"), zelto::tr("Cancelar", "キャンセル", "Cancel"));
    auto *save = filledButton(QStringLiteral("report-minutes-save"), zelto::tr("Salvar", "保存", "Save"), "#0D6EFD");
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { closeDialog(body); });
    QObject::connect(save, &QPushButton::clicked, body, [body, field] { closeDialog(body, field->text().trimmed()); });
    field->setFocus();
    const QVariant answer = co_await showAppDialog(body);
    co_return answerOf(answer);
}

QCoro::Task<std::optional<QString>> askReopenReason(QWidget *context, ReopenTexts texts) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("report-reopen"));
    body->setFixedWidth(dialogWidth(context, 460));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(heading(texts.title));
    auto *hint = new QLabel(texts.hint);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#475569;"));
    col->addWidget(hint);
    auto *caption = new QLabel(texts.label);
    caption->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    col->addWidget(caption);
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("report-reopen-field"));
    field->setPlaceholderText(texts.placeholder);
    const int line = field->fontMetrics().lineSpacing();
    // Between three and six lines plus 12: with a line spacing of 16 the field is 60 to 108 high,
    // and longer text scrolls.
    field->setMinimumHeight(line * 3 + 12);
    field->setMaximumHeight(line * 6 + 12);
    col->addWidget(field);
    auto *required = new QLabel(texts.required);
    required->setObjectName(QStringLiteral("report-reopen-required"));
    required->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
    col->addWidget(required);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = plainButton(QStringLiteral("report-reopen-cancel"), zelto::tr("Cancelar", "キャンセル", "Cancel"));
    auto *reopen = filledButton(QStringLiteral("report-reopen-confirm"), texts.confirm, "#DC2626");
    buttons->addWidget(cancel);
    buttons->addWidget(reopen);
    col->addLayout(buttons);
    // One rule drives both the warning and the button, so they cannot disagree; spaces or line
    // breaks alone count as blank.
    auto evaluate = [field, required, reopen] {
        const bool blank = field->toPlainText().trimmed().isEmpty();
        required->setVisible(blank);
        reopen->setEnabled(!blank);
    };
    // The field starts empty without a textChanged, so the first state has to be set by hand.
    evaluate();
    QObject::connect(field, &QPlainTextEdit::textChanged, body, evaluate);
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { closeDialog(body); });
    QObject::connect(reopen, &QPushButton::clicked, body, [body, field] {
        const QString reason = field->toPlainText().trimmed();
        // Checked again so that this button never closes the dialog with an empty reason, whatever
        // its enabled state.
        if (!reason.isEmpty()) closeDialog(body, reason);
    });
    field->setFocus();
    const QVariant answer = co_await showAppDialog(body);
    co_return answerOf(answer);
}

} // namespace zelto
