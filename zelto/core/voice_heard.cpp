#include "zelto/core/voice_heard.h"

#include "platform/preferences.h"

#include <QLoggingCategory>
#include <QStringList>

namespace zelto {

namespace {
Q_LOGGING_CATEGORY(lcHeard, "zelto-audio")
const QString kHeardKey = QStringLiteral("audio_heard_ids");
} // namespace

AudioHeard &AudioHeard::I() {
    static AudioHeard *instance = new AudioHeard;
    return *instance;
}

void AudioHeard::load() {
    if (loaded_) return;
    loaded_ = true;
    const QStringList stored = platform::Preferences::I().getStringList(kHeardKey).value_or(QStringList{});
    for (const QString &s : stored) {
        bool ok = false;
        const qint64 id = s.toLongLong(&ok);
        if (ok && id > 0 && !ids_.contains(id)) {
            ids_.insert(id);
            order_.append(id);
        }
    }
}

std::optional<bool> AudioHeard::heard(qint64 messageId) {
    load();
    return ids_.contains(messageId);
}

void AudioHeard::markHeard(qint64 messageId) {
    if (messageId <= 0) return;
    load();
    if (ids_.contains(messageId)) return;
    ids_.insert(messageId);
    order_.append(messageId);
    while (order_.size() > kMaxStored) ids_.remove(order_.takeFirst());
    emit changed();
    try {
        QStringList out;
        out.reserve(order_.size());
        for (qint64 id : order_) out << QString::number(id);
        platform::Preferences::I().setStringList(kHeardKey, out);
    } catch (const std::exception &e) {
        qCDebug(lcHeard) << "could not store the heard voice notes:" << e.what();
    }
}

void AudioHeard::resetForTesting() {
    loaded_ = false;
    order_.clear();
    ids_.clear();
}

} // namespace zelto
