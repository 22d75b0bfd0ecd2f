/*
 * Builds the dialogs around completing a work task and acts on the button the user picks. Each
 * dialog starts as a dialogBody, an empty frame that the caller fills with labels and buttons. A
 * button closes the dialog with the value it was given, the awaited showAppDialog hands that value
 * back, and the coroutine compares it to decide what to do. Addresses leave through one shared
 * opener that setTaskSourceOpener can replace, so a replacement must be set before the button is
 * pressed.
 */
#include "zelto/widgets/task_status_dialogs.h"

#include "zelto/core/nav.h"
#include "framework/task.h"

#include "zelto/core/task_status_error.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace zelto {

namespace {

// The app's own way out: only web, mail and phone addresses reach the system.
void openBySystem(const QString &url) { framework::detach(Nav::openExternal(url), QStringLiteral("task source")); }

// The function-local static is set up on first use, and returning a reference lets the setter and
// openSource work on the same object.
ExternalOpener &sourceOpener() {
    static ExternalOpener opener = openBySystem;
    return opener;
}

void openSource(const QString &url) {
    if (const ExternalOpener &open = sourceOpener()) open(url);
}

// "#", the id, a blank and the title: semi-bold, cut after `lines` lines.
QLabel *taskLine(const QString &id, const QString &title, int lines) {
    const QString text = QStringLiteral("#") + id + QLatin1Char(' ') + title;
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("task-dialog-task"));
    label->setWordWrap(true);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    const QFontMetrics fm(f);
    // With 4 lines the height stops at four line spacings plus 2 pixels and the text is elided at
    // 320 * 4 = 1280 pixels of unwrapped width, slightly less per line than the dialog's minimum
    // width of 340.
    label->setMaximumHeight(fm.lineSpacing() * lines + 2);
    // The elided form stays within the lines a wrapped label can show.
    label->setText(fm.elidedText(text, Qt::ElideRight, 320 * lines));
    // The tooltip keeps the whole title readable when the label shows it cut.
    label->setToolTip(text);
    return label;
}

struct DialogBody {
    QWidget *root = nullptr;
    QVBoxLayout *content = nullptr;
    QHBoxLayout *buttons = nullptr;
};

// The root is made without a parent and goes to showAppDialog; the two inner layouts belong to the
// outer one and live as long as the root does.
DialogBody dialogBody(const QString &icon, const QString &iconColor, const QString &title) {
    DialogBody b;
    b.root = new QWidget;
    b.root->setObjectName(QStringLiteral("task-dialog"));
    b.root->setMinimumWidth(340);
    auto *outer = new QVBoxLayout(b.root);
    if (!icon.isEmpty()) {
        auto *glyph = new QLabel(icon);
        glyph->setObjectName(QStringLiteral("task-dialog-icon"));
        glyph->setAlignment(Qt::AlignHCenter);
        // Colour and size are set together, so an icon given without a colour keeps the label's
        // own font size.
        if (!iconColor.isEmpty()) glyph->setStyleSheet(QStringLiteral("color: %1; font-size: 28px;").arg(iconColor));
        outer->addWidget(glyph);
    }
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("task-dialog-title"));
    heading->setWordWrap(true);
    QFont hf = scaledFont(heading->font(), 1.2);  // the app's fonts are sized in pixels
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    outer->addWidget(heading);
    b.content = new QVBoxLayout;
    outer->addLayout(b.content);
    b.buttons = new QHBoxLayout;
    // The stretch comes before the buttons, which keeps them at the right in the order they are
    // added.
    b.buttons->addStretch(1);
    outer->addLayout(b.buttons);
    return b;
}

QPushButton *dialogButton(DialogBody &b, const QString &key, const QString &text, const QVariant &result, bool filled,
                    const QString &fill = {}, std::optional<char32_t> glyph = std::nullopt) {
    auto *btn = new QPushButton(text);
    if (glyph) btn->setIcon(lucideIcon(*glyph, Qt::white, 16));
    btn->setObjectName(key);
    if (filled) {
        btn->setDefault(true);
        btn->setProperty("filled", true);
        if (!fill.isEmpty()) btn->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(fill));
    } else {
        // The app's buttons are filled unless told otherwise; only the action is.
        btn->setProperty("variant", QStringLiteral("text"));
    }
    // The lambda holds its own copy of the result, since the caller's reference is gone by the
    // time of a click.
    QObject::connect(btn, &QPushButton::clicked, btn, [btn, result] { closeDialog(btn, result); });
    b.buttons->addWidget(btn);
    return btn;
}

