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
    info.maximized = maximized() == id;
    info.multiPanel = !maximized() && pane.panels().size() >= 2 && pane.panels().contains(id);
    info.attention = attentionOf ? attentionOf(id) : DesktopPane::I().attention().value().value(id, 0);
    return info;
}

void PanelControls::toggleMaximize(qint64 id) {
    maximized_.set(maximized() == id ? std::nullopt : std::optional<qint64>(id));
    DesktopPane &pane = DesktopPane::I();
    pane.focus(id);
    emit pane.changed();
}

void PanelControls::closePanel(qint64 id) {
    if (maximized() == id) maximized_.set(std::nullopt);
    DesktopPane::I().closePanel(id);
}

bool PanelControls::showsPanel(qint64 id) const { return !maximized() || maximized() == id; }

bool PanelControls::takeSkipFocus(int pointerId) {
    if (skipPointer_ != pointerId) return false;
    skipPointer_.reset();
    return true;
}

bool PanelControls::pressSkipsFocus(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress || !watched) return false;
    // The close button marks its pointer on the press; the pane sees the
    // press first, so the mark is made here on the button's behalf.
    if (watched->objectName().startsWith(u"panel-close-")) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const int pointer = press->pointingDevice() ? static_cast<int>(press->pointingDevice()->uniqueId().numericId()) : 0;
        storeSkipFocus(pointer);
        return takeSkipFocus(pointer);
    }
    return false;
}

void PanelControls::resetForTesting() {
    maximized_.set(std::nullopt);
    skipPointer_.reset();
    attentionOf = {};
}

} // namespace zelto
