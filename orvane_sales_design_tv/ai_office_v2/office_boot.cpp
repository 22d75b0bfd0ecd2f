// The office view's boot, its live and world polls and the bake.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace orvane_sales_design_tv {

Q_DECLARE_LOGGING_CATEGORY(lcAiTv)

namespace {

// Returns a copy, and an empty object for anything that is not one, so callers can read it without
// checks.
Json mapOf(const Json &doc, const char *key) {
    if (!doc.is_object())
        return Json::object();
    const auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : Json::object();
}

// Returns a reference into doc, or to a shared empty array, so a loop over it is valid only while
// doc lives.
const Json &listOf(const Json &doc, const char *key) {
    static const Json empty = Json::array();
    if (!doc.is_object())
        return empty;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? *it : empty;
}

// Gives text for any failure, even one that is no std::exception or has an empty message.
// bootFailed decides by this text whether to try again.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("error") : text;
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// The character keys a live answer needs in the atlas: "a" + each agent's
// uid and "p" + each person's id.
QSet<QString> liveKeys(const Json &live) {
    QSet<QString> keys;
    for (const Json &a : listOf(live, "agents"))
        if (a.is_object() && a.contains("uid"))
            keys << QStringLiteral("a") + jsonText(a["uid"]);
    for (const Json &p : listOf(live, "people"))
        if (p.is_object() && p.contains("id"))
            keys << QStringLiteral("p") + jsonText(p["id"]);
    return keys;
}

// Takes ids sent as numbers or as text: 42 and "42" both give 42, 7.9 is cut to 7, and unreadable
// text or another type gives 0.
qint64 wholeId(const Json &v) {
    if (v.is_number())
        return static_cast<qint64>(v.is_number_integer() ? v.get<qint64>() : static_cast<qint64>(v.get<double>()));
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

} // namespace

QString officeFailureText(std::exception_ptr failure) { return failureText(failure); }

// Runs the boot in order: access, map art, layout, live answer, world, bake, world document,
// camera, first overlay poll, timers. The layout and live answers are both in before makeWorld, so
// a failure in either request leaves the current world standing. After the waits current(self,
// gen) is asked before the view's members are touched again.
QCoro::Task<void> AiOfficeV2View::_boot() {
    // Each boot takes a new number, by which an older one still waiting can tell that it has been
    // overtaken.
    const int gen = ++bootGen_;
    retryTimer_.stop();
    booted_ = false;
    QPointer<AiOfficeV2View> self(this);
    // Held here so that the source outlives the waits even if the view goes or changes its source.
    const std::shared_ptr<OfficeDataSource> source = source_;
    const QString lang = texts_.lang();
    std::exception_ptr failure;
    try {
        co_await v3Access(self, gen);
        if (!current(self, gen))
            co_return;
        co_await v3MapArt(self, gen);
        if (!current(self, gen))
            co_return;
        s_.v3State.step(QStringLiteral("world"));
        _uiTick();
        const Json layoutAnswer = co_await source->get(QStringLiteral("layout"), lang);
        if (!current(self, gen))
            co_return;
        s_.v3State.step(QStringLiteral("art"));
        _uiTick();
        // The tag is taken before asking, so tags follow the order of the requests and not of the
        // answers. _poll draws from the same counter.
        const int liveTag = ++livePollGen_;
        const Json live = co_await source->get(QStringLiteral("live"), lang);
        if (!current(self, gen))
            co_return;
        s_.v3State.step(QStringLiteral("agents"));
        _uiTick();

        texts_.applyLayoutCopy(mapOf(layoutAnswer, "copy"));
        s_.layout = layoutFor(mapOf(layoutAnswer, "layout"));
        makeWorld(*s_.layout);
        // Baked before the live data is applied, so the characters that the answer brings already
        // have their frames. Passing true makes this call wait for a running bake instead of
        // giving up.
        co_await rebake(self, live, true);
        if (!current(self, gen))
            co_return;
        // Skips the answer if a later request has already been applied: with tag 4 here and
        // liveApplied_ at 5, the older data is dropped.
        if (liveTag > liveApplied_) {
            liveApplied_ = liveTag;
            s_.sim->applyData(live);
        }
        s_.online = true;

        try {
            Json worldDoc = co_await source->get(QStringLiteral("world"), lang);
            if (!current(self, gen))
                co_return;
            s_.v3State.worldDoc = worldDoc;
            s_.sim->applyWorld(worldDoc);
        } catch (...) {
            // The office starts with the world document it has.
        }
        if (!current(self, gen))
            co_return;

        s_.viewSize = size();
        s_.zoom = _fitZ();
        s_.camX = s_.world->W * 16 / 2.0;
        s_.camY = 576;

        // Waited for, so the queue step and _v3CamBoot come after the first overlay poll has
        // ended. The timers start only later.
        co_await _pollV3();
        if (!current(self, gen))
            co_return;
        s_.v3State.step(QStringLiteral("queue"));
        _v3CamBoot();

        startTimers();
        s_.clock->startVsync(this);
        // The clock is started in any case and paused at once if the view is inactive or paused,
        // so that it only needs resuming later.
        s_.clock->pause(!active_ || s_.paused);
        booted_ = true;
        _uiTick();
        update();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString text = failureText(failure);
    qCDebug(lcAiTv).noquote() << QStringLiteral("[ai-tv] office boot: ") + text;
    // An overtaken boot still logs its failure, but must not show an error or start a retry over
    // the newer one.
    if (current(self, gen))
        bootFailed(text);
}

// A text with 403 in it ends the attempts, as asking again would be refused again. Other failures
// arm the retry timer, which the next _boot stops first.
void AiOfficeV2View::bootFailed(const QString &text) {
    if (text.contains(QLatin1String("403"))) {
        s_.error = tr(QStringLiteral("ov3_app_forbidden"));
    } else {
        s_.error = tr(QStringLiteral("ov3_app_offline"));
        retryTimer_.start(kBootRetry);
    }
    _uiTick();
    update();
}

// Works on a copy of the answer's layout. Products and floors held in the view's state replace the
// answer's own entries; where the state has none, the answer's stay.
Json AiOfficeV2View::layoutFor(const Json &base) const {
    Json layout = base.is_object() ? base : Json::object();
    layout["v3"] = true;
    if (s_.v3State.products)
        layout["saasProducts"] = *s_.v3State.products;
    if (s_.v3State.floors)
        layout["upper"] = *s_.v3State.floors;
    return layout;
}

// Builds the new world and simulation completely before touching the old ones, so an exception
// while building leaves the view as it was. Needs a rebake afterwards, since the baked images are
// not changed here.
void AiOfficeV2View::makeWorld(const Json &layout) {
    std::unique_ptr<OWorld> world = buildWorld(layout);
    auto sim = std::make_unique<OSim>(*world);
    sim->onFeed = [this](const OFeedItem &item) { _onFeed(item); };
    _v3ElevSetup(*sim, *world);
    // The old simulation goes before the world it walks on.
    s_.v3State.selRoom = nullptr;
    s_.v3State.selActor.reset();
    // The layer was built on the old simulation, so it goes first.
    s_.v3Layer.reset();
    s_.sim.reset();
    s_.depth.clear();
    s_.target.reset();
    // The night layers of the old world are made again for the new one.
    s_.v3State.veilImage.reset();
    s_.v3State.lightImage.reset();
    // Moving the pointer does not move the world itself, so the reference the simulation took when
    // it was built stays good.
    s_.world = std::move(world);
    s_.sim = std::move(sim);
    s_.depth = officeStaticDepth(*s_.world);
    s_.v3Layer = std::make_unique<OV3Layer>(
        *s_.sim, [this](const QString &key, const OV3Params &params) { return texts_.tr(key, params); },
        [this](double x, double y, int count) { _confetti(x, y, count); },
        [this](const QString &line, const QString &colour) { _v3Feed(line, colour); });
    s_.v3Layer->onFlash = [this](const ORoom &room, const QString &product, std::optional<double> amount) {
        _v3Flash(room, product, amount);
    };
}

// Bakes the art for the whole live answer, not only for new characters, because the result
// replaces the atlas. Only one bake runs at a time: with own false a call during another bake
// returns at once, with own true it waits its turn. live is a copy, as it must last across the
// waits.
QCoro::Task<void> AiOfficeV2View::rebake(QPointer<AiOfficeV2View> self, Json live, bool own) {
    // A loop and not a single check, since another waiter may have begun its own bake before this
    // one resumes.
    while (s_.baking) {
        if (!own)
            co_return;  // dropped: the next live poll asks again
        const std::shared_ptr<framework::SharedJob<bool>> running = runningBake_;
        if (!running)
            break;
        try {
            co_await framework::SharedJob<bool>::Waiter(running);
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    // Set together with the job before the first wait of the bake itself, so calls made meanwhile
    // see it.
    s_.baking = true;
    auto job = std::make_shared<framework::SharedJob<bool>>();
    runningBake_ = job;
    std::exception_ptr failure;
    try {
        std::vector<OCharReq> requests;
        QSet<QString> keys;
        for (const Json &a : listOf(live, "agents")) {
            requests.push_back(OSim::charReq(QStringLiteral("agent"), wholeId(a.value("uid", Json())), a));
            // These ids are later compared with those from liveKeys, so both must be spelt alike
            // ("a12", "p7"). A difference would look like a missing character and start a bake on
            // each poll.
            keys << requests.back().id;
        }
        for (const Json &p : listOf(live, "people")) {
            requests.push_back(OSim::charReq(QStringLiteral("person"), wholeId(p.value("id", Json())), p));
            keys << requests.back().id;
        }
        // These extra characters are baked too but left out of keys, which only stand for the live
        // answer.
        for (OCharReq &r : ov3CharReqs())
            requests.push_back(std::move(r));
        OBaked baked = co_await bake(s_.layout.value_or(Json::object()), std::move(requests));
        if (self) {
            // Images, rectangles and keys are replaced without a wait in between, so no paint sees
            // new rectangles with the old atlas. The images are made before baked is moved from.
            s_.bgImage = bakedImage(baked.bg, baked.bgW, baked.bgH);
            s_.atlasImage = bakedImage(baked.atlas, baked.atlasW, baked.atlasH);
            s_.skyA = bakedImage(baked.skyNight, baked.skyW, kSkylineHeight);
            s_.skyB = bakedImage(baked.skyDay, baked.skyW, kSkylineHeight);
            s_.baked = std::move(baked);
            s_.bakedKeys = keys;
            _uiTick();
            update();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failed bake as well. Otherwise baking would stay true, polls would never bake
    // again and a boot would wait.
    if (self) {
        s_.baking = false;
        if (runningBake_ == job)
            runningBake_.reset();
    }
    // Outside the check on self, so waiters wake even when the view is gone. They only learn that
    // the bake ended; a failure is thrown to this call's own caller below.
    job->value = true;
    job->finish();
    if (failure)
        std::rethrow_exception(failure);
}

// Fetches the live answer, bakes when it names characters the atlas lacks, then applies it.
// Nothing is thrown to the timer: a failure shows as offline.
QCoro::Task<void> AiOfficeV2View::_poll() {
    QPointer<AiOfficeV2View> self(this);
    const std::shared_ptr<OfficeDataSource> source = source_;
    const int tag = ++livePollGen_;
    std::exception_ptr failure;
    try {
        const Json live = co_await source->get(QStringLiteral("live"), texts_.lang());
        if (!self || !s_.sim)
            co_return;
        const QSet<QString> keys = liveKeys(live);
        QSet<QString> missing = keys;
        // With a1, a2 and p9 in the answer and a1 and p9 baked, a2 is left and calls for a bake.
        missing.subtract(s_.bakedKeys);
        // Only the very same missing set waits after a failure; a changed set is tried at once.
        // The live data is applied either way.
        const bool retryTooSoon =
            missing == failedKeys_ && framework::Clock::I().now() - failedAt_ < kFailedBakeWait;
        if (!missing.isEmpty() && !retryTooSoon) {
            try {
                co_await rebake(self, live, false);
                if (self)
                    failedKeys_.clear();
            } catch (...) {
                // Drawn once a bake takes them; the same set is tried again later.
                if (self) {
                    failedKeys_ = missing;
                    failedAt_ = framework::Clock::I().now();
                    qCDebug(lcAiTv).noquote() << QStringLiteral("[ai-tv] office bake: ") +
                                                     failureText(std::current_exception());
                }
            }
        }
        // Checked again because the bake may have taken long enough for the view to go or a later
        // poll to finish.
        if (!self || !s_.sim || tag <= liveApplied_)
            co_return;  // gone, or a newer answer is in
        liveApplied_ = tag;
        s_.sim->applyData(live);
        if (!s_.online) {
            s_.online = true;
            _uiTick();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed request does not report offline once a later one has been applied.
    if (failure && self && tag > liveApplied_ && s_.online) {
        s_.online = false;
        _uiTick();
    }
}

QCoro::Task<void> AiOfficeV2View::_pollWorld() {
    QPointer<AiOfficeV2View> self(this);
    const std::shared_ptr<OfficeDataSource> source = source_;
    bool ok = false;
    Json doc;
    try {
        doc = co_await source->get(QStringLiteral("world"), texts_.lang());
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        // Stored even without a simulation, since the avatars read their photo addresses from it.
        // A failed poll keeps the previous document.
        s_.v3State.worldDoc = doc;
        if (s_.sim)
            s_.sim->applyWorld(doc);
    }
    _uiTick();
}

void AiOfficeV2View::startTimers() {
    // Lets startTimers be called again without leaving two sets of polls running.
    stopTimers();
    const auto every = [this](framework::Duration period, auto poll, const char *name) {
        auto timer = std::make_unique<framework::Timer>([this, poll, name] {
            // Detached, so a slow poll can still be running when the next one starts. For live
            // answers the tags settle which one counts.
            framework::detach((this->*poll)(), QString::fromLatin1(name));
        });
        timer->start(period, true);
        return timer;
    };
    s_.v3Timer = every(kV3Poll, &AiOfficeV2View::_pollV3, "office overlay poll");
    s_.liveTimer = every(kLivePoll, &AiOfficeV2View::_poll, "office live poll");
    s_.worldTimer = every(kWorldPoll, &AiOfficeV2View::_pollWorld, "office world poll");
}

// Stops further polls only. Requests already under way still finish, and their own checks decide
// whether the answer is used.
void AiOfficeV2View::stopTimers() {
    s_.v3Timer.reset();
    s_.liveTimer.reset();
    s_.worldTimer.reset();
}

} // namespace orvane_sales_design_tv
