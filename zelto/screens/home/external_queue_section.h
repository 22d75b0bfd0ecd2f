#pragma once
// The waiting outside conversations above a list: website visitors on the
// website tab, portal customers and suppliers on the context tab. The view
// is stateless: it shows the items it is given, in their order, and hands a
// tapped item to its open action.
//
// Children for widget tests: "queue-header-title" (QLabel), "queue-header-badge"
// (UnreadBadge), "queue-card-<thread id>" (one card per item, clickable),
// inside a card "queue-card-title", "queue-card-time", "queue-card-kind" (Pill),
// "queue-card-code" (Pill), "queue-card-assignee", "queue-card-preview",
// "queue-card-pending" (the dot, only for a pending item).

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace zelto {

class HomeShell;

// The items the website tab shows as waiting: website items the user takes
// no part in whose conversation is not listed yet; pending ones first, then
// the newest last message first.
QList<ExternalQueueItem> waitingSiteItems(const std::optional<ExternalQueue> &queue,
                                          const QList<Conversation> &conversations);

// "With Ana", "Ana が担当", "Unassigned"...: by the language code itself; the
// extra languages translate the English form.
QString queueAssigneeText(const QString &langCode, const QString &assignedName);

// "AGUARDANDO ATENDIMENTO", "対応待ち" or "WAITING FOR THE TEAM".
QString queueDefaultTitle();

// The number on the header: the pending items, or all of them when none is pending.
int queueHeaderCount(const QList<ExternalQueueItem> &items);

// The card's first line: the name, then " · " and the company when there is one.
QString queueCardTitle(const ExternalQueueItem &item);

class ExternalQueueSection : public QWidget {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const ExternalQueueItem &)>;
    ExternalQueueSection(QList<ExternalQueueItem> items, QString title, OpenAction open, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *card(const ExternalQueueItem &item);

    OpenAction open_;
};

// Takes a waiting conversation: asks the engine to open it (a failure is the
// engine's toast) and, when an id comes back and the shell is still there,
// opens that conversation in the shell.
QCoro::Task<void> openQueueItem(QPointer<HomeShell> shell, ExternalQueueItem item);

} // namespace zelto
