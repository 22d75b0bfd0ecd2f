/*
 * Turns a conversation, its panel and the window width into the plain values the header draws,
 * holding no state between calls. headerModel first fills what depends only on the panel and
 * width, then the kind flags, and from those the texts, avatar and buttons. The subtitle helper
 * reads the flags from the half-filled model, so they must be set before it runs. headerStatusLine
 * works apart from the model, on two ready strings.
 */
#include "zelto/screens/chat_room/chat_room_header_model.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/profile_card.h"

namespace zelto {

namespace {

constexpr int kHdrTextSizeMinWidth = 600;

// Any other value, "invisible" included, reads as offline.
QString hdrPresenceWord(const QString &presence) {
    if (presence == u"online") return zelto::tr("Disponível", "オンライン", "Available");
    if (presence == u"away") return zelto::tr("Ausente", "離席中", "Away");
    if (presence == u"busy") return zelto::tr("Ocupado", "取り込み中", "Busy");
    return zelto::tr("Offline", "オフライン", "Offline");
}

QString hdrSelfNotesSubtitle() {
    return zelto::tr("Só você vê esta conversa", "このトークはあなただけに表示されます", "Only you can see this chat");
}

// Types other than ticket and sales_record take the report wording. A blank code leaves the word
// alone, with no trailing space.
QString hdrRecordLinkText(const ChatContext &ctx) {
    const QString type = ctx.type();
    QString word;
    if (type == u"ticket") word = w(QStringLiteral("context_view_ticket"));
    else if (type == u"sales_record") word = w(QStringLiteral("context_view_quote"));
    else word = w(QStringLiteral("context_view_report"));
    const QString code = ctx.code().trimmed();
    return code.isEmpty() ? word : word + QLatin1Char(' ') + code;
}

// The first matching kind wins, so a site or context conversation never reaches the group, bot or
// presence texts. A context with code "A-12" and client "Ana" gives "A-12 · Ana"; with neither it
// gives an empty string.
QString hdrSubtitleFor(const Conversation &c, const HeaderModel &m, const std::optional<ChatUser> &other) {
    if (m.selfNotes) return hdrSelfNotesSubtitle();
    if (m.site) {
        const QString dept = c.departmentName.trimmed();
        if (!dept.isEmpty()) return dept;
        const QString assignee = c.assignedUserName.trimmed();
        if (!assignee.isEmpty())
            return zelto::tr("%1$s · responsável", "%1$s · 担当", "%1$s · assignee").replace(QLatin1String("%1$s"), assignee);
        return zelto::tr("Sem responsável", "担当者なし", "No assignee");
    }
    if (m.context) {
        QStringList parts;
        if (c.context) {
            if (const QString code = c.context->code().trimmed(); !code.isEmpty()) parts << code;
            if (const QString client = c.context->clientName().trimmed(); !client.isEmpty()) parts << client;
        }
        return parts.join(QStringLiteral(" · "));
    }
    if (m.group) return w(QStringLiteral("tab_groups"));
    if (m.bot) return zelto::tr("Agente IA", "AIエージェント", "AI Agent");
    // Without a presence the other user's role label stands in; without another user the line
    // stays empty.
    const auto presence = effectivePresence(other);
    if (!other || !presence) return other ? other->roleLabel(AppLang::current()) : QString();
    return hdrPresenceWord(*presence);
}

} // namespace

HeaderModel headerModel(const std::optional<Conversation> &c, qint64 conversationId,
                        const std::optional<PanelInfo> &panel, int windowWidth) {
    HeaderModel m;
    m.known = c.has_value();
    m.avatarSeed = conversationId;
    if (panel) {
        m.attention = std::max(0, panel->attention);
        // A lone maximized panel keeps its buttons, so it can still be restored.
        m.panelButtons = panel->multiPanel || panel->maximized;
        m.maximized = panel->maximized;
        m.buttonSize = panel->multiPanel ? 30 : 34;
    }
    // A width of 600 qualifies and 599 does not; multi-panel mode turns the pair off at any width.
    m.textSize = windowWidth >= kHdrTextSizeMinWidth && !(panel && panel->multiPanel);
    // The panel and width values above still hold for an unknown conversation; the rest keep their
    // defaults.
    if (!c) return m;

    m.selfNotes = c->isSelf();
    m.group = c->isGroup();
    m.site = c->isSite();
    m.context = c->isContext();
    // Dropping the other user for self notes also keeps the bot, presence, ring, story and call
    // values below at their defaults.
    const std::optional<ChatUser> other = m.selfNotes ? std::nullopt : c->otherUser;
    m.bot = other && other->isBot;
    m.directHuman = !m.group && !m.site && !m.selfNotes && other && !other->isBot;
    m.otherUserId = other ? other->id : 0;

    m.externalLabel = c->externalDisplayName().trimmed();
    // When the label falls back to the role, the two are equal and the role chip below stays
    // empty.
    if (m.externalLabel.isEmpty()) m.externalLabel = c->externalRoleLabel().trimmed();
    const QString role = c->externalRoleLabel().trimmed();
    const Json &external = c->external();
    // A site conversation is left out because its label becomes the title instead.
    m.showsExternal = !m.site && external.is_object() && !external.empty() && !m.externalLabel.isEmpty();
    if (m.showsExternal && !role.isEmpty() && role != m.externalLabel) m.externalRole = role;
    m.externalWebsite = c->externalParty() == u"website";

    m.title = m.site && !m.externalLabel.isEmpty() ? m.externalLabel : c->displayName();
    m.agentMarker = !m.group && other && other->isAgent;
    m.sitePill = m.site;
    m.siteStatus = c->siteStatus;
    m.height = m.showsExternal ? 76 : 60;

    m.subtitle = hdrSubtitleFor(*c, m, other);
    if (m.context && c->context) {
        if (const QString url = c->context->entityUrl().trimmed(); !url.isEmpty()) {
            m.recordLinkUrl = url;
            m.recordLinkText = hdrRecordLinkText(*c->context);
        }
    }
    m.portalUrl = c->portalUrl().trimmed();

    // Avatar.
    m.avatarUrl = m.site ? QString() : c->avatarUrl();
    if (m.showsExternal) {
        m.avatarName = c->externalPerson().trimmed();
        if (m.avatarName.isEmpty()) m.avatarName = m.externalLabel;
    } else {
        m.avatarName = c->avatarName();
        if (m.avatarName.isEmpty()) m.avatarName = m.title;
    }
    // Later sources override earlier ones: with room id 7, stored seed 3 and other user 42, a
    // direct chat uses 42, a group uses 3, and a group with seed 0 keeps 7.
    if (c->avatarSeed()) m.avatarSeed = c->avatarSeed();
    // A face of one person takes that person's colour, the one their bubbles wear.
    if (!m.group && !m.showsExternal && other && other->id > 0) m.avatarSeed = other->id;
    if (m.directHuman) m.presence = effectivePresence(other);
    if (!m.group && !m.site && other && other->id > 0) m.ringUserId = other->id;
    if (m.directHuman) m.storyUserId = other->id;

    // Bots get no call buttons unless they are marked as a call test.
    m.calls = !m.site && !m.context && !m.group && other && other->id > 0 && (!other->isBot || other->isCallTest);
    m.groupSettings = m.group;
    return m;
}

QString headerStatusLine(const QString &subtitle, const QString &statusLine) {
    QStringList parts;
    // Trimming only decides whether a part counts as empty; the part is joined with its own spaces
    // intact.
    if (!subtitle.trimmed().isEmpty()) parts << subtitle;
    if (!statusLine.trimmed().isEmpty()) parts << statusLine;
    return parts.join(QStringLiteral(" · "));
}

} // namespace zelto
