/*
 * Keeps the server's deletion and length rules in process-wide statics, decides from them what may
 * be deleted, and builds what a deleted message turns into. The numeric rules are read through
 * ruleInt, so they may arrive as integers, fractions or text. The time limit on deleting for
 * everyone rests on serverOffset: apply() learns it from the server's time and serverNow() adds it
 * to the local clock.
 */
#include "zelto/core/message_delete.h"

#include "zelto/l10n/tr.h"

#include "framework/clock.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelto {

namespace {

constexpr bool kStartForEveryone = false;
constexpr qint64 kStartForEveryoneMinutes = 0;
constexpr qint64 kStartMaxPerRequest = 100;

// A number truncated toward zero, a text parsed as a decimal integer; none otherwise.
std::optional<qint64> ruleInt(const Json &v) {
    if (v.is_number_integer()) {
        // An unsigned value above the signed maximum would turn negative in the conversion below,
        // so it counts as unreadable.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // Converting a double outside the qint64 range is undefined, so the bounds sit just inside
        // it; NaN and infinity are refused too. 99.9 gives 99 and -1.5 gives -1.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (v.is_string()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 50 " gives 50, "50.5" gives none.
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok) return n;
    }
    return std::nullopt;
}

qint64 localNowSeconds() { return framework::Clock::I().wallMicros() / 1'000'000; }

const Json &topThenData(const Json &event, const Json &data, std::string_view key) {
    // Null at the top falls through to `data`, but an empty list there is an answer and wins.
    const Json &top = json_fields::at(event, key);
    return top.is_null() ? json_fields::at(data, key) : top;
}

} // namespace

bool MessageDeletePolicy::forEveryone = kStartForEveryone;
qint64 MessageDeletePolicy::forEveryoneMinutes = kStartForEveryoneMinutes;
qint64 MessageDeletePolicy::serverOffset = 0;
qint64 MessageDeletePolicy::maxPerRequest = kStartMaxPerRequest;
qint64 MessageLimits::maxChars = MessageLimits::kDefaultMaxChars;
qint64 MessageLimits::maxParts = MessageLimits::kDefaultMaxParts;

void MessageDeletePolicy::apply(const Json &value) {
    if (!value.is_object()) return;
    // Once the key is present it decides: true, 1 or "1" turn the rule on, anything else, null
    // included, turns it off.
    if (value.contains("for_everyone")) {
        const Json &v = value["for_everyone"];
        forEveryone = (v.is_boolean() && v.get<bool>()) || (v.is_number() && v == 1) || (v.is_string() && v == "1");
    }
    if (const auto minutes = ruleInt(json_fields::at(value, "for_everyone_minutes"))) forEveryoneMinutes = *minutes;
    // Out-of-range numbers are pulled to the nearest bound: 0 becomes 1 and 500 becomes 100.
    if (const auto perRequest = ruleInt(json_fields::at(value, "max_per_request")))
        maxPerRequest = std::clamp<qint64>(*perRequest, 1, 100);
    const qint64 serverTime = ruleInt(json_fields::at(value, "server_time")).value_or(0);
    // With server time 1000 and local time 940 the offset is 60, so at local 950 serverNow() gives
    // 1010. A missing, zero or negative time keeps the offset learned before.
    if (serverTime > 0) serverOffset = serverTime - localNowSeconds();
}

bool MessageDeletePolicy::canDelete(const Message &m) { return m.id >= 1 && !m.isCallLog(); }

qint64 MessageDeletePolicy::serverNow() { return localNowSeconds() + serverOffset; }

bool MessageDeletePolicy::canDeleteForEveryone(const Message &m) { return canDeleteForEveryone(m, serverNow()); }

bool MessageDeletePolicy::canDeleteForEveryone(const Message &m, qint64 now) {
    // The end is exclusive: with deleteAllUntil 1000, 999 passes and 1000 does not. The deadline
    // comes from the message itself; forEveryoneMinutes plays no part here.
    return forEveryone && m.isMine && m.id >= 1 && !m.deleted && now < m.deleteAllUntil;
}

void MessageDeletePolicy::resetForTesting() {
    forEveryone = kStartForEveryone;
    forEveryoneMinutes = kStartForEveryoneMinutes;
    serverOffset = 0;
    maxPerRequest = kStartMaxPerRequest;
}

void MessageLimits::apply(const Json &value) {
    if (!value.is_object()) return;
    const qint64 chars = ruleInt(json_fields::at(value, "max_chars")).value_or(0);
    const qint64 parts = ruleInt(json_fields::at(value, "max_parts")).value_or(0);
    // A value below the bound is ignored, not raised to it: 499 leaves maxChars as it was. The 0
    // that stands for a missing value fails both tests.
    if (chars >= 500) maxChars = chars;
    if (parts >= 1) maxParts = parts;
}

void MessageLimits::resetForTesting() {
    maxChars = kDefaultMaxChars;
    maxParts = kDefaultMaxParts;
}

void applyMessageRules(const Json &limits, const Json &deletePolicy) {
    MessageLimits::apply(limits);
    MessageDeletePolicy::apply(deletePolicy);
}

Message deletedForm(const Message &m, qint64 conversationId) {
    // The message takes a round trip through JSON, so whatever fromJson() derives from the keys
    // cleared here is derived from the cleared values. The keys must match the ones it reads.
    Json j = m.toJson();
    for (const char *key : {"body", "attachment_url", "attachment_name", "attachment_kind", "media_type", "media_id", "media_alt"})
        j[key] = "";
    for (const char *key : {"attachment_media", "attachment", "location", "reply_to"}) j[key] = nullptr;
    j["reactions"] = Json::array();
    j["reply_to_message_id"] = 0;
    j["_pinned"] = false;
    j["deleted"] = true;
    j["delete_all_until"] = 0;
    return Message::fromJson(j, conversationId);
}

QSet<qint64> deletedEventIds(const Json &event, const Json &data) {
    QSet<qint64> ids;
    const Json &list = topThenData(event, data, "message_ids");
    if (!list.is_array()) return ids;
    for (const Json &item : list)
        if (const qint64 id = asInt(item); id > 0) ids.insert(id);
    return ids;
}

QString localizeDeletedPreview(const QString &preview) {
    static const std::array<QString, 8> placeholders{
        QStringLiteral("🚫 Mensagem apagada · メッセージは削除されました · Message deleted"),
        QStringLiteral("🚫 Esta mensagem foi apagada"),
        QStringLiteral("🚫 このメッセージは削除されました"),
        QStringLiteral("🚫 This message was deleted"),
        QStringLiteral("🚫 Binura ang mensaheng ito"),
        QStringLiteral("🚫 此消息已被删除"),
        QStringLiteral("🚫 Tin nhắn này đã bị xóa"),
        QStringLiteral("🚫 Se eliminó este mensaje"),
    };
    const QString trimmed = preview.trimmed();
    // The whole trimmed preview has to match, so a placeholder with other text around it stays as
    // it is. The three texts passed to tr() below are in the list too, with the sign in front, so
    // a preview already localized is recognised again after a language change.
    if (std::find(placeholders.cbegin(), placeholders.cend(), trimmed) == placeholders.cend()) return preview;
    return QStringLiteral("🚫 ") + tr("Esta mensagem foi apagada", "このメッセージは削除されました", "This message was deleted");
}

} // namespace zelto
