#pragma once
// One line of the context tab: the record's sector tile, its code, the
// conversation's name with the unread badge (a spinner while the tab resolves
// the record), and a flow line of the participants, the sector and audience
// tags and the preview. A tap runs `onTap` (ignored while busy); a long press
// or a secondary click runs `onMenu`.
//
// Children: "context-row-code" (only with a code), "context-row-name",
// "context-row-badge" or "context-row-spinner", "context-row-flow" (FlowLine),
// "context-row-more" (the "+N" chip, only when some participants are not shown).

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"
#include "zelto/widgets/flow_line.h"

#include "framework/clock.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace zelto {

struct ContextSectorStyle {
    QString sector;  // "dx", "quotes" or "production"
    char32_t glyph;
    QColor fg;
    QColor bg;
    QString label;
};
// The style of the conversation's sector; anything but "dx" and "quotes" is "production".
ContextSectorStyle contextSectorStyle(const Conversation &c);

// The participants' lead: the first five as avatars, the rest as "+N".
struct ContextParticipants {
    QList<ChatUser> shown;
    int more = 0;           // 0: no chip
    double leadWidth = 0;   // 21 per avatar, 24 for the chip
};
ContextParticipants contextParticipants(const Conversation &c);

// The audience tag: the portal's kind or internal/external, coloured by the record's audience.
TagSpec contextAudienceTag(const Conversation &c);

// The note of the flow line: the preview, else the record's client.
QString contextRowNote(const Conversation &c);

class ContextRow : public QWidget {
    Q_OBJECT
public:
    ContextRow(const Conversation &c, bool busy, std::function<void()> onTap, std::function<void()> onMenu,
               QWidget *parent = nullptr);
    bool busy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool busy_;
    std::function<void()> onTap_;
    std::function<void()> onMenu_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool longPressed_ = false;
    framework::Timer longPress_;
};

} // namespace zelto
