/*
 * Lets the user remove, block or report a person. In ContactSafetyBar, remove() and block() ask
 * through the host's confirm callback and then share call(), which sends the action and refreshes
 * the contacts. showReportSheet() loads the reasons and opens a ReportSheet, which sends the
 * report itself, with a block if wanted, and closes its dialog. The bar's change callback runs
 * after a successful removal or block, and is also passed to the sheet for a report that blocked.
 * Callbacks and ids are copied before the waits, because the widgets may be deleted meanwhile.
 */
#include "zelto/screens/contacts/contact_safety.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_calls.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelto {

using json_fields::at;
using contact_ui::ButtonKind;

namespace {

// Counted as QString counts, in UTF-16 units, so an emoji outside the basic plane takes two of the
// 2000.
constexpr int kMaxReportNote = 2000;

QString reportWord() { return zelto::tr("Denunciar", "通報", "Report"); }

// The sheet's content; it sends the report itself and closes its page.
class ReportSheet : public QWidget {
public:
    // The key goes to the server and into the radio button's object name; the label is what the
    // user reads.
    struct Reason {
        QString key;
        QString label;
    };

    // The list of reasons must not be empty, since its first entry is read below.
    // showReportSheet() ensures this with its fallback reasons.
    ReportSheet(QList<Reason> reasons, qint64 conversationId, bool isPersonal, qint64 userId, const QString &name,
                qint64 messageId, std::function<void()> onBlocked)
        : reasons_(std::move(reasons)), conversationId_(conversationId), isPersonal_(isPersonal), userId_(userId),
          messageId_(messageId), onBlocked_(std::move(onBlocked)) {
        setObjectName(QStringLiteral("report-sheet"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(20, 16, 20, 20);
        v->setSpacing(8);
        auto *title = new QLabel(reportWord() + QStringLiteral(": ") + name);
        title->setObjectName(QStringLiteral("report-title"));
        title->setFont(kitFont(17, QFont::Bold));
        v->addWidget(title);
        v->addWidget(contact_ui::line(
            zelto::tr("A denúncia vai para a equipe da ORVANE com as últimas mensagens da conversa. Analisamos em até 24 horas.",
                      "通報はトークの直近のメッセージとともに ORVANE のチームに届きます。24時間以内に確認します。",
                      "The report goes to the ORVANE team with the latest messages of the chat. We review it within 24 hours."),
            QStringLiteral("report-explanation"), "#64748B"));
        auto *group = new QButtonGroup(this);
        for (const Reason &r : reasons_) {
            auto *radio = new QRadioButton(r.label);
            radio->setObjectName(QStringLiteral("report-reason-") + r.key);
            // Checks the first button only. The test for an empty group matters when a later
            // reason repeats the first key: that one stays unchecked.
            radio->setChecked(r.key == reasons_.front().key && group->buttons().isEmpty());
            group->addButton(radio);
            // toggled also fires for the button that loses the choice, so just the one switched on
            // stores its key. The key is captured by value, as the loop variable ends with each
            // round.
            connect(radio, &QRadioButton::toggled, this, [this, key = r.key](bool on) {
                if (on) selected_ = key;
            });
            v->addWidget(radio);
        }
        // Needed because the first button was checked before its signal was connected, so the
        // handler never heard of that choice.
        selected_ = reasons_.front().key;
        note_ = new QPlainTextEdit;
        note_->setObjectName(QStringLiteral("report-note"));
        note_->setPlaceholderText(zelto::tr("Conte o que aconteceu (opcional)", "状況を教えてください（任意）",
                                            "Tell us what happened (optional)"));
        note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 3 + 16);
        counter_ = new QLabel(QStringLiteral("0/%1").arg(kMaxReportNote));
        counter_->setObjectName(QStringLiteral("report-note-counter"));
        counter_->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        connect(note_, &QPlainTextEdit::textChanged, this, [this] {
            QString text = note_->toPlainText();
            if (text.size() > kMaxReportNote) {
                text.truncate(kMaxReportNote);
                // Setting the text fires textChanged again; the nested call finds it within the
                // limit and does not cut a second time. Pasting 2100 units leaves 2000 and the
                // counter at 2000/2000.
                note_->setPlainText(text);
                // setPlainText() puts the cursor at the start, so it is moved back to the end,
                // where typing can go on.
                note_->moveCursor(QTextCursor::End);
            }
            counter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxReportNote));
        });
        v->addWidget(note_);
        v->addWidget(counter_, 0, Qt::AlignRight);
        // Without a personal contact there is no box: alsoBlock_ stays null and send() reports "0"
        // for the block.
        if (isPersonal_) {
            alsoBlock_ = new QCheckBox(zelto::tr("Bloquear também", "あわせてブロックする", "Also block"));
            alsoBlock_->setObjectName(QStringLiteral("report-block"));
            alsoBlock_->setChecked(true);
            v->addWidget(alsoBlock_);
        }
        send_ = contact_ui::button(zelto::tr("Enviar denúncia", "通報する", "Send report"), QStringLiteral("report-send"),
                                   ButtonKind::Danger);
        send_->setMinimumHeight(46);
        connect(send_, &QPushButton::clicked, this, [this] {
            // sending_ backs up the disabled button, so one report is sent at a time.
            if (!sending_) framework::detach(send(), QStringLiteral("report"));
        });
        v->addWidget(send_);
    }

private:
    QCoro::Task<void> send() {
        QPointer<ReportSheet> self(this);
        sending_ = true;
        send_->setEnabled(false);
        // Read together with the reason and the note before the first wait, since the sheet and
        // its widgets may be gone afterwards.
        const bool block = alsoBlock_ && alsoBlock_->isChecked();
        // A copy, because the callback runs after closeDialog(), when the sheet may no longer
        // exist.
        const std::function<void()> onBlocked = onBlocked_;
        Json fields{{"user_id", userId_},
                    {"reason", selected_.toStdString()},
                    {"note", note_->toPlainText().toStdString()},
                    {"conversation_id", conversationId_},
                    {"message_id", messageId_},
                    {"block", block ? "1" : "0"}};
        try {
            auto call = contactCall(QStringLiteral("contacts_report"), std::move(fields));
            const Json reply = co_await std::move(call);
            toast(asStr(at(reply, "message")));
            if (self) closeDialog(self);
            // The server's answer decides, not the checkbox: contacts are refreshed and the host
            // is told only when the person was really blocked.
            if (asBool(at(reply, "blocked"))) {
                auto engine = ChatController::I().refreshPersonalContacts();
                co_await std::move(engine);
                if (onBlocked) onBlocked();
            }
        } catch (const ApiException &e) {
            // Shown even if the sheet was closed meanwhile, so the user learns that the call
            // failed.
            toast(contactFailureText(e));
            if (!self) co_return;
            // The sheet stays open with its reason and note, and the button works again for
            // another try.
            sending_ = false;
            send_->setEnabled(true);
        }
    }

