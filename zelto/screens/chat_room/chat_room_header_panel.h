#pragma once
// The desktop panel as the room header sees it (the ChatPanelScope around
// the room, when there is one): whether several panels are
// shown, whether this one is maximised, its attention count; and the panel
// buttons' operations (maximise/restore, close). A maximised panel is shown
// alone until it is restored or closed. A press on a panel's close button
// marks its pointer so that the pane does not focus the panel being closed.

#include "zelto/screens/chat_room/chat_room_header_model.h"

#include "framework/observable.h"

#include <QPointer>

#include <functional>
#include <optional>

class QEvent;
class QObject;
class QWidget;

namespace zelto {

class PanelControls {
public:
    static PanelControls &I();

    // The panel around `context` (a room inside the pane's panels), or none.
    std::optional<PanelInfo> scopeOf(const QWidget *context) const;
    // The conversation of the panel around `context`, or 0.
    static qint64 panelIdOf(const QWidget *context);

    // New messages since the panel last had focus: the pane's count unless a test answers instead.
    std::function<int(qint64 conversationId)> attentionOf;

    // The pane's maximised panel.
    std::optional<qint64> maximized() const;
    framework::Observable<std::optional<qint64>> &maximizedValue();
    // Maximises the panel, or restores all panels when it was the maximised
    // one; then focuses it.
    void toggleMaximize(qint64 conversationId);
    // Closes the panel (and forgets its maximised state).
    void closePanel(qint64 conversationId);
    // Whether the pane shows the panel of `conversationId` now.
    bool showsPanel(qint64 conversationId) const;

    // The close button's press stores its pointer; the pane's press handler
    // takes it once and then does not focus the panel.
    void storeSkipFocus(int pointerId);
    bool takeSkipFocus(int pointerId);
    // For the pane's press handler: true for a press that a close button marked.
    bool pressSkipsFocus(QObject *watched, QEvent *event);

    void resetForTesting();

private:
    PanelControls() = default;
};

} // namespace zelto
