#pragma once
// The detail of a call record on the calls page: the party with its avatar,
// the Message, Voice and Video buttons (or why calling is not possible) and
// the party's call list, following the page's state as it changes. It draws
// the state's selection, or the record it was given while nothing is selected.
//
// Children for widget tests: "call-detail" (the scroll area), "call-detail-name",
// "call-detail-unavailable", "call-detail-history-title" (QLabels),
// "call-detail-message", "call-detail-audio", "call-detail-video",
// "call-detail-more" (QPushButtons), and a line "call-detail-event-" + id per call.

#include "zelto/calls/call_history.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace zelto {

class CallsState;

class CallDetailView : public QScrollArea {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const CallRecord &)> message;
        std::function<void(const CallRecord &, bool video)> call;
    };
    CallDetailView(CallsState *state, std::optional<CallRecord> fallback, Actions actions, QWidget *parent = nullptr);

    // The record drawn now.
    std::optional<CallRecord> shown() const;

private:
    void rebuild();

    QPointer<CallsState> state_;
    std::optional<CallRecord> fallback_;
    Actions actions_;
};

} // namespace zelto
