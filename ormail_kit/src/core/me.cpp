/*
 * Builds a Me from a decoded reply and answers small questions from its fields. The addresses used
 * for lookups are put in lower case as they are read, so whoever looks one up must lower it too,
 * as isReadOnly() does.
 */
#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/json_read.h"

namespace ormail_kit {

namespace {

QStringList textList(const Json &v, bool lower) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json &item : v) out << (lower ? _s(item).toLower() : _s(item));
    return out;
}

} // namespace

Me Me::fromJson(const Json &reply) {
    Me me;
    // Keys that differ only in case fall together and the later one wins. An address whose value
    // is not a map keeps its place with an empty map.
    const Json &identities = member(reply, "accountIdentities");
    if (identities.is_object())
        for (const auto &[key, value] : identities.items())
            me.accountIdentities[QString::fromStdString(key).toLower()] = value.is_object() ? value : Json::object();
    me.email = _s(member(reply, "email"));
    me.displayName = _s(member(reply, "displayName"));
    me.initials = _s(member(reply, "initials"));
    me.signature = _s(member(reply, "signature"));
    const Json &assistant = member(reply, "assistant");
    const QString assistantName = _s(member(assistant, "name"));
    // An absent or empty name leaves the default set in the struct.
    if (!assistantName.isEmpty()) me.assistantName = assistantName;
    me.assistantIcon = _s(member(assistant, "icon"));
    me.assistantAvatarUrl = _s(member(assistant, "avatarUrl"));
    me.aiEnabled = _b(member(reply, "aiEnabled"));
    me.autoTranslate = _b(member(reply, "autoTranslate"));
    me.hasAvatar = _b(member(reply, "hasAvatar"));
    me.chatEnabled = _b(member(reply, "chatEnabled"));
    // These keep the service's spelling, while the read-only list is lowered for comparison.
    me.accounts = textList(member(reply, "accounts"), false);
    me.readOnlyAccounts = textList(member(reply, "readOnlyAccounts"), true);
    me.activeAccount = _s(member(reply, "activeAccount"));
    me.singleInbox = _b(member(reply, "singleInbox"));
    me.free = _b(member(reply, "free"));
    return me;
}

bool Me::isReadOnly() const { return readOnlyAccounts.contains(activeAccount.toLower()); }

QString Me::shownName() const { return displayName.isEmpty() ? email : displayName; }

} // namespace ormail_kit
