/*
 * Answers a widget's questions about the desktop panel around it and passes panel commands on to
 * DesktopPane, which holds the maximised panel, the skip-focus marks and the attention counts; the
 * one thing kept here is the replaceable attentionOf. A ChatPanelScope around the widget is
 * believed first; without one, the widget's ancestors are searched for a room and the pane itself
 * is asked. Conversation id 0 means no panel.
 */
#include "zelto/screens/chat_room/chat_room_header_panel.h"

#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QMouseEvent>
#include <QPointingDevice>

namespace zelto {

PanelControls &PanelControls::I() {
    static PanelControls controls;
    return controls;
}

qint64 PanelControls::panelIdOf(const QWidget *context) {
    if (const ChatPanelScope *scope = ChatPanelScope::of(context)) return scope->fields().conversationId;
    // The climb starts at the context itself, so a room can pass itself. A room counts only when
    // its direct parent is the pane's container; otherwise the climb goes on.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const auto *room = qobject_cast<const ChatRoomScreen *>(w);
        if (room && room->parentWidget() && room->parentWidget()->objectName() == u"pane-panels")
            return room->conversationId();
    }
    return 0;
}

std::optional<PanelInfo> PanelControls::scopeOf(const QWidget *context) const {
    const qint64 id = panelIdOf(context);
    if (id == 0) return std::nullopt;
    const DesktopPane &pane = DesktopPane::I();
    PanelInfo info;
    if (const ChatPanelScope *scope = ChatPanelScope::of(context)) {
        info.maximized = scope->fields().maximized;
        info.multiPanel = scope->fields().multi;
        info.attention = attentionOf ? attentionOf(id) : scope->fields().attention;
        return info;
    }
    info.maximized = maximized() == id;
    // !maximized() tests for an empty optional, not for an id. With panels 5 and 8 open and none
    // maximised, both get true; once 5 is maximised, both get false.
    info.multiPanel = !maximized() && pane.panels().size() >= 2 && pane.panels().contains(id);
    info.attention = attentionOf ? attentionOf(id) : DesktopPane::I().attention().value().value(id, 0);
    return info;
}

std::optional<qint64> PanelControls::maximized() const { return DesktopPane::I().maximized(); }

framework::Observable<std::optional<qint64>> &PanelControls::maximizedValue() { return DesktopPane::I().maximizedValue(); }

void PanelControls::toggleMaximize(qint64 id) { DesktopPane::I().toggleMaximize(id); }

void PanelControls::closePanel(qint64 id) { DesktopPane::I().closePanel(id); }

bool PanelControls::showsPanel(qint64 id) const { return !maximized() || maximized() == id; }

void PanelControls::storeSkipFocus(int pointerId) { DesktopPane::I().storeSkipFocus(pointerId); }

bool PanelControls::takeSkipFocus(int pointerId) { return DesktopPane::I().takeSkipFocus(pointerId); }

bool PanelControls::pressSkipsFocus(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress || !watched) return false;
    // The close button marks its pointer on the press; the pane sees the
    // press first, so the mark is made here on the button's behalf.
    if (watched->objectName().startsWith(u"panel-close-")) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const int pointer = press->pointingDevice() ? static_cast<int>(press->pointingDevice()->uniqueId().numericId()) : 0;
        storeSkipFocus(pointer);
        // Taking the mark straight after storing it leaves none behind to swallow a later press of
        // the same pointer.
        return takeSkipFocus(pointer);
    }
    return false;
}

void PanelControls::resetForTesting() {
    DesktopPane::I().maximizedValue().set(std::nullopt);
    DesktopPane::I().takeSkipFocus(0);
    attentionOf = {};
}

} // namespace zelto
