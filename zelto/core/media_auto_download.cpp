#include "zelto/core/media_auto_download.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"

#include "platform/preferences.h"

namespace zelto {

using json_fields::at;

namespace {
const QSet<QString> kAllKinds = {QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                 QStringLiteral("document")};
}

MediaAutoDownload &MediaAutoDownload::I() {
    static MediaAutoDownload *instance = new MediaAutoDownload();
    return *instance;
}

QMap<QString, QSet<QString>> MediaAutoDownload::defaultKinds() {
    return {{QStringLiteral("mobile"), {QStringLiteral("photo")}},
            {QStringLiteral("wifi"), kAllKinds},
            {QStringLiteral("roaming"), {}}};
}

QCoro::Task<void> MediaAutoDownload::start() {
    if (started_) co_return;
    started_ = true;
    try {
        const auto list = platform::Preferences::I().getStringList(QStringLiteral("zelto_media_manual_v1"));
        if (list) manual_ = QSet<QString>(list->begin(), list->end());
    } catch (const std::exception &) {
    }
}

void MediaAutoDownload::apply(const Json &summary) {
    if (!summary.is_object() || summary.empty()) return;
    State next;
    next.kinds.clear();
    const Json &global = asMap(at(summary, "global"));
    const auto defaults = defaultKinds();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const Json &listed = at(global, it.key().toStdString());
        if (!listed.is_array()) {
            next.kinds.insert(it.key(), it.value());
            continue;
        }
        QSet<QString> kinds;
        for (const Json &k : listed)
            if (kAllKinds.contains(asStr(k))) kinds.insert(asStr(k));
        next.kinds.insert(it.key(), kinds);
    }
    for (const auto &[key, value] : asMap(at(summary, "conversations")).items()) {
        const auto id = parseIntText(QString::fromStdString(key));
        if (id) next.conversations.insert(*id, value.is_object() ? asStr(at(value, "mode")) : asStr(value));
    }
    state_.force(std::move(next));
}

void MediaAutoDownload::reset() { state_.force(State{}); }

QCoro::Task<void> MediaAutoDownload::reload() {
    try {
        auto call = Api::I().chat(QStringLiteral("media_autodl_prefs"));
        const Json reply = co_await std::move(call);
        if (json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
    } catch (const std::exception &) {
    }
}

} // namespace zelto
