// The office overlay's documents: the access step, the map and art documents
// with their cache, the overlay poll and the world rebuild for a new revision.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"
#include "orvane_sales_design_tv/office/office_art.h"

#include "framework/task.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvane_sales_design_tv {

Q_DECLARE_LOGGING_CATEGORY(lcAiTv)

namespace {

// Folds three cases into one nullopt: a document that is not an object, a missing key and a JSON
// null. The value is returned as a copy, so it stays valid after `doc` is gone.
std::optional<Json> docEntry(const Json &doc, const char *key) {
    if (!doc.is_object())
        return std::nullopt;
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return std::nullopt;
    return *it;
}

// An absent entry reads as an empty string, which the revision checks below take as "no revision
// given".
QString docText(const Json &doc, const char *key) {
    const auto v = docEntry(doc, key);
    return v ? jsonText(*v) : QString();
}

// An entry that is not an array counts as absent, but an empty array is still a list: applyMapa
// then stores zero floors rather than nullopt.
std::optional<Json> docList(const Json &doc, const char *key) {
    auto v = docEntry(doc, key);
    if (v && v->is_array())
        return v;
    return std::nullopt;
}

Json revQuery(const QString &rev) { return Json{{"rev", rev.toStdString()}}; }

const QString kFromCache = QStringLiteral("cache");
const QString kFromFetch = QStringLiteral("fetch");
const QString kCacheWrite = QStringLiteral("office document cache");

// The stored preferences v3Access accepts for the camera mode and the floor; another value is
// ignored and the default stays.
const QStringList kCamModes{QStringLiteral("free"), QStringLiteral("floor"), QStringLiteral("room")};
const QStringList kFloors{QStringLiteral("1"),   QStringLiteral("2"),    QStringLiteral("3"),  QStringLiteral("4"),
                          QStringLiteral("fab"), QStringLiteral("yard"), QStringLiteral("all")};

} // namespace

// Reads the access answer, then the copy texts and the camera preferences. Other work can run at
// each co_await, so current(self, gen) is asked after every one before a member is touched again.
QCoro::Task<void> AiOfficeV2View::v3Access(QPointer<AiOfficeV2View> self, int gen) {
    // The local pointer keeps the data source alive while a request is pending, even if the view
    // goes away meanwhile.
    const std::shared_ptr<OfficeDataSource> source = source_;
    const Json answer = co_await source->get(QStringLiteral("access"), texts_.lang());
    if (!current(self, gen))
        co_return;
    // Only a JSON true passes: a missing entry, null, 1 or "true" all throw. The throw lies
    // outside the try below, so it reaches the awaiting caller before texts or preferences are
    // changed.
    if (docEntry(answer, "allowed") != Json(true))
        throw std::runtime_error("403 forbidden");
    texts_.applyAccessCopy(docEntry(answer, "copy").value_or(Json::object()));
    // The camera preferences, read one after the other; the first failure
    // keeps the defaults of those not read yet.
    try {
        const std::optional<QString> cam = co_await source->prefGet(office_prefs::kCam);
        if (!current(self, gen))
            co_return;
        if (cam && kCamModes.contains(*cam))
            s_.v3State.camPref = *cam;
        const std::optional<QString> floor = co_await source->prefGet(office_prefs::kFloor);
        if (!current(self, gen))
            co_return;
        if (floor && kFloors.contains(*floor))
            s_.v3State.floor = *floor;
        const std::optional<QString> room = co_await source->prefGet(office_prefs::kRoom);
        if (!current(self, gen))
            co_return;
        // A room key has no list to be checked against here, so it is taken as stored; no stored
        // value gives an empty key.
        s_.v3State.roomKey = room.value_or(QString());
    } catch (...) {
    }
    // An exception jumps past the checks inside the try, so the view is checked again before the
    // step is recorded.
    if (!current(self, gen))
        co_return;
    s_.v3State.step(QStringLiteral("access"));
    _uiTick();
}

