#pragma once
// The hand-off strip of a website-visitor or portal conversation, shown by
// the chat room under its header: the portal's kind, then Take over,
// Transfer, Resolve, Reopen and More, each as the conversation's status,
// assignee and thread allow (siteActionsFor). The row scrolls sideways when
// the room is narrow.
//
// Take over and Resolve go to the engine's siteAction, Reopen to its
// reopenSiteThread, Transfer opens the hand-off sheet and More the visitor
// menu anchored at the button (zelto/screens/visitor_flow_dialogs.h). What
// the engine reports (toasts, refusals) is all the user hears: the bar adds
// nothing of its own. The bar follows the engine's copy of its conversation,
// so after an action it shows the conversation as the engine has it.
//
// Children for widget tests: "site-actions-row" (the scrolled row),
// "site-action-kind" (the Pill), "site-action-take-over",
// "site-action-transfer", "site-action-resolve", "site-action-reopen",
// "site-action-more" (QPushButtons).

#include "zelto/core/models/conversation.h"

#include <QScrollArea>
#include <QString>

class QHBoxLayout;

namespace zelto {

// Whether the room shows the bar for `c`: a website chat or a portal conversation.
bool showsSiteActions(const Conversation &c);

// What the bar shows for `c` with the signed-in user `me` (0: none). More is always there.
struct SiteActions {
    QString kindLabel;  // the portal's kind; empty: no pill
    bool takeOver = false;
    bool transfer = false;
    bool resolve = false;
    bool reopen = false;
    bool operator==(const SiteActions &) const = default;
};
SiteActions siteActionsFor(const Conversation &c, qint64 me);

class SiteActionsBar : public QScrollArea {
    Q_OBJECT
public:
    explicit SiteActionsBar(Conversation conversation, QWidget *parent = nullptr);

    const Conversation &conversation() const { return conversation_; }
    // Shows `c` (the room's newer copy of the conversation).
    void setConversation(Conversation c);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void onEngineChanged();
    void takeOver();
    void transfer();
    void resolve();
    void reopen();
    void more();

    Conversation conversation_;
    SiteActions shown_;
    bool built_ = false;
    QWidget *row_ = nullptr;
    QHBoxLayout *layout_ = nullptr;
};

} // namespace zelto
