// Control requests on the VPS queue from the room panel: the section with
// one ctlButton per action of the task's state, the two-step flow (the server
// registers a request and hands out a code, the user confirms by typing it)
// and the messages of its outcome. The server grants and checks every
// step; the client only carries the dialogs and never retries a call.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_flow.h"
#include "orvane_sales_design_tv/office/office_v3_read.h"

#include "framework/dialogs.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane_sales_design_tv {

namespace {

namespace rd = ov3read;

// Carries a control request from a button in the room panel to a message with its outcome.
// _v3CtlSection chooses the buttons from the task's state, and each one starts the coroutine
// _v3CtlRequest. That posts a "request" and then either shows the log lines of the reply or asks
// the user to type the code from it and posts a "confirm". The view may vanish during a wait, so a
// guarded pointer is tested before the view is used again. A failed post is turned into a JSON
// reply with an error, so _v3CtlErr words it like a refusal by the server.
const QString kCtlCard = QStringLiteral("#office-ctl-dialog { background: #1C1828; } QLabel { color: #FFFFFF; }");
const QString kCtlOutlined = QStringLiteral("QPushButton { color: #FFD08A; background: transparent; border: 1px solid #FF9F43;"
                                         " border-radius: 8px; padding: 5px 10px; font-size: 13px; font-weight: 600; }");
const QString kCtlFilled = QStringLiteral("QPushButton { color: #2A1A06; background: #FF9F43; border: none; border-radius: 8px;"
                                       " padding: 6px 14px; font-weight: 700; }");
const QString kCtlFlat = QStringLiteral("QPushButton { color: #D8D2EA; background: transparent; border: none; padding: 6px 10px; }");

// The actions offered for a task in `state`, in ctlButton order.
QStringList ctlActions(const QString &state) {
    if (state == QLatin1String("queue"))
        return {QStringLiteral("view"), QStringLiteral("priority"), QStringLiteral("skip"), QStringLiteral("pause"),
                QStringLiteral("defer")};
    if (state == QLatin1String("paused"))
        return {QStringLiteral("view"), QStringLiteral("resume")};
    // Each state other than the two above, a running task and an empty state included, can only be
    // viewed.
    return {QStringLiteral("view")};
}

QPushButton *ctlButton(QWidget *parent, const QString &name, const QString &ctlLabel, const QString &css) {
    auto *b = new QPushButton(ctlLabel, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

QLabel *ctlLabel(QWidget *parent, const QString &name, const QString &text, const QString &css) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Log lines, codes and task names come from the server; as plain text, markup in them is shown
    // as it is.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    return l;
}

// Gives back two things: the card, still without a parent, and through `column` the layout below
// its title, to which the caller adds the rest.
QWidget *ctlCard(const QString &title, QVBoxLayout *&column) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("office-ctl-dialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(kCtlCard);
    column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(ctlLabel(card, QStringLiteral("office-ctl-dialog-title"), title,
                            QStringLiteral("color: #FFE9B8; font-size: 17px; font-weight: 800;")));
    return card;
}

framework::DialogOptions ctlOptions(QWidget *over) {
    framework::DialogOptions options;
    options.navigator = framework::Navigator::of(over);
    // A view without a navigator above it uses the root one.
    if (!options.navigator)
        options.navigator = framework::Navigator::root();
    options.barrier = QColor(0, 0, 0, 0x99);
    options.ownCard = true;  // the dialogs are dark cards of their own
    return options;
}

// A six-character code as "123 456"; any other code as it came.
QString ctlShownCode(const QString &code) { return code.size() == 6 ? code.left(3) + QLatin1Char(' ') + code.right(3) : code; }

} // namespace

QWidget *AiOfficeV2View::_v3CtlLine(const QString &text) const {
    // Made without a parent; the layout it is added to gives it one.
    return ctlLabel(nullptr, QStringLiteral("office-ctl-note"), text,
                 QStringLiteral("color: #A7A1BD; font-size: 12px; margin-top: 6px;"));
}

QWidget *AiOfficeV2View::_v3CtlSection(const Json &task) {
    const Json &ctl = s_.v3State.ctl;
    auto *sec = new QWidget;
    sec->setObjectName(QStringLiteral("office-ctl"));
    auto *col = new QVBoxLayout(sec);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(6);
    QString heading = tr(QStringLiteral("ov3_ctl_title"));
    if (rd::isTrue(ctl, "dry"))
        heading += QStringLiteral(" · ") + tr(QStringLiteral("ov3_ctl_dry"));
    col->addWidget(ctlLabel(sec, QStringLiteral("office-ctl-title"), heading.toUpper(),
                         QStringLiteral("color: #B9B2CC; font-size: 11px; font-weight: 800;")));
    const QString name = rd::text(task, "name");
    // Buttons need all three: the "can" flag, a source to post to, and a name, which is how a
    // request tells the server its task. If one is missing, the section ends with the view-only
    // note.
    if (!(rd::isTrue(ctl, "can") && source_ && !name.isEmpty())) {
        col->addWidget(_v3CtlLine(QStringLiteral("👁 ") + tr(QStringLiteral("ov3_ctl_viewonly"))));
        return sec;
    }
    auto *buttons = new QWidget(sec);
    auto *flow = new V3FlowLayout(buttons, 6);
    QPointer<AiOfficeV2View> self(this);
    const QString state = rd::text(task, "state");
    for (const QString &action : ctlActions(state)) {
        auto *b = ctlButton(buttons, QStringLiteral("office-ctl-") + action, tr(QStringLiteral("ov3_ctl_") + action), kCtlOutlined);
        // Defer is the one action here that carries an argument, a fixed 30. Slots asks for its
        // number later, in _v3CtlRequest.
        const std::optional<int> arg = action == QLatin1String("defer") ? std::optional<int>(30) : std::nullopt;
        // Captured by value, because the loop's variables are gone when the button is clicked. The
        // request is detached, so the click handler returns while the coroutine is still waiting.
        connect(b, &QPushButton::clicked, this, [self, action, name, arg] {
            if (self)
                framework::detach(self->_v3CtlRequest(action, name, arg), QStringLiteral("office control request"));
        });
        flow->addWidget(b);
    }
    // Offered in each state, as it does not belong to the task: the request goes out with an empty
    // task name, which the confirmation shows as the text of ov3_ctl_system.
    auto *slotsButton = ctlButton(buttons, QStringLiteral("office-ctl-slots"), tr(QStringLiteral("ov3_ctl_slots")) + QStringLiteral(" (1–6)"),
                         kCtlOutlined);
    connect(slotsButton, &QPushButton::clicked, this, [self] {
        if (self)
            framework::detach(self->_v3CtlRequest(QStringLiteral("slots"), QString()), QStringLiteral("office control request"));
    });
    flow->addWidget(slotsButton);
    col->addWidget(buttons);
    if (state == QLatin1String("running"))
        col->addWidget(_v3CtlLine(tr(QStringLiteral("ov3_ctl_running_note"))));
    col->addWidget(_v3CtlLine(tr(QStringLiteral("ov3_ctl_note"))));
    return sec;
}

QString AiOfficeV2View::_v3CtlErr(const Json &reply) const {
    // The code becomes part of the text key: "forbidden" leads to ov3_ctl_err_forbidden. A reply
    // without an "error" field counts as "http".
    const QString code = rd::get(reply, "error") ? rd::text(reply, "error") : QStringLiteral("http");
    return tr(QStringLiteral("ov3_ctl_err_") + code, {{QStringLiteral("min"), rd::text(reply, "min")},
                                                       {QStringLiteral("max"), rd::text(reply, "max")},
                                                       {QStringLiteral("s"), rd::text(reply, "state")}});
}

void AiOfficeV2View::_v3CtlMsg(const QString &text) {
    // The view is still there (the flow looks after every wait); it is hidden
    // while the room panel lies over it, and the message is for that moment.
    framework::ToastHost *host = window()->findChild<framework::ToastHost *>();
    // The current host is a second choice and is taken only if it belongs to this view's window,
    // so the message cannot turn up in another one. With no host at all the message is dropped.
    if (!host && framework::ToastHost::current() && framework::ToastHost::current()->window() == window())
        host = framework::ToastHost::current();
    if (host)
        host->showToast(text);
}

// The parameters are copies, since the coroutine outlasts the click that started it. Its steps are
// an optional number picker, the request, and then the log or the confirmation.
QCoro::Task<void> AiOfficeV2View::_v3CtlRequest(QString action, QString task, std::optional<int> arg) {
    if (!source_)
        co_return;
    QPointer<AiOfficeV2View> self(this);
    // An own share in the source keeps it alive over the waits, even if the view is deleted. The
    // language is read once as well, so both posts use the same one.
    const std::shared_ptr<OfficeDataSource> source = source_;
    const QString lang = this->lang();
    // Falls back to the bare key when the view is gone, so the lambda may be called after any
    // wait.
    const auto T = [&self](const QString &key, const OfficeParams &p = {}) { return self ? self->tr(key, p) : key; };

    // Skipped when the caller already gives a number. Otherwise button n closes the dialog with n
    // as its answer.
    if (action == QLatin1String("slots") && !arg) {
        QVBoxLayout *col = nullptr;
        QWidget *picker = ctlCard(T(QStringLiteral("ov3_ctl_slots_label")), col);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        for (int n = 1; n <= 6; ++n) {
            auto *b = ctlButton(picker, QStringLiteral("office-ctl-slot-") + QString::number(n), QString::number(n), kCtlOutlined);
            connect(b, &QPushButton::clicked, b, [b, n] { framework::closeDialog(b, n); });
            row->addWidget(b);
        }
        col->addLayout(row);
        const QVariant picked = co_await framework::showAppDialog(picker, ctlOptions(this));
        // Without a number picked the flow ends here, before anything has been posted.
        if (!self || !picked.isValid())
            co_return;
        arg = picked.toInt();
    }

    Json body{{"op", "request"}, {"action", action.toStdString()}, {"task", task.toStdString()}};
    // For actions without an argument the key is left out of the body, not sent as null.
    if (arg)
        body["arg"] = *arg;
    Json reply;
    try {
        reply = co_await source->post(QStringLiteral("ctl"), lang, body);
    } catch (...) {
        // The failure's text is all there is to go by: one that contains "403" is reported as
        // forbidden, any other as http. The reply made here has the shape of a server refusal, so
        // the "ok" test below covers both.
        const bool forbidden = officeFailureText(std::current_exception()).contains(QLatin1String("403"));
        reply = Json{{"ok", false}, {"error", forbidden ? "forbidden" : "http"}};
    }
    // First moment after the wait at which the view is needed; if it has gone, the outcome is
    // dropped without a message.
    if (!self)
        co_return;
    if (!rd::isTrue(reply, "ok")) {
        self->_v3CtlMsg(self->_v3CtlErr(reply));
        co_return;
    }

    // Viewing ends with the first reply: the lines are already in it, and no code is asked for.
    if (action == QLatin1String("view")) {
        QStringList lines;
        // A missing "lines" or one that is not an array counts as no lines, and the dialog then
        // shows the text for an empty log.
        if (const Json *l = rd::get(reply, "lines"); l && l->is_array())
            for (const Json &line : *l)
                lines << jsonText(line);
        QString logText = lines.join(QLatin1Char('\n'));
        if (logText.isEmpty())
            logText = T(QStringLiteral("ov3_ctl_view_empty"));
        QVBoxLayout *col = nullptr;
        QWidget *dialog = ctlCard(T(QStringLiteral("ov3_ctl_view")) + QStringLiteral(" · ") + task, col);
        auto *scroll = new QScrollArea(dialog);
        scroll->setFixedWidth(520);
        scroll->setMinimumHeight(160);
        scroll->setWidgetResizable(true);
        // The dark ground reaches the viewport and the label, not only the frame.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #110E1B; border: none; }"));
        auto *log = ctlLabel(nullptr, QStringLiteral("office-ctl-log"), logText,
                          QStringLiteral("color: #D8D2EA; font-size: 12px; font-family: monospace; padding: 6px;"));
        // Lets the user select and copy from the log, which a label does not allow by default.
        log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        log->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(log);
        col->addWidget(scroll);
        auto *close = ctlButton(dialog, QStringLiteral("office-ctl-close"), T(QStringLiteral("close")), kCtlFlat);
        connect(close, &QPushButton::clicked, close, [close] { framework::closeDialog(close); });
        col->addWidget(close, 0, Qt::AlignRight);
        co_await framework::showAppDialog(dialog, ctlOptions(this));
        co_return;
    }

    // The confirmation: the server's code shown, the user's typed.
    const QString code = rd::get(reply, "code") ? rd::text(reply, "code") : QString();
    QString actionLabel = T(QStringLiteral("ov3_ctl_") + action);
    // The argument is set by now for slots, given by the caller or taken from the picker, so it
    // may be dereferenced.
    if (action == QLatin1String("slots"))
        actionLabel += QStringLiteral(" → ") + QString::number(*arg);
    QVBoxLayout *col = nullptr;
    QWidget *dialog = ctlCard(T(QStringLiteral("ov3_ctl_confirm_t")), col);
    col->addWidget(ctlLabel(dialog, QStringLiteral("office-ctl-question"),
                         T(QStringLiteral("ov3_ctl_confirm_q"),
                           {{QStringLiteral("a"), actionLabel},
                            {QStringLiteral("t"), task.isEmpty() ? T(QStringLiteral("ov3_ctl_system")) : task}}),
                         QStringLiteral("color: #FFFFFF; font-size: 14px;")));
    if (rd::isTrue(reply, "dry"))
        col->addWidget(ctlLabel(dialog, QStringLiteral("office-ctl-dry"), T(QStringLiteral("ov3_ctl_dry_text")),
                             QStringLiteral("color: #FFB347; font-size: 12px;")));
    // A code of six characters is shown in two groups: "123456" reads "123 456".
    auto *codeBox = ctlLabel(dialog, QStringLiteral("office-ctl-code"), ctlShownCode(code),
                          QStringLiteral("color: #FFB347; background: #0B0A12; border-radius: 8px; padding: 10px 16px;"
                                         " font-size: 28px; font-weight: 800; letter-spacing: 6px; font-family: monospace;"));
    codeBox->setAlignment(Qt::AlignCenter);
    col->addWidget(codeBox);
    col->addWidget(ctlLabel(dialog, QStringLiteral("office-ctl-type-label"), T(QStringLiteral("ov3_ctl_type_code")),
                         QStringLiteral("color: #B9B2CC; font-size: 12px;")));
    auto *input = new QLineEdit(dialog);
    input->setObjectName(QStringLiteral("office-ctl-input"));
    // Seven and not six, so that the code can also be typed with the space it is shown with.
    input->setMaxLength(7);
    input->setInputMethodHints(Qt::ImhDigitsOnly);
    input->setStyleSheet(QStringLiteral("QLineEdit { color: #FFFFFF; background: #231E36; border: 1px solid #3A3150;"
                                        " border-radius: 6px; padding: 6px; font-size: 16px; }"));
    col->addWidget(input);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = ctlButton(dialog, QStringLiteral("office-ctl-close"), T(QStringLiteral("close")), kCtlFlat);
    // Answers false, which is not a map and so counts as no confirmation below.
    connect(close, &QPushButton::clicked, close, [close] { framework::closeDialog(close, false); });
    buttons->addWidget(close);
    auto *confirm = ctlButton(dialog, QStringLiteral("office-ctl-confirm"), T(QStringLiteral("ov3_ctl_confirm")), kCtlFilled);
    connect(confirm, &QPushButton::clicked, confirm, [confirm, input] {
        // The text is read at the click and travels in the answer, so nothing after the wait needs
        // the input field.
        framework::closeDialog(confirm, QVariantMap{{QStringLiteral("code"), input->text()}});
    });
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    // The dialog is not shown yet at this point, so the focus is set from the event loop. With the
    // input as context, the call is dropped if the input has been deleted by then.
    QMetaObject::invokeMethod(input, [input] { input->setFocus(); }, Qt::QueuedConnection);
    const QVariant answer = co_await framework::showAppDialog(dialog, ctlOptions(this));
    // Only the confirm button answers with a map. On anything else the flow stops, and the request
    // stays registered but unconfirmed.
    if (!self || answer.typeId() != QMetaType::QVariantMap)
        co_return;
    const QString typed = answer.toMap().value(QStringLiteral("code")).toString();

    // The id goes back as it came, whatever its JSON type, or as null if the reply had none. The
    // typed code is sent unchanged and is not compared here, so the decision stays with the
    // server.
    const Json confirmBody{{"op", "confirm"}, {"id", reply.contains("id") ? reply["id"] : Json()}, {"code", typed.toStdString()}};
    Json done;
    try {
        done = co_await source->post(QStringLiteral("ctl"), lang, confirmBody);
    } catch (...) {
        // Here a refusal with 403 is not told apart: each failed post reads as "http".
        done = Json{{"ok", false}, {"error", "http"}};
    }
    if (!self)
        co_return;
    // An accepted confirmation has two outcomes: the state "dry_run" gets a message of its own,
    // and any other state is reported as queued.
    if (rd::isTrue(done, "ok"))
        self->_v3CtlMsg(self->tr(rd::text(done, "state") == QLatin1String("dry_run") ? QStringLiteral("ov3_ctl_done_dry")
                                                                               : QStringLiteral("ov3_ctl_done_queued")));
    else
        self->_v3CtlMsg(self->_v3CtlErr(done));
}

} // namespace orvane_sales_design_tv