QString closeText() { return tr("Fechar", "閉じる", "Close"); }

DialogOptions optionsFor(QWidget *context) {
    DialogOptions o;
    if (context) o.navigator = framework::Navigator::of(context);
    return o;
}

const QString kGreen = QStringLiteral("#2E7D32");
const QVariant kOpen = QStringLiteral("open");

} // namespace

// An empty opener restores openBySystem, so the shared opener stays callable and a test can undo
// its replacement by passing {}.
void setTaskSourceOpener(ExternalOpener opener) { sourceOpener() = opener ? std::move(opener) : openBySystem; }

QCoro::Task<void> showTaskStatusError(QWidget *context, std::exception_ptr failure) {
    const QString text = taskStatusErrorText(failure);
    const QString source = taskStatusErrorSource(failure);
    // The dialog is worth showing only if it has a source to offer and a visible widget to belong
    // to; otherwise the toast carries the same text.
    if (source.isEmpty() || !context || !context->isVisible()) {
        toast(text);
        co_return;
    }
    DialogBody b = dialogBody({}, {}, tr("Não foi possível concluir", "完了できませんでした", "Could not complete"));
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("task-dialog-text"));
    label->setWordWrap(true);
    b.content->addWidget(label);
    dialogButton(b, QStringLiteral("task-dialog-close"), closeText(), {}, false);
    dialogButton(b, QStringLiteral("task-open-source"), tr("Abrir origem", "元の書類を開く", "Open source"), kOpen, true);
    auto shown = showAppDialog(b.root, optionsFor(context));
    const QVariant result = co_await std::move(shown);
    // The close button's result is an invalid QVariant, which does not equal kOpen. After the
    // await only local copies are used, not context, which may have been destroyed while the
    // dialog was open.
    if (result == kOpen) openSource(source);
}

QCoro::Task<bool> confirmTaskComplete(QWidget *context, QString taskId, QString taskTitle) {
    DialogBody b = dialogBody(QStringLiteral("✔"), kGreen,
                              tr("Concluir esta tarefa?", "このタスクを完了にしますか？", "Complete this task?"));
    b.content->addWidget(taskLine(taskId, taskTitle, 4));
    dialogButton(b, QStringLiteral("task-complete-cancel"), tr("Cancelar", "キャンセル", "Cancel"), false, false);
    dialogButton(b, QStringLiteral("task-complete-confirm"), tr("Concluir", "完了", "Complete"), true, true,
           kGreen, lucide::kCheck);
    auto shown = showAppDialog(b.root, optionsFor(context));
    const QVariant result = co_await std::move(shown);
    // The type is checked first because toBool() also converts other values: a non-empty string
    // such as "open" would count as true.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QCoro::Task<void> showTaskCompletesAtSource(QWidget *context, QString taskId, QString message,
                                            std::function<void()> openTask, QString sourceUrl, QString taskTitle) {
    // A message of blanks only counts as none and gives way to the standard text.
    const QString explanation = message.trimmed().isEmpty() ? task_status_texts::linkedTask() : message.trimmed();
    const QString source = sourceUrl.trimmed();
    DialogBody b = dialogBody(QStringLiteral("🔗"), {},
                              tr("Concluir na origem", "元の情報で完了してください", "Complete it at the source"));
    auto *label = new QLabel(explanation);
    label->setObjectName(QStringLiteral("task-dialog-text"));
    label->setWordWrap(true);
    b.content->addWidget(label);
    b.content->addSpacing(12);
    b.content->addWidget(taskLine(taskId, taskTitle, 3));
    dialogButton(b, QStringLiteral("task-dialog-close"), closeText(), {}, false);
    const QString openText = source.isEmpty() ? tr("Abrir tarefa", "タスクを開く", "Open task")
                                              : tr("Abrir origem", "元の情報を開く", "Open source");
    dialogButton(b, QStringLiteral("task-open-source"), openText, kOpen, true, {}, lucide::kExternalLink);
    auto shown = showAppDialog(b.root, optionsFor(context));
    const QVariant result = co_await std::move(shown);
    if (result != kOpen) co_return;
    // The address wins over the callback, matching the label chosen above. With neither, the
    // button only closes the dialog.
    if (!source.isEmpty()) openSource(source);
    else if (openTask) openTask();
}

} // namespace zelto