    QList<Reason> reasons_;
    qint64 conversationId_;
    bool isPersonal_;
    qint64 userId_;
    qint64 messageId_;
    std::function<void()> onBlocked_;
    QString selected_;
    QPlainTextEdit *note_ = nullptr;
    QLabel *counter_ = nullptr;
    QCheckBox *alsoBlock_ = nullptr;
    QPushButton *send_ = nullptr;
    bool sending_ = false;
};

} // namespace

// Gives the first one-to-one conversation with this person. Groups, site and context conversations
// are passed over, even if the same person is in them, and entries without an other user are
// skipped. When none fits, the fallback comes back unchanged.
qint64 directConversationWith(qint64 userId, qint64 fallback) {
    for (const Conversation &c : ChatController::I().conversations.value())
        if (!c.isGroup() && !c.isSite() && !c.isContext() && c.otherUser && c.otherUser->id == userId) return c.id;
    return fallback;
}

QCoro::Task<void> showReportSheet(QWidget *context, qint64 conversationId, bool isPersonal, qint64 userId,
                                  QString name, qint64 messageId, std::function<void()> onBlocked) {
    // Tells after the wait whether the context widget still exists; the raw pointer can then only
    // be compared with null.
    QPointer<QWidget> ctx(context);
    QList<ReportSheet::Reason> reasons;
    try {
        auto call = contactCall(QStringLiteral("contacts_report_reasons"));
        const Json reply = co_await std::move(call);
        const Json &list = at(reply, "reasons");
        // A reply without a proper list adds nothing, and entries that are not objects are
        // skipped.
        if (list.is_array())
            for (const Json &m : list)
                if (m.is_object()) reasons.push_back({asStr(at(m, "key")), asStr(at(m, "label"))});
    } catch (...) {
        // The fallback reasons below serve.
    }
    // Covers a failed call as well as an empty or unusable list, so a report can be made even when
    // the reasons could not be loaded.
    if (reasons.isEmpty())
        reasons = {{QStringLiteral("spam"), QStringLiteral("Spam")},
                   {QStringLiteral("other"), zelto::tr("Outro motivo", "その他", "Other")}};
    // An id below 1 means the caller knows no conversation. With 0, the direct chat with the
    // person is looked up, and 0 remains if there is none.
    if (conversationId < 1) conversationId = directConversationWith(userId, conversationId);
    // A context that was given but has gone means the user left, so no sheet opens. A caller that
    // passed null from the start still gets one.
    if (context && !ctx) co_return;
    auto sheet = showAppSheet(new ReportSheet(std::move(reasons), conversationId, isPersonal, userId, name, messageId,
                                              std::move(onBlocked)));
    co_await std::move(sheet);
}

