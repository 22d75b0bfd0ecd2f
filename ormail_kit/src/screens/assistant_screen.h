#pragma once
// The mail assistant: a chat with the mail service's AI persona. Questions
// go with the whole conversation; an answer brings text and, by question,
// found mails (opened in the reader), a reply draft (reviewed in the
// composer) or a proposed action, which this page never carries out. The
// conversation lives only in the page; a question still running when the
// page closes stops polling and its answer is dropped.
//
// Children for widget tests: "ormail-chat-input", "ormail-chat-send",
// "ormail-chat-list", "ormail-chat-unavailable", "ormail-chat-greeting",
// "ormail-chat-typing" (with "ormail-chat-dots"), one "ormail-chat-msg-<i>"
// per message holding "ormail-chat-text", "ormail-chat-results" (rows
// "ormail-chat-result", or "ormail-chat-notfound"), "ormail-chat-draft-send",
// "-review", "-discard" or "ormail-chat-draft-discarded",
// "ormail-chat-action-do" and "ormail-chat-action-cancel".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/assistant_chat.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ormail_kit {

// The question field: Enter sends, Shift+Enter breaks the line, and while an
// input method composes, Enter is the input method's.
class ChatInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatInput(std::function<void()> onSubmit, QWidget *parent = nullptr);
    bool composing() const { return composing_; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void fitLines();
    std::function<void()> onSubmit_;
    bool composing_ = false;
};

// The persona's round picture: its own picture when it loads, else its icon
// text or a robot on the brand's gradient.
class BotAvatar : public QWidget {
    Q_OBJECT
public:
    explicit BotAvatar(int size, QWidget *parent = nullptr);
    bool showsPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> fetch(QString url);
    int size_;
    QImage picture_;
};

// Three dots that brighten and rise in turn, on a 1200 ms cycle of the clock while shown.
class TypingDots : public QWidget {
    Q_OBJECT
public:
    explicit TypingDots(QWidget *parent = nullptr);
    ~TypingDots() override;
    double value() const;
    bool running() const;

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    std::unique_ptr<ClockAnimation> c_;
};

class AssistantScreen : public KitPage {
    Q_OBJECT
public:
    explicit AssistantScreen(QWidget *parent = nullptr);
    ~AssistantScreen() override;

    const std::vector<ChatMsg> &messages() const { return msgs_; }
    bool busy() const { return busy_; }
    ChatInput *input() const { return input_; }
    // Whether the scroll to the end is still moving.
    bool scrolling() const { return scroll_ && scroll_->running(); }

    void send();

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> _send();
    void refresh();
    void rebuildBody();
    QWidget *row(int index);
    QWidget *typingRow();
    QWidget *results(const ChatMsg &m);
    QWidget *draftActions(int index);
    QWidget *actionButtons(int index);
    void replaceRow(int index);
    void openResult(const Json &result);
    void reviseDraft(const QString &draft);
    void sendDraft();
    void scrollToEnd();
    bool available() const;

    MailApi api_;
    std::vector<ChatMsg> msgs_;
    bool busy_ = false;
    bool built_ = false;
    QLabel *name_ = nullptr;
    QWidget *bodyBox_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    QScrollArea *list_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    std::vector<QWidget *> rowWidgets_;
    QWidget *typing_ = nullptr;
    ChatInput *input_ = nullptr;
    QWidget *sendButton_ = nullptr;
    std::unique_ptr<ClockAnimation> scroll_;
    int scrollFrom_ = 0;
};

} // namespace ormail_kit
