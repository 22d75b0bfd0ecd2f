// The demo office's feed ("v3"): a run of polls moves tasks, builds,
// emulator runs, reception clients, sale flashes and people, the same way
// every time; the stale switch dates the occupancy back.

#include "tools/devserver/demo_office.h"

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using devserver::DemoOffice;

// Start of the simulated run; poll p is asked for at kEpoch + 5 * p seconds.
constexpr qint64 kEpoch = 1768471200;  // 2026-01-15 10:00 UTC
constexpr int kRun = 96;               // six rounds of the reception

// What happened to one item over the run: the stages it was seen in, in
// order without repeats, and the first poll it was gone again.
struct Course {
    std::vector<std::string> stages;
    // Stays -1 for an item still listed at the last poll; the tests skip those, since their course
    // is not complete.
    int gone = -1;
    // Only a change of stage is recorded: queue, queue, running becomes queue, running. A return
    // to an earlier stage is recorded again, so a step backwards shows up in the comparison.
    void saw(const std::string &stage) {
        if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    }
};

using Courses = std::map<std::string, Course>;

// Marks the items of `before` missing from `now` as gone at `poll`.
void markGone(Courses &courses, const std::set<std::string> &before, const std::set<std::string> &now, int poll) {
    // Has to run before the caller replaces its previous set with the current one. An item that
    // came back and left again would keep the later poll.
    for (const std::string &key : before)
        if (!now.contains(key)) courses[key].gone = poll;
}

// Returns a pointer into the list, valid only while that list lives; callers pass parts of the
// documents held for the whole test. An entry without a key reads as "" and matches no real key.
const Json *findKey(const Json &list, const std::string &key) {
    for (const Json &e : list)
        if (e.value("key", "") == key) return &e;
    return nullptr;
}

// Positions 1, 2, ... in list order.
void expectPositions(const Json &list, const char *field, int poll) {
    // A missing field reads as 0, which never matches because counting starts at 1.
    int n = 0;
    for (const Json &e : list) EXPECT_EQ(e.value(field, 0), ++n) << "poll " << poll << " " << e.dump();
}

// Builds the whole run up front, so that a test can look from the poll where an item vanished to
// the documents around it. docs[p] is poll p, the last being 95 at kEpoch + 475.
std::vector<Json> run() {
    std::vector<Json> docs;
    for (int poll = 0; poll < kRun; ++poll) docs.push_back(DemoOffice::v3Document(poll, kEpoch, kEpoch + 5 * poll));
    return docs;
}

TEST(DevserverOfficeFeed, TasksQueueRunThroughTheirPhasesAndEnd) {
    const std::vector<Json> docs = run();
    Courses tasks;
    std::set<std::string> before;
    for (int poll = 0; poll < kRun; ++poll) {
        const Json &vps = docs[poll]["vps"];
        ASSERT_EQ(vps["available"], true);
        std::set<std::string> now;
        Json queued = Json::array();
        int running = 0;
        for (const Json &t : vps["tasks"]) {
            const std::string key = t["key"], state = t["state"];
            now.insert(key);
            // A running task is recorded with its phase, for example "running:editing", so each
            // phase counts as a stage of its own; other states are recorded as they are.
            tasks[key].saw(state == "running" ? "running:" + t["work"].value("phase", "") : state);
            // Queued tasks are gathered apart because the task list mixes states, while positions
            // count only the queue.
            if (state == "queue") queued.push_back(t);
            if (state == "running") ++running;
        }
        expectPositions(queued, "queue_pos", poll);
        // Only running tasks take a slot; one held in the quota state does not count as used.
        EXPECT_EQ(vps["slots"]["used"], running) << poll;
        EXPECT_LE(running, vps["slots"]["total"].get<int>()) << poll;
        // A task that ends is listed under "recent" from the poll it is gone.
        for (const std::string &key : before)
            if (!now.contains(key)) EXPECT_TRUE(findKey(vps["recent"], key)) << key << " at " << poll;
        markGone(tasks, before, now, poll);
        before = now;
    }
    // The two courses a finished task may have taken. A quota hold falls between reading and
    // editing, and the task then goes on to editing without reading again. Both begin with
    // "queue", so a task that ended during the run must first have been seen waiting.
    const std::vector<std::string> plain{"queue", "running:reading", "running:editing", "running:testing"};
    const std::vector<std::string> held{"queue", "running:reading", "quota", "running:editing", "running:testing"};
    int done = 0, failed = 0, quota = 0;
    for (const auto &[key, course] : tasks) {
        if (course.gone < 0) continue;  // still at work when the run stops
        EXPECT_TRUE(course.stages == plain || course.stages == held) << key;
        quota += course.stages == held;
        // course.gone is the first poll without the task, and that is the document whose "recent"
        // list must already hold its result.
        const Json *result = findKey(docs[course.gone]["vps"]["recent"], key);
        // Fatal, because the result is dereferenced right after.
        ASSERT_TRUE(result) << key;
        EXPECT_FALSE(result->value("ended", "").empty());
        if ((*result)["outcome"] == "done") ++done;
        else {
            ++failed;
            EXPECT_FALSE(result->value("reason", "").empty()) << key;
        }
        // The same finish keeps its end time while it is listed.
        if (course.gone + 1 < kRun)
            if (const Json *later = findKey(docs[course.gone + 1]["vps"]["recent"], key))
                EXPECT_EQ((*later)["ended"], (*result)["ended"]) << key;
    }
    // Lower bounds keep the loop above from passing on a run in which hardly anything finished.
    EXPECT_GE(done, 10);
    EXPECT_GE(failed, 3);
    EXPECT_GE(quota, 3);
}

