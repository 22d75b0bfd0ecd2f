#pragma once
// A signed-in client (user 7) with a scripted position source and location
// permission, the location services reset, a toast host to read, and a chat
// server that answers each action from a queue (else {"ok": true}).

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/location.h"

#include "framework/toast_host.h"
#include "testing/fake_location_permission.h"
#include "testing/fake_position_source.h"

#include <QWidget>

#include <deque>
#include <map>

namespace zelto::test {

class LiveShareFixture : public ApiFixture {
protected:
    static constexpr double kMetreLat = 1.0 / 111195.0;  // degrees of latitude in one metre
    static constexpr double kLat = 35.0;
    static constexpr double kLng = 139.0;

    void SetUp() override {
        ApiFixture::SetUp();
        LiveShareService::I().resetForTesting();
        LocationStore::I().resetForTesting();
        signIn(QStringLiteral("tok-1"), 7);
        toastParent.resize(400, 600);
        toasts = new framework::ToastHost(&toastParent);
        chatServer.setFallback([this](const RecordedRequest &r) {
            auto &queue = replies[r.queryValue(QStringLiteral("action"))];
            if (queue.empty()) return FakeResponse::json(Json{{"ok", true}});
            FakeResponse next = queue.front();
            queue.pop_front();
            return next;
        });
    }
    void TearDown() override {
        LiveShareService::I().resetForTesting();
        LocationStore::I().resetForTesting();
        ApiFixture::TearDown();
    }

    // A share map of user 7 in conversation 42, live and active, ending `minutes` from now.
    Json shareMap(qint64 id, int minutes = 60) const {
        return Json{{"share_id", id},
                    {"conversation_id", 42},
                    {"user_id", 7},
                    {"kind", "live"},
                    {"active", true},
                    {"expires_at", clock.wallNow().toUTC().addSecs(minutes * 60).toString(Qt::ISODate).toStdString()}};
    }
    void startShare(qint64 id, int minutes = 60) {
        LocationStore::I().apply(shareMap(id, minutes));
        settle(LiveShareService::I().start(LiveShare(shareMap(id, minutes))));
    }

    // A fix `north` metres north of the base point, taken now.
    platform::PositionFix at(double north, double accuracy = 8) const {
        return testing_support::FakePositionSource::fixAt(kLat + north * kMetreLat, kLng, accuracy);
    }
    // Delivers a fix and lets the update it causes (if any) be answered.
    void move(double north, double accuracy = 8) {
        positions.emitFix(at(north, accuracy));
        settleSends();
    }
    void settleSends() {
        testing_support::pumpEvents();
        ASSERT_TRUE(testing_support::pumpUntil([] { return LiveShareService::I().inFlight() == 0; }));
        testing_support::pumpEvents();
    }
    // Moves the clock on a second at a time, answering what each second sends.
    void pass(std::chrono::seconds total) {
        for (std::chrono::seconds s{0}; s < total; ++s) {
            advance(std::chrono::seconds(1));
            settleSends();
        }
    }

    // The requests of one action, in order.
    std::vector<RecordedRequest> sent(const QString &action) const {
        std::vector<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == action) out.push_back(r);
        return out;
    }
    std::size_t updates() const { return sent(QStringLiteral("location_share_update")).size(); }
    QString stored() const {
        return platform::Preferences::I().getString(LiveShareService::kPrefKey).value_or(QStringLiteral("(none)"));
    }

    testing_support::FakePositionSource positions;
    testing_support::FakeLocationPermission permission;
    std::map<QString, std::deque<FakeResponse>> replies;
    QWidget toastParent;
    framework::ToastHost *toasts = nullptr;
};

} // namespace zelto::test
