#pragma once
// The agents page ("screen:ai"): the conversations with AI agents, newest
// first, then the agents not talked to yet, with a search. From 760 px the
// list is a 320 px column and the chosen conversation opens beside it;
// narrower, a tap opens the chat room on its own page.
//
// Children for widget tests: "agents-search" (QLineEdit), "agents-list",
// rows "agent-row-<user id>" (QAbstractButton), "agents-empty" (QLabel),
// "agents-placeholder" (QLabel) or "agent-room-<conversation id>" beside the list.

#include "zelto/core/models/chat_user.h"
#include "zelto/widgets/call_section_theme.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zelto {

class AgentsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoPaneWidth = 760;
    static constexpr int kListWidth = 320;

    explicit AgentsScreen(QWidget *parent = nullptr);

    std::optional<qint64> selectedId() const { return selectedId_; }
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildList();
    void layoutPanes();
    void openAgent(const ChatUser &user);
    void openConversation(qint64 id);

    QString filterText_;
    std::optional<qint64> selectedId_;
    bool wide_ = false;

    QWidget *column_ = nullptr;
    QWidget *divider_ = nullptr;
    QWidget *side_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *rowsHost_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QWidget *shown_ = nullptr;  // what the side shows now
};

} // namespace zelto