// Reads the manifest, then the control answer, then the map and art documents the manifest names.
// The two documents are independent: without a usable map the art is still tried.
QCoro::Task<void> AiOfficeV2View::v3MapArt(QPointer<AiOfficeV2View> self, int gen) {
    const std::shared_ptr<OfficeDataSource> source = source_;
    const QString lang = texts_.lang();
    std::optional<Json> manifest;
    try {
        // A failed request, or an answer without a manifest object, just leaves `manifest` empty;
        // the control answer is still read and stored before the early return.
        const Json v3 = co_await source->get(QStringLiteral("v3"), lang);
        if (auto m = docEntry(v3, "manifest"); m && m->is_object())
            manifest = std::move(m);
    } catch (...) {
    }
    if (!current(self, gen))
        co_return;
    Json ctl = Json::object();
    try {
        ctl = co_await source->get(QStringLiteral("ctl"), lang);
    } catch (...) {
        ctl = Json::object();
    }
    if (!current(self, gen))
        co_return;
    // Whatever came back, the stored value is an object, so readers need not check for another
    // JSON type.
    s_.v3State.ctl = ctl.is_object() ? ctl : Json::object();
    if (!manifest)
        co_return;
    // A manifest without "map_rev" gives an empty revision, for which v3Doc returns nullopt
    // without a request; the present map then stays.
    const std::optional<Json> mapa = co_await v3Doc(self, QStringLiteral("mapa"), docText(*manifest, "map_rev"));
    if (!current(self, gen))
        co_return;
    if (mapa)
        applyMapa(*mapa);
    const std::optional<Json> arte = co_await v3Doc(self, QStringLiteral("arte"), docText(*manifest, "art_rev"));
    if (!current(self, gen))
        co_return;
    if (arte)
        applyArte(*arte);
}

// A list missing from the document clears the old one instead of keeping it. The revision must be
// stored with the contents, since v3r4Apply compares it with the manifest to decide on a rebuild.
void AiOfficeV2View::applyMapa(const Json &doc) {
    s_.v3State.floors = docList(doc, "floors");
    s_.v3State.products = docList(doc, "products");
    s_.v3State.mapRev = docText(doc, "rev");
}

// Storing the revision along with the art keeps the next poll from taking the same art for a new
// one.
void AiOfficeV2View::applyArte(const Json &doc) {
    setOfficeArtDoc(doc);
    s_.v3State.artRev = docText(doc, "rev");
}

