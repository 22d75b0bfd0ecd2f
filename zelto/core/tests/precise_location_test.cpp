// Asking for location access (the explanation once per purpose, the refusal
// and location-off dialogs, answered here) and finding the best fix on
// scripted position streams.

#include "zelto/core/precise_location.h"

#include "zelto/core/tests/live_share_fixture.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using State = platform::LocationPermissionState;
using Question = LocationAccess::Question;

// Replaces the question dialogs with a script: the titles shown are collected in asked, and the
// replies are taken from answers in order. The fake permission from the base fixture plays the
// system.
class LocationAccessTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        context = new QWidget;
        LocationAccess::setAsker([this](QPointer<QWidget>, Question q) -> QCoro::Task<bool> {
            asked << q.title;
            // A question without a scripted answer is refused, so an unexpected dialog shows up as
            // a failed expectation and not as a test that hangs.
            const bool yes = answers.isEmpty() ? false : answers.takeFirst();
            co_return yes;
        });
    }
    void TearDown() override {
        // The asker is static and its lambda holds this fixture, so it must be cleared before the
        // fixture goes away.
        LocationAccess::setAsker({});
        // A test may have deleted the widget already; the QPointer is then null and deleting null
        // does nothing.
        delete context.data();
        LiveShareFixture::TearDown();
    }
    bool ensure(LocationPurpose purpose) { return settle(LocationAccess::ensure(context, purpose)); }

    QPointer<QWidget> context;
    QStringList asked;
    QList<bool> answers;
};

TEST_F(LocationAccessTest, TheExplanationComesOncePerPurposeThenTheSystemIsAsked) {
    permission.current = State::NotGranted;
    permission.afterRequest = State::WhileInUse;
    answers = {false};
    EXPECT_FALSE(ensure(LocationPurpose::Live));  // "Not now": the system is not asked
    EXPECT_EQ(asked, QStringList{"Why location?"});
    EXPECT_EQ(permission.requests, 0);
    // The explanation counts as given even after "Not now", and it is remembered for this purpose
    // alone: the key for sharing is still unset.
    EXPECT_EQ(platform::Preferences::I().getBool(QStringLiteral("zelto_location_explained:live")), true);
    EXPECT_FALSE(platform::Preferences::I().getBool(QStringLiteral("zelto_location_explained:share")));

    asked.clear();
    // The script is empty now, so a second explanation would be refused and this call would return
    // false.
    EXPECT_TRUE(ensure(LocationPurpose::Live));  // explained already: straight to the system
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(permission.requests, 1);

    // Puts the permission back to not granted; otherwise access would be there already and neither
    // the explanation nor a second system request would come.
    permission.current = State::NotGranted;
    answers = {true};
    EXPECT_TRUE(ensure(LocationPurpose::Share));  // another purpose has its own explanation
    EXPECT_EQ(asked, QStringList{"Why location?"});
    EXPECT_EQ(permission.requests, 2);
}

