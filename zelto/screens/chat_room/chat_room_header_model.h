#pragma once
// What the chat room's header shows for a conversation, computed without a
// window: title, the external-party line, the subtitle by kind, the avatar's
// fields, which tool buttons exist and the bar's height. The conversation
// may be unknown to the engine yet; every value then falls back as the room
// expects (empty title and subtitle, the colour of the room's id).
//
// Presence words and dots use effectivePresence: a user's own choice
// ("invisible" reads offline) wins over the computed presence.

#include "zelto/core/models/conversation.h"

#include <QString>

#include <optional>

namespace zelto {

// The desktop panel around a room, as the header reads it.
struct PanelInfo {
    bool multiPanel = false;  // this panel is shown and at least two panels are
    bool maximized = false;
    int attention = 0;        // new messages since the panel last had focus
    bool operator==(const PanelInfo &) const = default;
};

struct HeaderModel {
    // Texts.
    QString title;
    bool agentMarker = false;
    bool sitePill = false;
    QString siteStatus;
    int attention = 0;
    bool showsExternal = false;
    QString externalLabel;
    QString externalRole;     // empty, or shown as a chip (differs from the label)
    bool externalWebsite = false;
    QString subtitle;
    // Links of the subtitle line (shown instead of the subtitle when present).
    QString recordLinkText;
    QString recordLinkUrl;
    QString portalUrl;
    // Kinds.
    bool known = false;
    bool selfNotes = false;
    bool group = false;
    bool site = false;
    bool context = false;
    bool bot = false;
    bool directHuman = false;
    qint64 otherUserId = 0;
    // Avatar.
    QString avatarUrl;
    QString avatarName;
    qint64 avatarSeed = 0;
    std::optional<QString> presence;
    qint64 ringUserId = 0;   // 0: none
    qint64 storyUserId = 0;  // 0: no story ring
    // Bar.
    int height = 60;
    int buttonSize = 34;
    bool calls = false;
    bool groupSettings = false;
    bool textSize = false;
    bool panelButtons = false;
    bool maximized = false;
};

HeaderModel headerModel(const std::optional<Conversation> &c, qint64 conversationId,
                        const std::optional<PanelInfo> &panel, int windowWidth);

// The custom-status text line of a direct conversation: the subtitle and the
// user's status line joined by " · ", without empty parts.
QString headerStatusLine(const QString &subtitle, const QString &statusLine);

} // namespace zelto
