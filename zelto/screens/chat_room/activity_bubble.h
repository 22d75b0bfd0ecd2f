#pragma once
// The bubble at the newest end of a chat room while people or agents are at
// work there. One of three forms, by the activities it is given:
// - one agent streaming a draft: its name with the AI marker over a white
//   bubble with the draft so far and the writing dots ("agent-draft");
// - one agent generating an image, a DXF drawing or a 3D model: the
//   generation placeholder ("gen-activity-<phase>");
// - otherwise: faces, the dots of the first phase and the activity text in a
//   white bubble ("activity-bubble", its text "activity-bubble-label").
//
// ActivityBubbleHost stands below the room's message list and shows the
// bubble for the conversation's entry of the engine's activity map, leaving
// out an ending agent draft once that agent's message is the newest.

#include "zelto/core/chat_types.h"
#include "zelto/core/models/message.h"

#include "framework/subscription.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zelto {

// The activities the newest end shows.
QList<Activity> bubbleActivities(const QList<Activity> &activities, const std::optional<Message> &newest);

class ActivityBubble : public QWidget {
    Q_OBJECT
public:
    enum class Form { Draft, Generation, Typing };
    static constexpr int kLeftInset = 36;
    static constexpr int kTopInset = 10;

    // How a draft's text is put into its label (tests replace it); by default
    // the message spans as rich text.
    static inline std::function<void(QLabel *, const QString &)> drawDraft;
    // A draft's text as the label's rich text, from the message spans.
    static QString draftHtml(const QString &text);

    // `activities` is not empty; `maxWidth` is the bubble's width limit.
    ActivityBubble(QList<Activity> activities, double maxWidth, QWidget *parent = nullptr);

    static Form formOf(const QList<Activity> &activities);
    Form form() const { return form_; }
    const QList<Activity> &activities() const { return activities_; }
    // A draft's new text (same agent, same form).
    void setDraft(const QString &text);

private:
    Form form_;
    QList<Activity> activities_;
    QLabel *draft_ = nullptr;
};

class ActivityBubbleHost : public QWidget {
    Q_OBJECT
public:
    explicit ActivityBubbleHost(qint64 conversationId, QWidget *parent = nullptr);
    ActivityBubble *bubble() const { return bubble_; }
    void refresh();

private:
    qint64 conversationId_;
    ActivityBubble *bubble_ = nullptr;
    framework::Subscription activitySub_;
    framework::Subscription messagesSub_;
};

} // namespace zelto