// Each row scripts one state of the device and compares the result, the dialogs in order and the
// settings pages opened. Opening the settings still gives false: the user has to start the action
// again.
TEST_F(LocationAccessTest, EachStateLeadsToItsAnswerAndDialog) {
    struct Case {
        const char *what;
        bool serviceOn;
        State state;
        std::optional<State> afterRequest;
        // The replies follow the dialogs: in the last row true accepts the explanation, so the
        // system is asked, and false declines to open the settings after its refusal.
        QList<bool> answers;
        bool allowed;
        QStringList asked;
        int locationSettings, appSettings;
    };
    // Location turned off is checked before the permission: those rows hold a valid permission and
    // still end in the location dialog. Off leads to the location settings, a refusal to the app's
    // own.
    const Case cases[] = {
        {"granted", true, State::WhileInUse, {}, {}, true, {}, 0, 0},
        {"granted always", true, State::Always, {}, {}, true, {}, 0, 0},
        {"location off, settings opened", false, State::WhileInUse, {}, {true}, false, {"Device location is off"}, 1, 0},
        {"location off, not now", false, State::WhileInUse, {}, {false}, false, {"Device location is off"}, 0, 0},
        {"refused for good", true, State::DeniedForever, {}, {true}, false, {"Location not allowed"}, 0, 1},
        {"not determinable", true, State::Unknown, {}, {false}, false, {"Location not allowed"}, 0, 0},
        {"asked and refused", true, State::NotGranted, State::NotGranted, {true, false}, false,
         {"Why location?", "Location not allowed"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        answers = c.answers;
        permission.serviceOn = c.serviceOn;
        permission.current = c.state;
        permission.afterRequest = c.afterRequest;
        permission.locationSettingsOpened = permission.appSettingsOpened = 0;
        // Forgets the explanation, so that a row does not depend on the rows before it.
        platform::Preferences::I().remove(LocationAccess::explainedKey(LocationPurpose::Share));
        EXPECT_EQ(ensure(LocationPurpose::Share), c.allowed);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(permission.locationSettingsOpened, c.locationSettings);
        EXPECT_EQ(permission.appSettingsOpened, c.appSettings);
    }
}

TEST_F(LocationAccessTest, AGoneScreenSeesNoDialogAndAFailureIsAToast) {
    permission.current = State::DeniedForever;
    // The QPointer passed on becomes null, like a screen closed while the request is running. The
    // refusal would otherwise bring up a dialog with nothing to belong to.
    delete context.data();
    EXPECT_FALSE(ensure(LocationPurpose::Share));
    EXPECT_TRUE(asked.isEmpty());

    permission.fail = true;
    // A living screen again, so that the failure is reported; TearDown deletes this one.
    context = new QWidget;
    EXPECT_FALSE(ensure(LocationPurpose::Share));
    EXPECT_EQ(toasts->currentText(), "Could not get your position right now.");
    EXPECT_FALSE(settle(LocationAccess::granted()));  // never fails, never shows
}

class PreciseLocationTest : public LiveShareFixture {
protected:
    // Starts the search without waiting for it, so that a test can send fixes and move the clock
    // while it runs.
    testing_support::Running<std::optional<platform::PositionFix>> best() {
        return testing_support::start(PreciseLocation::best());
    }
};

TEST_F(PreciseLocationTest, APreciseFixEndsTheSearchAtOnce) {
    auto search = best();
    ASSERT_EQ(positions.openStreams(), 1);
    EXPECT_EQ(positions.settingsSeen.back().accuracy, platform::PositionAccuracy::Best);
    // With a distance filter of 0 the stream also reports while the device stands still, which is
    // needed for the accuracy to improve on the spot.
    EXPECT_EQ(positions.settingsSeen.back().distanceFilterM, 0);
    positions.emitFix(at(0, 12));
    // Only pending events are run and the clock stands still, so it is the fix of 12 m that ends
    // the search, not the time limit.
    testing_support::pumpEvents();
    ASSERT_TRUE(search.done());
    EXPECT_EQ(search.value()->accuracy, 12);
    // The stream must be closed with the search, or positioning would go on in the background.
    EXPECT_EQ(positions.openStreams(), 0);
    EXPECT_TRUE(positions.currentCalls.isEmpty());
}

TEST_F(PreciseLocationTest, VagueFixesWaitTheFullTimeAndTheBestWins) {
    auto search = best();
    positions.emitFix(at(0, 40));
    advance(3s);
    positions.emitFix(at(5, 30));
    advance(1s);
    positions.emitFix(at(9, 30));  // as good: the later one wins
    platform::PositionFix stale = at(0, 3);
    // A fix with 3 m accuracy would end the search at once if it were fresh; its age rules it out
    // both for that and as the best.
    stale.timestamp = clock.wallNow().addSecs(-45);
    positions.emitFix(stale);  // precise but 45 s old
    // 3 s + 1 s + 7.9 s is 11.9 s, just short of the 12 s limit; the next 100 ms reach it.
    advance(7900ms);
    EXPECT_FALSE(search.done());
    advance(100ms);
    ASSERT_TRUE(search.done());
    ASSERT_TRUE(search.value());
    EXPECT_EQ(search.value()->lat, kLat + 9 * kMetreLat);
    EXPECT_TRUE(positions.currentCalls.isEmpty());
}

// When the stream stays silent for 12 s, one single request follows, and only if that gives
// nothing is the last known fix used, provided it is less than 6 minutes old. In the first row
// both exist and the single request wins.
TEST_F(PreciseLocationTest, WithoutFixesTheSingleRequestThenARecentLastKnownFix) {
    struct Case {
        const char *what;
        std::optional<double> single;  // north of the single request's fix
        std::optional<int> lastAgeS;   // age of the last known fix when it is asked for
        std::optional<double> found;   // accuracy of what best gives
    };
    const Case cases[] = {
        {"the single request answers", 1.0, 10, 20},
        {"last known, 5 min 50 s old", std::nullopt, 350, 50},
        {"last known, 6 min old", std::nullopt, 360, std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake keeps its calls and fixes, so they are cleared for each row; otherwise the
        // count of one call below would hold only for the first.
        positions.currentCalls.clear();
        positions.currentFix.reset();
        if (c.single) positions.currentFix = at(*c.single, 20);
        positions.lastFix.reset();
        if (c.lastAgeS) {
            positions.lastFix = at(0, 50);
            // The search reads this fix 12 s from now, so it is dated that much later: for 350 it
            // is 338 s old here and exactly 350 s when asked for.
            positions.lastFix->timestamp = clock.wallNow().addSecs(12 - *c.lastAgeS);  // asked for after the 12 s
        }
        auto search = best();
        advance(12s);
        ASSERT_TRUE(search.done());
        ASSERT_EQ(positions.currentCalls.size(), 1);
        EXPECT_EQ(positions.currentCalls[0].first, platform::PositionAccuracy::Medium);
        EXPECT_EQ(positions.currentCalls[0].second, 10s);
        EXPECT_EQ(search.value() ? std::optional<double>(search.value()->accuracy) : std::nullopt, c.found);
    }
}

TEST_F(PreciseLocationTest, AStreamErrorEndsTheWait) {
    auto search = best();
    positions.emitFix(at(0, 60));
    positions.failStreams();
    testing_support::pumpEvents();
    ASSERT_TRUE(search.done());
    // A broken stream can bring nothing better, so the best fix so far is returned without waiting
    // out the 12 s, even at a vague 60 m.
    EXPECT_EQ(search.value()->accuracy, 60);
}

} // namespace
} // namespace zelto::test