// Tries the cache, then the server; a document it returns carries the revision asked for. The
// cache key depends on the kind alone, so a fetched revision is written to the same key as the one
// before it. Failures end in nullopt, not in an exception.
QCoro::Task<std::optional<Json>> AiOfficeV2View::v3Doc(QPointer<AiOfficeV2View> self, QString kind, QString rev) {
    if (rev.isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<OfficeDataSource> source = source_;
    const QString key = office_prefs::docCache(kind);
    try {
        const std::optional<QString> cached = co_await source->prefGet(key);
        if (!self)
            co_return std::nullopt;
        if (cached) {
            // With the last argument false, text that is not valid JSON gives a discarded value
            // instead of throwing; it is no object, so the test below rejects it and the document
            // is fetched.
            Json doc = Json::parse(cached->toStdString(), nullptr, false);
            const auto cachedRev = docEntry(doc, "rev");
            if (doc.is_object() && cachedRev && cachedRev->is_string() && jsonText(*cachedRev) == rev) {
                s_.v3State.docFrom[kind] = kFromCache;
                co_return doc;
            }
        }
    } catch (...) {
        // No cache: fetched below.
    }
    if (!self)
        co_return std::nullopt;
    try {
        Json doc = co_await source->get(kind, texts_.lang(), revQuery(rev));
        if (!self)
            co_return std::nullopt;
        // Asked for "b7" and answered with "b8", this returns nullopt and caches nothing. The
        // stored revision then stays as it was, so a later poll can try again.
        if (!doc.is_object() || docText(doc, "rev") != rev || !docEntry(doc, "rev"))
            co_return std::nullopt;
        // The write runs on its own, so the caller gets the document without waiting, and a failed
        // write costs only a later fetch. The lambda captures nothing on purpose: parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the end of this statement.
        framework::detach(
            [](std::shared_ptr<OfficeDataSource> src, QString k, QString text) -> QCoro::Task<void> {
                try {
                    co_await src->prefSet(k, text);
                } catch (...) {
                }
            }(source, key, QString::fromStdString(doc.dump())),
            kCacheWrite);
        s_.v3State.docFrom[kind] = kFromFetch;
        co_return doc;
    } catch (...) {
    }
    co_return std::nullopt;
}

// One overlay poll: the layer takes the answer first, then v3r4Apply. An exception from either of
// them marks the poll as failed, just like a failed request.
QCoro::Task<void> AiOfficeV2View::_pollV3() {
    QPointer<AiOfficeV2View> self(this);
    const std::shared_ptr<OfficeDataSource> source = source_;
    try {
        const Json answer = co_await source->get(QStringLiteral("v3"), texts_.lang());
        if (!self)
            co_return;
        if (s_.v3Layer)
            s_.v3Layer->apply(answer);
        v3r4Apply(answer);
        s_.v3Failed = false;
    } catch (...) {
        if (!self)
            co_return;
        s_.v3Failed = true;
        if (s_.v3Layer)
            s_.v3Layer->failed = true;
    }
    _uiTick();
}

// Copies the games into the simulation, sets off due fireworks and starts a rebuild when the
// manifest names another revision. Without a simulation the manifest is not looked at either.
void AiOfficeV2View::v3r4Apply(const Json &answer) {
    if (!s_.sim)
        return;
    if (const auto games = docEntry(answer, "games"); games && games->is_object()) {
        if (const auto list = docList(*games, "games")) {
            for (const Json &game : *list) {
                if (!game.is_object())
                    continue;
                const QString key = docText(game, "key");
                s_.sim->games[key] = game;
                const auto last = s_.v3State.fireworksAt.find(key);
                // A game with no fireworks yet gets a time far in the past, so its first one is
                // not held back by the interval.
                const double lastAt = last != s_.v3State.fireworksAt.end() ? last->second : -1e9;
                if (docEntry(game, "fireworks") == Json(true) && s_.clock->t - lastAt > kFireworksEvery) {
                    // The time is noted even when no callback is set. A flag that stays true over
                    // several polls thus fires again only after more than kFireworksEvery on the
                    // office clock.
                    s_.v3State.fireworksAt[key] = s_.clock->t;
                    // The room is null while there is no world, so the callback must accept a null
                    // pointer.
                    if (s_.fireworks)
                        s_.fireworks(s_.world ? s_.world->roomByKey(key) : nullptr);
                }
            }
        }
    }
    const auto manifest = docEntry(answer, "manifest");
    // Only one rebuild runs at a time. A revision that appears meanwhile is not lost, because each
    // later poll compares the manifest again.
    if (!manifest || !manifest->is_object() || s_.v3State.rebuilding)
        return;
    const QString m = docText(*manifest, "map_rev");
    const QString a = docText(*manifest, "art_rev");
    // An empty revision means the manifest does not name one, not that it changed. With "m2"
    // stored, "m2" and an empty art revision do nothing, while "m3" starts a rebuild.
    if ((m.isEmpty() || m == s_.v3State.mapRev) && (a.isEmpty() || a == s_.v3State.artRev))
        return;
    // Raised before the call, as a QCoro task starts running at once: set afterwards, it could
    // overwrite the false of a rebuild that has already ended.
    s_.v3State.rebuilding = true;
    framework::detach(v3Rebuild(*manifest), QStringLiteral("office rebuild"));
}

// Fetches the changed documents, waits until nothing is selected, then swaps layout and world and
// bakes them. The manifest is taken by value because the coroutine outlives the caller's copy. An
// early co_return skips the reset at the end, so each one taken with the view alive must clear
// `rebuilding` itself.
QCoro::Task<void> AiOfficeV2View::v3Rebuild(Json manifest) {
    QPointer<AiOfficeV2View> self(this);
    const std::shared_ptr<OfficeDataSource> source = source_;
    std::exception_ptr failure;
    try {
        // The upper rooms' keys are copied before makeWorld runs; the feed line at the end needs
        // them to tell which rooms are new.
        QSet<QString> oldKeys;
        if (s_.world)
            for (const OUpper &upper : s_.world->uppers)
                for (const ORoom *room : upper.rooms)
                    oldKeys << room->key;
        const QString m = docText(manifest, "map_rev");
        const QString a = docText(manifest, "art_rev");
        std::optional<Json> mapa, arte;
        if (m != s_.v3State.mapRev) {
            mapa = co_await v3Doc(self, QStringLiteral("mapa"), m);
            if (!self)
                co_return;
        }
        if (a != s_.v3State.artRev) {
            arte = co_await v3Doc(self, QStringLiteral("arte"), a);
            if (!self)
                co_return;
        }
        // Neither document came, so the stored revisions are untouched and the next poll finds the
        // same difference again.
        if (!mapa && !arte) {
            s_.v3State.rebuilding = false;
            co_return;
        }
        // Never under an open card or panel.
        while (self && (s_.v3State.selActor || s_.v3State.selRoom))
            co_await framework::sleepFor(kRebuildWait);
        if (!self)
            co_return;
        if (!s_.layout) {
            s_.v3State.rebuilding = false;
            co_return;
        }
        // Applied only after the wait, so that the stored floors, art and revisions do not run
        // ahead of the picture while a card is open.
        if (mapa)
            applyMapa(*mapa);
        if (arte)
            applyArte(*arte);
        // As the boot does: the upper floors replaced only by a map document's
        // floors, so an art-only revision keeps them.
        const Json layout = layoutFor(*s_.layout);
        // The tag is taken before sending, so tags follow the order of the requests, not of the
        // answers. If this call has tag 8 and a poll with tag 9 was applied first, 8 <= 9 shows
        // that this answer is the older one.
        const int liveTag = ++livePollGen_;
        const Json live = co_await source->get(QStringLiteral("live"), texts_.lang());
        if (!self)
            co_return;
        // A poll sent after this call may have answered first, onto the old
        // simulation: the new one starts from that newer answer then.
        const bool newerSeen = liveTag <= liveApplied_ && s_.sim && s_.sim->started;
        // A copy, taken before the world is replaced, so the bake does not depend on the old
        // simulation.
        const Json fresh = newerSeen ? s_.sim->live : live;
        s_.layout = layout;
        makeWorld(layout);
        s_.v3State.dispose();
        co_await rebake(self, fresh, true);
        if (!self)
            co_return;
        // Polls may also have answered during the bake. With tag 8 and 7 applied last, this answer
        // is the newest and is recorded; with 9 applied, it is used neither here nor below unless
        // `fresh` is that same answer.
        if (liveTag > liveApplied_) {
            liveApplied_ = liveTag;
            s_.sim->applyData(live);
        } else if (!s_.sim->started) {
            // No poll reached the new simulation during the bake.
            s_.sim->applyData(fresh);
        }
        if (!s_.v3State.worldDoc.empty())
            s_.sim->applyWorld(s_.v3State.worldDoc);
        // Gives the new simulation its games and overlay data now. `rebuilding` is still true
        // here, so this poll cannot start a second rebuild.
        co_await _pollV3();
        if (!self)
            co_return;
        // Rooms are compared by key but listed by name, so a renamed room is not new. An art-only
        // revision adds none and gets the general "map changed" line.
        QStringList added;
        if (mapa)
            if (const auto floors = docList(*mapa, "floors"))
                for (const Json &floor : *floors)
                    if (const auto rooms = docList(floor, "rooms"))
                        for (const Json &room : *rooms)
                            if (!oldKeys.contains(docText(room, "key")))
                                added << docText(room, "name");
        // At most three names are shown: with five new rooms the line lists the first three.
        const QString line = added.isEmpty()
                                 ? tr(QStringLiteral("ov3_map_changed"))
                                 : tr(QStringLiteral("ov3_map_new_rooms"),
                                      {{QStringLiteral("n"), added.mid(0, 3).join(QStringLiteral(", "))}});
        _v3Feed(line, QStringLiteral("#8fd6ff"));
        // The floor framed again on the new world, without storing it; what
        // the user selected while the new world was baked stays selected.
        if (s_.v3State.camMode == QLatin1String("floor")) {
            if (s_.v3State.selActor || s_.v3State.selRoom)
                _v3Frame0(v3FloorBox(s_.v3State.floor, *s_.world), 0, 0.5);
            else
                _v3Floor(s_.v3State.floor, 0, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            qCDebug(lcAiTv).noquote() << QStringLiteral("[office v3] rebuild: ") + QString::fromUtf8(e.what());
        } catch (...) {
            qCDebug(lcAiTv).noquote() << QStringLiteral("[office v3] rebuild: unknown error");
        }
    }
    // Reached after success and after a caught failure alike; if the flag stayed up, v3r4Apply
    // would never start another rebuild.
    if (self)
        s_.v3State.rebuilding = false;
}

// Drops a selected figure that has left the simulation. The selection holds its own pointer, which
// does not become null by itself when the figure is removed from the list.
void AiOfficeV2View::v3Frame() {
    V3State &v = s_.v3State;
    if (v.selActor && s_.sim &&
        std::find(s_.sim->actors.begin(), s_.sim->actors.end(), v.selActor) == s_.sim->actors.end()) {
        v.selActor.reset();
        v.follow = false;
        _uiTick();
    }
    const double t = s_.clock->t;
    // True when a half-second boundary was crossed in this frame: at t = 1.02 with dt = 0.05 the
    // values are 2 and 1, so the display is refreshed. This keeps it to about two refreshes a
    // second instead of one per frame.
    if (v.showFps && std::floor(2 * t) != std::floor(2 * (t - s_.clock->dt)))
        _uiTick();
}

} // namespace orvane_sales_design_tv
