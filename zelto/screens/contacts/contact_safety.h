#pragma once
// Protection from another user: the row of "Remove contact", "Block" and
// "Report" buttons that detail screens place under another person, and the
// sheet in which the user reports a person to the moderation team,
// optionally blocking them at once.
//
// Children for widget tests: "safety-remove", "safety-block",
// "safety-report"; in the sheet "report-title", "report-reason-<key>"
// (QRadioButton), "report-note" (QPlainTextEdit), "report-block"
// (QCheckBox), "report-send".

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace zelto {

// Shows the report sheet for `userId` (named `name` in its title) and
// finishes when it is closed. Without a conversation (`conversationId` below
// 1) the report names the direct conversation with that user when the engine
// knows one. `onBlocked` runs after a report that also blocked the user.
QCoro::Task<void> showReportSheet(QWidget *context, qint64 conversationId, bool isPersonal, qint64 userId,
                                  QString name, qint64 messageId = 0, std::function<void()> onBlocked = {});

// The direct conversation with `userId` among the engine's conversations
// (not a group, not a website or context conversation); `fallback` when none.
qint64 directConversationWith(qint64 userId, qint64 fallback);

class ContactSafetyBar : public QWidget {
    Q_OBJECT
public:
    // Asks a yes/no question; true means yes.
    using Confirm = std::function<QCoro::Task<bool>(QString question)>;

    ContactSafetyBar(qint64 userId, QString name, bool isPersonal, qint64 conversationId, Confirm confirm,
                     std::function<void()> onChanged, QWidget *parent = nullptr);

private:
    QCoro::Task<void> remove();
    QCoro::Task<void> block();
    // Sends `action` for the user, then reloads the engine's personal
    // contacts; false after a refusal (shown as a toast).
    static QCoro::Task<bool> call(QString action, qint64 userId);

    qint64 userId_;
    QString name_;
    bool isPersonal_;
    qint64 conversationId_;
    Confirm confirm_;
    std::function<void()> onChanged_;
};

} // namespace zelto
