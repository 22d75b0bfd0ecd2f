#include "zelto/core/visitor_flow.h"

#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

namespace zelto {

QString externalKindLabel(const QString &kind) {
    if (kind == u"supplier_portal") return tr("Portal do fornecedor", "仕入先ポータル", "Supplier portal");
    if (kind == u"client_portal") return tr("Portal do cliente", "顧客ポータル", "Client portal");
    if (kind == u"dx_client") return tr("Cliente DX", "DX顧客", "DX client");
    if (kind == u"site") return tr("Site", "サイト", "Website");
    return tr("Portal", "ポータル", "Portal");
}

bool canLeaveExternal(const Conversation &c) {
    if (!c.hasHandoffGroup() || !c.isParticipant) return false;
    const auto &user = Session::I().user();
    const qint64 me = user ? user->id : -1;
    const qint64 external = c.externalAssigneeId();
    const qint64 assignee = external >= 1 ? external : c.assignedUserId.value_or(0);
    return me != assignee;
}

bool isSiteOpen(const Conversation &c) { return c.siteStatus.isEmpty() || c.siteStatus == u"open"; }

qint64 signedInUserId() {
    const auto &user = Session::I().user();
    return user && user->id > 0 ? user->id : 0;
}

} // namespace zelto