TEST(DevserverOfficeFeed, BuildsAndEmulatorRunsQueueRunOnMachinesAndEnd) {
    const std::vector<Json> docs = run();
    Courses builds, emus;
    std::set<std::string> beforeBuilds, beforeEmus;
    for (int poll = 0; poll < kRun; ++poll) {
        const Json &b = docs[poll]["builds"];
        ASSERT_EQ(b["available"], true);
        std::set<std::string> nowBuilds, nowEmus;
        int used = 0, emuUsed = 0;
        for (const Json &m : b["machines"]) {
            // The total is read as size_t so that both sides of the comparison are unsigned.
            EXPECT_LE(m["running"].size(), m["build"]["total"].get<std::size_t>()) << poll;
            EXPECT_LE(m["emulators"].size(), m["emu"]["total"].get<std::size_t>()) << poll;
            EXPECT_EQ(m["build"]["used"], m["running"].size());
            // Summed over the machines and compared with the feed's own totals further down.
            used += int(m["running"].size());
            emuUsed += int(m["emulators"].size());
            for (const Json &j : m["running"]) {
                nowBuilds.insert(j["key"]);
                builds[j["key"]].saw("running");
                EXPECT_FALSE(j.value("step", "").empty());
            }
            for (const Json &j : m["emulators"]) {
                nowEmus.insert(j["key"]);
                // An emulator counts as booting until its flag clears, which splits its time on a
                // machine into two stages.
                emus[j["key"]].saw(j["booting"] == true ? "booting" : "running");
            }
        }
        // The comma joins two steps for each entry: mark the key as present in this poll, then
        // record its stage. Without the first, a queued build would look gone.
        for (const Json &j : b["queues"]["build"]) nowBuilds.insert(j["key"]), builds[j["key"]].saw("queue");
        for (const Json &j : b["queues"]["emu"]) nowEmus.insert(j["key"]), emus[j["key"]].saw("queue");
        expectPositions(b["queues"]["build"], "pos", poll);
        expectPositions(b["queues"]["emu"], "pos", poll);
        const Json &totals = b["totals"];
        EXPECT_EQ(totals["build_used"], used);
        EXPECT_EQ(totals["emu_used"], emuUsed);
        EXPECT_EQ(totals["fila_build"], b["queues"]["build"].size());
        EXPECT_EQ(totals["fila_emu"], b["queues"]["emu"].size());
        // Only builds are looked up under "recent" when they vanish; emulator runs are checked by
        // their course alone.
        for (const std::string &key : beforeBuilds)
            if (!nowBuilds.contains(key)) EXPECT_TRUE(findKey(b["recent"], key)) << key << " at " << poll;
        markGone(builds, beforeBuilds, nowBuilds, poll);
        markGone(emus, beforeEmus, nowEmus, poll);
        beforeBuilds = nowBuilds;
        beforeEmus = nowEmus;
    }
    int ok = 0, failed = 0, emuRuns = 0, atOnce = 0;
    for (const auto &[key, course] : builds) {
        if (course.gone < 0) continue;
        // A build may skip the queue when a machine is free. One already running at poll 0 has the
        // same course, so it too is counted in atOnce.
        const bool queued = course.stages == std::vector<std::string>{"queue", "running"};
        EXPECT_TRUE(queued || course.stages == std::vector<std::string>{"running"}) << key;
        atOnce += !queued;
        const Json *result = findKey(docs[course.gone]["builds"]["recent"], key);
        ASSERT_TRUE(result) << key;
        ((*result)["ok"] == true ? ok : failed) += 1;
    }
    for (const auto &[key, course] : emus) {
        if (course.gone < 0) continue;
        // Unlike builds, emulator runs have no shortcut: each finished one was seen queued,
        // booting and running.
        EXPECT_EQ(course.stages, (std::vector<std::string>{"queue", "booting", "running"})) << key;
        ++emuRuns;
    }
    EXPECT_GE(ok, 15);
    EXPECT_GE(failed, 3);
    EXPECT_GE(atOnce, 5) << "some builds find a free machine";
    EXPECT_GE(emuRuns, 15);
}