ContactSafetyBar::ContactSafetyBar(qint64 userId, QString name, bool isPersonal, qint64 conversationId, Confirm confirm,
                                   std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), userId_(userId), name_(std::move(name)), isPersonal_(isPersonal),
      conversationId_(conversationId), confirm_(std::move(confirm)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("contact-safety-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Removing and blocking are offered for personal contacts only; the report button below is
    // there for everyone.
    if (isPersonal_) {
        auto *removeBtn = contact_ui::button(zelto::tr("Remover contato", "友だちから削除", "Remove contact"),
                                             QStringLiteral("safety-remove"), ButtonKind::Outlined,
                                             contact_ui::glyph::kUserMinus);
        auto *blockBtn = contact_ui::button(zelto::tr("Bloquear", "ブロック", "Block"), QStringLiteral("safety-block"),
                                            ButtonKind::DangerOutlined, contact_ui::glyph::kBan);
        connect(removeBtn, &QPushButton::clicked, this, [this] { framework::detach(remove(), QStringLiteral("contact remove")); });
        connect(blockBtn, &QPushButton::clicked, this, [this] { framework::detach(block(), QStringLiteral("contact block")); });
        row->addWidget(removeBtn);
        row->addWidget(blockBtn);
    }
    auto *reportBtn = contact_ui::button(reportWord(), QStringLiteral("safety-report"), ButtonKind::DangerOutlined,
                                         contact_ui::glyph::kFlag);
    connect(reportBtn, &QPushButton::clicked, this, [this] {
        // The bar belongs to a person and has no message, so 0 is passed as the message id.
        // onChanged_ serves as the sheet's callback for a report that also blocked.
        framework::detach(showReportSheet(this, conversationId_, isPersonal_, userId_, name_, 0, onChanged_),
                          QStringLiteral("report sheet"));
    });
    row->addWidget(reportBtn);
    row->addStretch(1);
}

// Answers true once both the action and the refresh of the contacts are through. An ApiException
// from either is shown as a toast here and gives false, so callers add no failure text of their
// own.
QCoro::Task<bool> ContactSafetyBar::call(QString action, qint64 userId) {
    try {
        auto request = contactCall(std::move(action), Json{{"user_id", userId}});
        co_await std::move(request);
        auto engine = ChatController::I().refreshPersonalContacts();
        co_await std::move(engine);
        co_return true;
    } catch (const ApiException &e) {
        toast(contactFailureText(e));
        co_return false;
    }
}

QCoro::Task<void> ContactSafetyBar::remove() {
    // Copied before the question is asked: the bar's members go with it if the host closes while
    // the dialog is open.
    const Confirm confirm = confirm_;
    const std::function<void()> onChanged = onChanged_;
    const qint64 userId = userId_;
    // Without a way to ask, nothing is removed.
    if (!confirm) co_return;
    auto ask = confirm(zelto::tr("Remover dos seus contatos pessoais? A conversa antiga fica, mas não aceita novas mensagens.",
                                 "個人の連絡先から削除しますか？ 過去のトークは残りますが、新しいメッセージは送れなくなります。",
                                 "Remove from your personal contacts? The old chat stays, but it won’t accept new messages."));
    // A "no" ends here without a message and without a request.
    if (!co_await std::move(ask)) co_return;
    auto request = call(QStringLiteral("contacts_remove"), userId);
    // The host closes its screen only when the contact is really gone.
    if (co_await std::move(request) && onChanged) onChanged();
}

QCoro::Task<void> ContactSafetyBar::block() {
    const Confirm confirm = confirm_;
    const std::function<void()> onChanged = onChanged_;
    const qint64 userId = userId_;
    // As in remove(), no confirm callback means no action, so a block is never sent unasked.
    if (!confirm) co_return;
    auto ask = confirm(zelto::tr("Bloquear esta pessoa? Ela não poderá mais te mandar mensagens nem te achar pelo ID.",
                                 "この方をブロックしますか？ メッセージの送信やIDでの検索ができなくなります。",
                                 "Block this person? They won't be able to message you or find you by ID."));
    if (!co_await std::move(ask)) co_return;
    auto request = call(QStringLiteral("contacts_block"), userId);
    // call() has already shown why it failed, so neither the success toast nor the callback
    // follows.
    if (!co_await std::move(request)) co_return;
    // Shown before the callback, as the host may close its screen there.
    toast(zelto::tr("Bloqueado.", "ブロックしました。", "Blocked."));
    if (onChanged) onChanged();
}

} // namespace zelto
