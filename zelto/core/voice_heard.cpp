/*
 * Remembers heard voice notes by keeping each id twice: a set answers lookups, and a list keeps
 * the order of arrival so that the oldest can be left out when storing. Lookups and additions load
 * the stored ids first. Errors thrown by the preferences are logged, and the ids in memory stay
 * usable.
 */
#include "zelto/core/voice_heard.h"

#include "platform/preferences.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>

namespace zelto {

namespace {
Q_LOGGING_CATEGORY(lcHeard, "zelto-audio")
const QString kHeardKey = QStringLiteral("zelto_audio_heard_v1");
// Where earlier builds kept the set; read once when the new key is absent.
const QString kOldHeardKey = QStringLiteral("audio_heard_ids");
} // namespace

AudioHeard &AudioHeard::I() {
    static AudioHeard *instance = new AudioHeard;
    return *instance;
}

void AudioHeard::load() {
    if (loaded_) return;
    // Set before the read, so a read that fails is not repeated on the next call.
    loaded_ = true;
    QStringList stored;
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        stored = prefs.getStringList(prefs.containsKey(kHeardKey) ? kHeardKey : kOldHeardKey).value_or(QStringList{});
    } catch (const std::exception &e) {
        qCDebug(lcHeard) << "could not read the heard voice notes:" << e.what();
    }
    for (const QString &s : stored) {
        bool ok = false;
        const qint64 id = s.toLongLong(&ok);
        // Text that is no number, ids below 1 and duplicates are dropped, so the list and the set
        // hold the same ids.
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
    emit changed();
    try {
        // The newest 5000 are stored; the set in memory keeps every id of this run.
        QStringList out;
        // With 5003 ids, from is 3 and the three oldest are left out; up to 5000 ids it is 0.
        const qsizetype from = std::max<qsizetype>(0, order_.size() - kMaxStored);
        out.reserve(order_.size() - from);
        for (qsizetype i = from; i < order_.size(); ++i) out << QString::number(order_[i]);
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