TEST(DevserverOfficeFeed, ClientsArriveAreServedAndLeave) {
    const std::vector<Json> docs = run();
    Courses clients;
    std::set<std::string> before;
    bool queueGrew = false;
    // -1 means no poll has been read yet, so the clients present at poll 0 do not count as growth.
    int lastWaiting = -1;
    for (int poll = 0; poll < kRun; ++poll) {
        const Json &r = docs[poll]["reception"];
        ASSERT_EQ(r["available"], true);
        EXPECT_EQ(r["attendants"], Json::array({35, 120}));
        EXPECT_LE(r["serving"].size(), 3u) << "the counter has three places";
        EXPECT_EQ(r["totals"]["waiting"], r["waiting"].size());
        EXPECT_EQ(r["totals"]["serving"], r["serving"].size());
        expectPositions(r["waiting"], "pos", poll);
        std::set<std::string> now;
        for (const char *list : {"waiting", "serving"})
            for (const Json &c : r[list]) {
                // insert() reports false for a key already met in this poll, which catches a
                // client listed twice, in the same list or across both.
                EXPECT_TRUE(now.insert(c["key"]).second) << "in one list only";
                clients[c["key"]].saw(list);
                EXPECT_FALSE(c.value("first", "").empty());
                // Nobody may have arrived after the moment the document describes.
                EXPECT_LE(c["since"].get<qint64>(), kEpoch + 5 * poll);
            }
        const int waiting = r["totals"]["waiting"];
        queueGrew = queueGrew || (lastWaiting >= 0 && waiting > lastWaiting);
        lastWaiting = waiting;
        markGone(clients, before, now, poll);
        before = now;
    }
    int served = 0;
    for (const auto &[key, course] : clients) {
        if (course.gone < 0) continue;
        // Being served straight away is not allowed: each client must be seen waiting in at least
        // one poll first.
        EXPECT_EQ(course.stages, (std::vector<std::string>{"waiting", "serving"})) << key;
        ++served;
    }
    EXPECT_GE(served, 30);
    EXPECT_TRUE(queueGrew);
}

TEST(DevserverOfficeFeed, SaleFlashesNowAndThen) {
    const std::vector<Json> docs = run();
    std::set<std::string> seen;
    std::vector<int> newAt;
    for (int poll = 0; poll < kRun; ++poll) {
        const Json &fronts = docs[poll]["fronts"];
        ASSERT_EQ(fronts["available"], true);
        bool fresh = false;
        for (const Json &f : fronts["flash"]) {
            EXPECT_TRUE(f["amount"].is_number());
            // rfind with start position 0 matches only at the beginning, so this asks whether the
            // room starts with "saas:".
            EXPECT_EQ(f.value("room", "").rfind("saas:", 0), 0u);
            EXPECT_FALSE(f.value("product", "").empty());
            // The insert stands to the left of || on purpose. The other way round, it would be
            // skipped once fresh is true, and a second new flash would be taken as new again in a
            // later poll.
            fresh = seen.insert(f["key"]).second || fresh;
        }
        if (fresh) newAt.push_back(poll);
    }
    ASSERT_GE(newAt.size(), 10u);
    // New flashes need at least one poll without any between them: 4 and 6 pass, 4 and 5 fail.
    for (std::size_t i = 1; i < newAt.size(); ++i) EXPECT_GT(newAt[i] - newAt[i - 1], 1) << "now and then, not every poll";
}

