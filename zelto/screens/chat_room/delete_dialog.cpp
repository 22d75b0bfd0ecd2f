/*
 * Decides which ways of deleting a selection may be offered, asks the user, and returns the answer
 * as text. DeleteChoice::of filters the messages and derives the flags, title and explanation from
 * the policy; showDeleteMessagesDialog builds the widgets from that result and waits for a button.
 * Each button closes the dialog with its own value, which becomes the returned option. No message
 * is deleted here: acting on "all" or "me" is left to the caller.
 */
#include "zelto/screens/chat_room/delete_dialog.h"

#include "zelto/core/message_delete.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {
namespace {

// The red bin in a light red circle.
class BinBadge : public QWidget {
public:
    explicit BinBadge(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFFEE2E2));
        p.drawEllipse(rect());
        p.setFont(lucideFont(20));
        p.setPen(QColor(0xFFDC2626));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(lucide::kTrash));
    }
};

// Builds one answer button without connecting it. `mode` only forms the object name, so "all"
// gives "delete-all"; the value the dialog returns is paired with the button separately.
QPushButton *deleteAction(const QString &mode, const QString &label, const QString &color, bool bold, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("delete-") + mode);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; font-weight: %2; border: none; "
                                    "border-radius: 8px; padding: 10px 12px; text-align: right; }"
                                    "QPushButton:hover { background: #F1F5F9; }")
                         .arg(color, bold ? QStringLiteral("700") : QStringLiteral("500")));
    return b;
}

} // namespace

DeleteChoice DeleteChoice::of(const QList<Message> &messages) {
    DeleteChoice c;
    // Filtering comes first so that a message which can't be deleted neither blocks the "for
    // everyone" option nor counts in the title.
    for (const Message &m : messages)
        if (MessageDeletePolicy::canDelete(m)) c.kept << m;
    // This must precede the all_of below, which is true for an empty range and would offer
    // deletion for everyone with nothing to delete.
    if (c.kept.isEmpty()) return c;
    // One reading of the clock serves both checks, so a message can't be inside the time limit for
    // one and outside it for the other.
    const qint64 now = MessageDeletePolicy::serverNow();
    c.everyone = std::all_of(c.kept.cbegin(), c.kept.cend(), [now](const Message &m) { return MessageDeletePolicy::canDeleteForEveryone(m, now); });
    // Looks for an own, not yet deleted message that fails the check, which explains why the
    // option is absent. A selection holding only other people's messages leaves this false.
    c.ownTooOld = !c.everyone && std::any_of(c.kept.cbegin(), c.kept.cend(), [now](const Message &m) {
        return m.isMine && !m.deleted && !MessageDeletePolicy::canDeleteForEveryone(m, now);
    });
    const bool othersToo = std::any_of(c.kept.cbegin(), c.kept.cend(), [](const Message &m) { return !m.isMine; });
    // The count is of kept messages: five selected with two that can't be deleted asks about
    // three.
    c.title = c.kept.size() == 1
                  ? zelto::tr("Apagar mensagem?", "メッセージを削除しますか？", "Delete message?")
                  : zelto::tr("Apagar {count} mensagens?", "{count}件のメッセージを削除しますか？", "Delete {count} messages?")
                        .replace(QStringLiteral("{count}"), QString::number(c.kept.size()));
    // The first matching case wins. A mix of an own expired message and someone else's shows the
    // time limit, but if deletion for everyone is switched off it shows the "only for you" text.
    // When no case fits, the explanation stays empty.
    if (c.everyone)
        c.explanation = zelto::tr(
            "\"Apagar para todos\" troca a mensagem por \"Esta mensagem foi apagada\" para todos da conversa. Anexos são apagados.",
            "「全員から削除」を選ぶと、会話の全員に「このメッセージは削除されました」と表示されます。添付ファイルも削除されます。",
            "\"Delete for everyone\" replaces the message with \"This message was deleted\" for everyone in the chat. Attachments are deleted.");
    else if (c.ownTooOld && MessageDeletePolicy::forEveryone)
        c.explanation = zelto::tr("Apagar para todos só vale para mensagens suas enviadas há menos de {minutes} min.",
                                  "全員から削除できるのは、送信から{minutes}分以内の自分のメッセージだけです。",
                                  "Delete for everyone only works for your own messages sent less than {minutes} min ago.")
                            .replace(QStringLiteral("{minutes}"), QString::number(MessageDeletePolicy::forEveryoneMinutes));
    else if (othersToo)
        c.explanation = zelto::tr("Só some para você. As outras pessoas continuam vendo.", "自分の画面からだけ消えます。他の人には表示されたままです。",
                                  "It disappears only for you. Others still see it.");
    return c;
}

QCoro::Task<std::optional<QString>> showDeleteMessagesDialog(QWidget *context, QList<Message> messages) {
    // The choice is fixed before the dialog opens, so a time limit that expires while it is
    // showing doesn't remove the "for everyone" button.
    const DeleteChoice choice = DeleteChoice::of(messages);
    if (choice.kept.isEmpty()) co_return std::nullopt;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("delete-dialog"));
    body->setFixedWidth(420);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 14);
    col->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new BinBadge(body), 0, Qt::AlignTop);
    auto *title = new QLabel(choice.title, body);
    title->setObjectName(QStringLiteral("delete-title"));
    // Plain text stops QLabel from detecting and interpreting markup in the string.
    title->setTextFormat(Qt::PlainText);
    title->setFont(kitFont(16, QFont::DemiBold));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    col->addLayout(head);
    if (!choice.explanation.isEmpty()) {
        auto *text = new QLabel(choice.explanation, body);
        text->setObjectName(QStringLiteral("delete-explanation"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        // 380 is the fixed width of 420 less the 20 px margin on each side.
        text->setMaximumWidth(380);
        text->setFont(kitFont(13));
        text->setStyleSheet(QStringLiteral("color: #475569;"));
        col->addWidget(text);
    }
    // The order of this list is the order on screen. Cancel is paired with an invalid QVariant,
    // which is how it differs from the two string answers.
    QList<QPair<QPushButton *, QVariant>> actions;
    if (choice.everyone)
        actions.append({deleteAction(QStringLiteral("all"), zelto::tr("Apagar para todos", "全員から削除", "Delete for everyone"),
                                     QStringLiteral("#DC2626"), true, body),
                        QStringLiteral("all")});
    actions.append({deleteAction(QStringLiteral("me"), zelto::tr("Apagar para mim", "自分だけ削除", "Delete for me"),
                                 QStringLiteral("#DC2626"), false, body),
                    QStringLiteral("me")});
    actions.append({deleteAction(QStringLiteral("cancel"), zelto::tr("Cancelar", "キャンセル", "Cancel"), QStringLiteral("#64748B"),
                                 false, body),
                    QVariant()});
    for (const auto &action : std::as_const(actions)) {
        col->addWidget(action.first);
        // Captured by value, so each button keeps its own answer after the loop has moved on.
        const QVariant result = action.second;
        QObject::connect(action.first, &QPushButton::clicked, body, [body, result] { closeDialog(body, result); });
    }
    DialogOptions options;
    options.navigator = context ? framework::Navigator::of(context) : nullptr;
    const QVariant answer = co_await showAppDialog(body, options);
    // Only a string counts as a choice; Cancel's invalid value, or any other result without a
    // string, ends as none.
    if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zelto
