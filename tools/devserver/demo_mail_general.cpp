/*
 * Answers the demo's requests for the profile photo, the CardDAV connection and the backup by
 * handing them to pages_, which the constructor loads with fixed data. Beside it stands photo_,
 * the last uploaded picture, so that a GET of the avatar can return it before pages_ is asked.
 * After an accepted upload or removal the callback patches the mailbox's settings, so that
 * hasAvatar follows the photo.
 */
#include "tools/devserver/demo_mail_general.h"

#include "framework/clock.h"

#include <QDateTime>

#include <chrono>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {

// A few MB that look like an archive's start and do not compress to nothing.
QByteArray demoArchive() {
    QByteArray bytes("PK\x03\x04", 4);
    bytes.reserve(3 * 1024 * 1024);
    // Xorshift steps from a fixed seed give the same bytes on each run. The seed must not be zero,
    // since shifts and xors of zero stay zero.
    quint32 x = 0x2545F491;
    while (bytes.size() < 3 * 1024 * 1024) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x & 0xFF));
    }
    return bytes;
}

} // namespace

DemoMailGeneral::DemoMailGeneral(std::function<void(const Json &)> patchSettings) : patchSettings_(std::move(patchSettings)) {
    testing_support::FakeMailSettingsPages::Backup backup;
    backup.bytes = demoArchive();
    backup.chunks = 48;
    backup.between = std::chrono::milliseconds(150);
    backup.announceLength = true;
    pages_.setBackup(std::move(backup));
    pages_.setBackupPreview(Json{{"ok", true}, {"messages", 128}, {"bytes", 3 * 1024 * 1024}, {"contacts", 24}, {"events", 9}});
    pages_.setCardDav(Json{{"ok", true}, {"url", ""}, {"user", ""}, {"configured", false}, {"lastSync", 0}});
    pages_.setPulled(Json{{"added", 3}, {"updated", 1}});
}

std::optional<FakeResponse> DemoMailGeneral::answer(const QString &path, const RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    if (get && path == QLatin1String("avatar") && photo_) return FakeResponse::text(*photo_, 200, "image/jpeg");
    const bool photoPath = path == QLatin1String("avatar") || path == QLatin1String("avatar/remove");
    if (!photoPath && path != QLatin1String("carddav") && !path.startsWith(QLatin1String("carddav/")) &&
        path != QLatin1String("backup") && path != QLatin1String("backup/preview"))
        return std::nullopt;
    // With no upload kept, a GET of the photo is left to the caller, which can answer with a
    // picture of its own.
    if (photoPath && get) return std::nullopt;
    // The demo's sync time is the moment of the sync.
    if (path == QLatin1String("carddav/sync")) pages_.setSyncTime(framework::Clock::I().wallNow().toMSecsSinceEpoch());
    Json flags = Json::object();
    auto reply = pages_.answer(path, request, flags);
    // A refused upload or removal (status 400 and up) leaves the kept photo and the settings as
    // they were.
    if (reply && reply->status < 400 && photoPath) {
        const bool has = path == QLatin1String("avatar");
        photo_.reset();
        if (has)
            for (const auto &p : request.parts)
                if (p.name == QLatin1String("avatar")) photo_ = p.bytes;
        patchSettings_(Json{{"hasAvatar", has}});
    }
    return reply;
}

} // namespace devserver