TEST(DevserverOfficeFeed, OccupancyChangesAtEveryPoll) {
    const std::vector<Json> docs = run();
    std::set<std::string> people;
    bool linkedByUid = false, linkedByKey = false, anonymous = false;
    for (int poll = 0; poll < kRun; ++poll) {
        const Json &occ = docs[poll]["occupancy"];
        EXPECT_EQ(occ["at"], kEpoch + 5 * poll);
        if (poll > 0) EXPECT_NE(occ["people"], docs[poll - 1]["occupancy"]["people"]) << poll;
        // Counted from the people's memberships; someone in two rooms adds one to each.
        std::map<std::string, int> online;
        for (const Json &p : occ["people"]) {
            people.insert(p["key"]);
            ASSERT_FALSE(p["rooms"].empty());
            for (const Json &m : p["rooms"]) {
                EXPECT_GE(m["weight"].get<double>(), 1.0) << "every membership can be chosen";
                ++online[m["key"]];
            }
            linkedByUid = linkedByUid || p.contains("actor_uid");
            linkedByKey = linkedByKey || p.contains("actor_key");
            anonymous = anonymous || p.value("anonymous", false);
        }
        for (const Json &room : occ["rooms"]) {
            // The map yields 0 for a room nobody is in, so such a room has to report 0 online.
            EXPECT_EQ(room["online"], online[room["key"]]) << room.dump();
            EXPECT_GE(room["today"].get<int>(), room["online"].get<int>()) << room.dump();
        }
    }
    // Keys gathered over the whole run: people come and go, but they are drawn from the same ten.
    EXPECT_EQ(people.size(), 10u);
    // Each way of linking a person, by uid, by key or not at all as anonymous, has to occur
    // somewhere in the run.
    EXPECT_TRUE(linkedByUid && linkedByKey && anonymous);
    // The live document's second person, by the hex of the hash of "u:2".
    for (const Json &p : docs[0]["occupancy"]["people"])
        if (p.contains("actor_key")) EXPECT_EQ(p["actor_key"], "c04c744");
    // One room reports no presence.
    int closed = 0;
    for (const Json &room : docs[0]["occupancy"]["rooms"]) closed += room["available"] == false;
    EXPECT_EQ(closed, 1);
}

TEST(DevserverOfficeFeed, APollGivesTheSameDocumentEveryTime) {
    // Both documents are built from equal arguments, so chance, or state carried over from an
    // earlier call, would show as a difference.
    for (const int poll : {0, 17, 95})
        EXPECT_EQ(DemoOffice::v3Document(poll, kEpoch, kEpoch + 60), DemoOffice::v3Document(poll, kEpoch, kEpoch + 60));
}

// The calls: each "v3" call is the next poll, "at" is the wall clock's time,
// and with --office-stale ten minutes before it.
class DevserverOfficeCalls : public ::testing::Test {
protected:
    void SetUp() override { framework::Clock::install(&clock); }
    // Runs before the clock member is destroyed, so the installed pointer never outlives it. The
    // stale switch is static and has to be turned off for the tests that follow.
    void TearDown() override {
        DemoOffice::setStale(false);
        framework::Clock::install(nullptr);
    }
    framework::FakeClock clock;
};

TEST_F(DevserverOfficeCalls, AreSuccessivePollsAndTheStaleSwitchDatesThemBack) {
    DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    // Each use moves the office on by one poll, so the number and order of calls matter below.
    const auto v3 = [&] {
        testing_support::RecordedRequest r;
        r.method = QStringLiteral("GET");
        r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
        r.query = {{QStringLiteral("call"), QStringLiteral("v3")}, {QStringLiteral("screen_lang"), QStringLiteral("en")}};
        r.headers = {{"Authorization", "Bearer t1"}};
        const auto answer = office.answer(r);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void and
        // this lambda returns the document.
        EXPECT_TRUE(answer && answer->status == 200);
        return Json::parse(answer->body.toStdString());
    };
    // Goes through the real command line parsing. The list is taken by value, so the prepend
    // changes a copy; parse() takes the first entry as the program name.
    const auto applySwitches = [](QStringList args) {
        QCommandLineParser cli;
        DemoOffice::addOptions(cli);
        args.prepend(QStringLiteral("zelto_devserver"));
        EXPECT_TRUE(cli.parse(args)) << cli.errorText().toStdString();
        return DemoOffice::applyOptions(cli);
    };
    // The wall clock counts microseconds and the feed counts seconds.
    const qint64 now = clock.wallMicros() / 1000000;
    ASSERT_TRUE(applySwitches({}));
    // Declarators are evaluated from left to right, so first really is the earlier poll.
    const Json first = v3(), second = v3();
    EXPECT_EQ(first["occupancy"]["at"], now);
    EXPECT_NE(first["occupancy"]["people"], second["occupancy"]["people"]) << "the next poll";
    EXPECT_TRUE(first.contains("manifest"));

    ASSERT_TRUE(applySwitches({QStringLiteral("--office-stale")}));
    // Only the date moves back, by 600 seconds; the fake clock itself has not been touched.
    const qint64 at = v3()["occupancy"]["at"];
    EXPECT_EQ(at, now - 600);
    EXPECT_GT(now - at, 180) << "older than the office keeps people for";
    // Applying the options without the flag also clears the switch, and the date returns to the
    // present.
    ASSERT_TRUE(applySwitches({}));
    EXPECT_EQ(v3()["occupancy"]["at"], now);
}

} // namespace
