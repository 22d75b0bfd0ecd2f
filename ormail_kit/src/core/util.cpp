/*
 * Shows the kit's notices and questions, and derives short identity marks from names and
 * addresses. A question passes through kitDialog(), which builds a themed, dimmed, self-deleting
 * dialog, then addDialogButtons(), and last runDialog(), which opens it and suspends the calling
 * coroutine until an answer comes; confirm() is that whole path in one call. The dialog's signals
 * and the waiting coroutine meet in a shared DialogAnswer, which can outlive the dialog. The text
 * helpers at the end touch no widgets.
 */
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"

#include "framework/dialogs.h"
#include "framework/toast_host.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <coroutine>
#include <stdexcept>
#include <memory>

namespace ormail_kit {

namespace {

// The meeting point of a dialog's signals and the coroutine waiting for them. The first answer
// counts and later ones are ignored: a closed dialog gives its result on finished and then a false
// on destroyed, which must not overwrite it.
struct DialogAnswer {
    std::optional<bool> value;
    std::coroutine_handle<> waiter;
    void give(bool v) {
        if (value) return;
        value = v;
        // The value is stored before this, since the resumed coroutine reads it at once. The
        // handle is cleared first because resume() runs the coroutine right here and may end the
        // frame it points to.
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

struct AnswerAwaiter {
    std::shared_ptr<DialogAnswer> answer;
    // A frame destroyed while it waits is never resumed.
    ~AnswerAwaiter() { answer->waiter = {}; }
    // Skips the suspension when the answer is already in; otherwise the coroutine would wait for a
    // give() that no longer resumes anyone.
    bool await_ready() const noexcept { return answer->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { answer->waiter = h; }
    bool await_resume() const noexcept { return *answer->value; }
};

// Dims the window under an open kit dialog (the dialog is a window of its
// own above it); follows the window's size and goes with the dialog.
class DialogShade : public QWidget {
public:
    DialogShade(QWidget *window, QDialog *dialog) : QWidget(window) {
        setObjectName(QStringLiteral("ormail-dialog-shade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child widget does not grow with its parent, so the shade watches the window's resize
        // events. The filter returns false, which lets the window handle them as usual.
        window->installEventFilter(this);
        setGeometry(window->rect());
        // Two ways to go: finished covers a dialog that was answered or closed, destroyed one
        // deleted without that. Both may fire, as a repeated deleteLater() does no harm.
        QObject::connect(dialog, &QDialog::finished, this, &QObject::deleteLater);
        QObject::connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
    }
    QColor colour() const { return framework::DialogOptions{}.barrier; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour()); }
};

} // namespace

framework::ToastHost *toastHostOf(const QWidget *context) {
    // Climbs from the widget itself and looks only at direct children on each level, so the
    // closest host wins over one further out. The climb goes on past a dialog into its parent
    // window. A null context goes straight to the current host.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *host = w->findChild<framework::ToastHost *>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return framework::ToastHost::current();
}

void toast(const QWidget *context, const QString &text, const std::optional<QString> &actionLabel, bool error,
           std::function<void()> onAction) {
    framework::ToastHost *host = toastHostOf(context);
    if (!host) return;
    framework::SnackBar bar;
    bar.text = text;
    bar.background = QColor::fromRgba(error ? kToastError : kToastNormal);
    bar.duration = std::chrono::seconds(error ? 5 : 3);
    bar.key = QStringLiteral("ormail-toast");
    // The callback is used only together with a label; without one it is dropped.
    if (actionLabel) {
        bar.actions.push_back({*actionLabel, QStringLiteral("ormail-toast-action"), std::move(onAction)});
        bar.persistent = true;
        bar.actionColor = QColor::fromRgba(kToastAction);
    }
    if (host->isShowing()) host->hideCurrent();
    host->showSnackBar(std::move(bar));
}

QDialog *kitDialog(const QWidget *context, const QString &title, const QString &objectName) {
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose makes the dialog delete itself, so no caller may touch the pointer once it
    // has closed.
    dialog->setWindowTitle(title);
    // A window of its own: the kit's rules (text buttons, the dialog's card) come with it.
    const QTokens &tokens = context ? QTokens::of(context) : QTokens::forBrand(kitThemeBrand(), false);
    dialog->setProperty("ormailRole", QStringLiteral("dialog"));
    const OrmailTheme theme = ormailTheme(kitThemeBrand(), tokens.dark, {}, dialog->font().family());
    dialog->setPalette(theme.palette);
    dialog->setStyleSheet(theme.styleSheet);
    // Its window is the host's, outside the mail view: the kit's views in it find the kit here.
    if (context) {
        try {
            KitEnvironment::of(context).attach(dialog);
        } catch (const std::logic_error &) {
        }
    }
    dialog->setModal(true);
    if (QWidget *window = context ? context->window() : nullptr) {
        auto *shade = new DialogShade(window, dialog);
        shade->show();
        shade->raise();
    }
    return dialog;
}

QCoro::Task<bool> runDialog(QDialog *dialog) {
    // The answer, also when the dialog goes without one (its window closed).
    auto answer = std::make_shared<DialogAnswer>();
    // Both signals are connected before open(), so no answer can slip by. Any result code other
    // than Accepted counts as no.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int code) { answer->give(code == QDialog::Accepted); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->give(false); });
    dialog->open();
    // A named awaiter: this compiler mishandles temporaries inside an awaited expression.
    AnswerAwaiter waiting{answer};
    // The dialog may be deleted by the time this continues, so nothing after it uses the pointer.
    const bool accepted = co_await waiting;
    co_return accepted;
}

DialogButtons addDialogButtons(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &confirmText,
                               const QString &namePrefix) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    DialogButtons buttons{new QPushButton(cancelText), new QPushButton(confirmText)};
    buttons.cancel->setObjectName(namePrefix + QStringLiteral("-cancel"));
    buttons.ok->setObjectName(namePrefix + QStringLiteral("-ok"));
    // The role is set before the buttons join the dialog, so it is there when the dialog's style
    // sheet first reaches them.
    for (QPushButton *b : {buttons.cancel, buttons.ok}) {
        b->setFlat(true);
        b->setProperty("ormailRole", QStringLiteral("text"));
        row->addWidget(b);
    }
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The buttons have no parent until now; joining a layout installed on the dialog makes them
    // its children, and it then deletes them.
    layout->addLayout(row);
    return buttons;
}

// The texts are taken by value because the coroutine outlives the call, and references to the
// caller's strings could dangle. The context is used only before the wait, since it may be gone
// afterwards.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString confirmLabel, bool danger) {
    QDialog *dialog = kitDialog(context, title, QStringLiteral("ormail-confirm"));
    const L l = context ? L::of(context) : L();
    const QTokens &tokens = context ? QTokens::of(context) : QTokens::forBrand(kitThemeBrand(), false);
    // Under a style sheet a label takes the application's palette, not the
    // dialog's: the ink goes into the labels' own rules, light on the dark card.
    const QString ink = cssColor(tokens.ink);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    // Both texts are shown as they are: a message may carry a subject or a name typed by anyone.
    auto *head = new QLabel(title);
    head->setTextFormat(Qt::PlainText);
    head->setObjectName(QStringLiteral("ormail-confirm-title"));
    head->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink));
    head->setWordWrap(true);
    layout->addWidget(head);
    auto *body = new QLabel(message);
    body->setTextFormat(Qt::PlainText);
    body->setObjectName(QStringLiteral("ormail-confirm-message"));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    body->setWordWrap(true);
    layout->addWidget(body);
    QPushButton *yes = addDialogButtons(dialog, layout, l.t("cancel"), confirmLabel, QStringLiteral("ormail-confirm")).ok;
    // A widget's own style sheet wins over its dialog's, so this changes the colour and weight and
    // keeps the rest of the text button's look.
    if (danger) yes->setStyleSheet(QStringLiteral("color: #D93025; font-weight: 600;"));
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    auto running = runDialog(dialog);
    const bool confirmed = co_await std::move(running);
    co_return confirmed;
}

QString initialsOf(const QString &nameOrAddress) {
    static const QRegularExpression split(QStringLiteral("[\\s@._-]+"));
    const QString t = nameOrAddress.trimmed();
    if (t.isEmpty()) return QStringLiteral("?");
    // "ana.lima" gives "AL", and "ana" alone gives "AN". A text of separators only, such as "---",
    // yields no parts and falls through to its first two characters, "--".
    const QStringList parts = t.split(split, Qt::SkipEmptyParts);
    if (parts.size() >= 2) return (parts[0].left(1) + parts[1].left(1)).toUpper();
    return t.left(2).toUpper();
}

QColor mailIdentityColor(const QString &address, const QString &color) {
    QString own = color;
    const qsizetype hash = own.indexOf(QLatin1Char('#'));
    if (hash >= 0) own.remove(hash, 1);
    // \z is the very end of the text, whereas $ would also accept a trailing line break.
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}\\z"));
    if (six.match(own).hasMatch()) return QColor::fromRgb(QRgb(0xFF000000u | own.toUInt(nullptr, 16)));
    static const QRgb palette[] = {0xFF1A73E8, 0xFF188038, 0xFFE37400, 0xFFD93025,
                                   0xFF9334E6, 0xFF12B5CB, 0xFFE52592, 0xFFA8A116};
    quint32 h = 0;
    // Unsigned arithmetic with a 31-bit mask keeps the hash well defined however long the address
    // is. "ab" gives 97 * 31 + 98 = 3105, and 3105 % 8 = 1 picks the second colour; an empty
    // address picks the first. Changing the steps or the palette's order would recolour known
    // addresses.
    for (const QChar c : address.trimmed().toLower()) h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return QColor::fromRgba(palette[h % 8]);
}

} // namespace ormail_kit

namespace ormail_kit {

ViaSplit splitVia(const QString &text) {
    // A blank or an opening bracket must come before the keyword and a blank after it, so "Olivia
    // Stone" stays whole. The person part is matched as short as possible, so "Ana via B via C"
    // splits at the first via, into "Ana" and "B via C".
    static const QRegularExpression via(
        QStringLiteral("^\\s*(.+?)(?:\\s+[\\(（]?|\\s*[\\(（])\\s*(?:via|経由)\\s+([^\\)）]+?)\\s*[\\)）]?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = via.match(text);
    if (m.hasMatch()) {
        const QString person = m.captured(1).trimmed();
        const QString relay = m.captured(2).trimmed();
        // The pattern can match blanks alone, as in a text that begins with two blanks and then
        // "via Shop"; such a text is returned whole.
        if (!person.isEmpty() && !relay.isEmpty()) return ViaSplit{person, relay};
    }
    return ViaSplit{text, std::nullopt};
}

} // namespace ormail_kit
