// The live office view in its states, on the demo back office's answers:
// loading at three steps of the boot, forbidden, offline with its retry, and
// ready; the head-up display wide and narrow (with the queue chip's warning),
// every floor and a room in room mode; the card of an actor and of a product
// room, the feed box, and the room panel as dialog and sheet, its tab kinds,
// the controls with their code dialog and a refusal, and the notification
// preferences (normal, switched off, blocked); then the painted office at noon, dusk and
// night in Japan (a fixed time on a fake clock), wide and narrow, and close
// ups of a department, the server room, the factory line and the busiest room
// with the people's tags, in the three languages; the busiest room at night
// during a sale flash and fireworks with a selected figure, and a gallery of
// avatars (placeholder, atlas faces, letter, photo, task discs).

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"
#include "orvane_sales_design_tv/ai_office_v2/office_card.h"
#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"
#include "orvane_sales_design_tv/ai_office_v2/office_push.h"
#include "orvane_sales_design_tv/office/office_city.h"
#include "testing/fake_office_source.h"
#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_office_ctl.h"

#include "framework/clock.h"
#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace shots {

namespace {

namespace sdtv = orvane_sales_design_tv;
using testing_support::FakeOfficeSource;

// The demo back office's answer to a GET of `call` in `lang` ("pt", "jp",
// "en") with the extra query `extra`: the documents and texts the running
// program gets in `scripts/run --demo`.
sdtv::Json demoAnswer(const char *lang, const QString &call, const sdtv::Json &extra = sdtv::Json::object()) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("shots"));
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("GET");
    r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
    r.query = {{QStringLiteral("call"), call}, {QStringLiteral("screen_lang"), QString::fromLatin1(lang)}};
    if (extra.is_object())
        for (const auto &[k, v] : extra.items())
            r.query.append({QString::fromStdString(k), v.is_string() ? QString::fromStdString(v.get<std::string>())
                                                                     : QString::fromStdString(v.dump())});
    r.headers = {{"Authorization", "Bearer shots"}};
    const auto answer = office.answer(r);
    return answer ? sdtv::Json::parse(answer->body.toStdString(), nullptr, false) : sdtv::Json::object();
}

// The demo back office's answer to a POST of `body` to `call`.
sdtv::Json demoPost(const QString &call, const sdtv::Json &body) {
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
    r.query = {{QStringLiteral("call"), call}, {QStringLiteral("screen_lang"), QStringLiteral("en")}};
    r.json = body;
    const auto answer = devserver::DemoOfficeCtl::answer(r, call);
    return answer ? sdtv::Json::parse(answer->body.toStdString(), nullptr, false) : sdtv::Json{{"ok", true}};
}

// The first widget of type T inside `root`.
template <typename T>
T *widgetIn(QWidget *root) {
    if (root)
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *t = dynamic_cast<T *>(w))
                return t;
    return nullptr;
}

// The access answer of the demo back office in `lang`: every office text.
sdtv::Json demoAccess(const char *lang) { return demoAnswer(lang, QStringLiteral("access")); }

// A source answering every call as the demo back office does; "v3" with
// `v3` when given (a fixed feed), else the demo's moving one.
std::shared_ptr<FakeOfficeSource> demoSource(const char *lang, std::optional<sdtv::Json> v3 = std::nullopt) {
    auto source = std::make_shared<FakeOfficeSource>();
    for (const char *call : {"access", "ctl", "mapa", "arte", "layout", "live", "world", "v3", "push"}) {
        const QString name = QString::fromLatin1(call);
        if (name == QLatin1String("v3") && v3)
            source->answer(name, *v3);
        else
            source->answer(name, [lang, name](const sdtv::Json &extra) { return demoAnswer(lang, name, extra); });
    }
    for (const char *call : {"ctl", "push"}) {
        const QString name = QString::fromLatin1(call);
        source->answerPost(name, [name](const sdtv::Json &body) { return demoPost(name, body); });
    }
    return source;
}

// Japan time `hh:mm` on 2026-01-15 as UTC.
QDateTime japanTime(int hour, int minute) {
    return QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC).addSecs((hour - 9) * 3600 + minute * 60);
}

// The room whose objects of `kind` are most numerous, or none.
const sdtv::ORoom *roomWithMost(const sdtv::OWorld &world, const char *kind) {
    std::map<const sdtv::ORoom *, int> counts;
    for (const sdtv::OObj &o : world.objs)
        if (o.room && o.kind == QLatin1String(kind))
            ++counts[o.room];
    const auto best = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return best == counts.end() ? nullptr : best->first;
}

// The room with the most people in it.
const sdtv::ORoom *busiestRoom(const sdtv::OWorld &world, const sdtv::OSim &sim) {
    const sdtv::ORoom *best = nullptr;
    int most = -1;
    for (const sdtv::ORoom &room : world.rooms) {
        int n = 0;
        for (const auto &a : sim.actors)
            n += a->visible && a->x >= room.x * 16 && a->x < (room.x + room.w) * 16 && a->y >= room.y * 16 &&
                         a->y < (room.y + room.h) * 16
                     ? 1
                     : 0;
        if (n > most) {
            most = n;
            best = &room;
        }
    }
    return best;
}

} // namespace

void shootOfficePainter(Shooter &shots) {
    framework::FakeClock clock(japanTime(12, 0));
    framework::Clock::install(&clock);
    // Frames of the office on the fake clock: the simulation walks everyone in.
    const auto run = [&](sdtv::AiOfficeV2View &view, int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        view.update();
    };
    // The camera on a room at `zoom`.
    const auto frameRoom = [](sdtv::AiOfficeV2View &view, const sdtv::ORoom *room, double zoom) {
        auto &s = view.state();
        if (room) {
            s.camX = (room->x + room->w / 2.0) * 16;
            s.camY = (room->y + room->h / 2.0) * 16;
        }
        s.zoom = zoom;
    };
    struct Boot {
        const char *lang;
        std::function<void(sdtv::AiOfficeV2View &)> shoot;
    };
    const Size wide{"wide", 1280, 800}, narrow{"narrow", 420, 780};
    // The avatars of the booted office in a row: none, the first agents and
    // people (atlas faces), a letter, a photo from the image cache, task discs.
    const auto shootAvatars = [&](sdtv::AiOfficeV2View &view) {
        QTemporaryDir cacheDir;
        const QString oldDir = framework::ImageCache::I().directory();
        framework::ImageCache::I().setDirectory(cacheDir.path());
        QImage photo(64, 64, QImage::Format_ARGB32);
        {
            QPainter p(&photo);
            QLinearGradient g(0, 0, 64, 64);
            g.setColorAt(0, QColor(0xff, 0xb3, 0x47));
            g.setColorAt(1, QColor(0x6a, 0x3d, 0xe8));
            p.fillRect(photo.rect(), g);
            p.setBrush(QColor(0xfd, 0xe0, 0xc4));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(20, 12, 24, 26));
            p.drawEllipse(QRectF(10, 40, 44, 40));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        const QString photoUrl = QStringLiteral("https://photos.invalid/demo.png");
        framework::ImageCache::I().store(QStringLiteral("office-photo|") + photoUrl, bytes);

        QWidget gallery;
        gallery.setStyleSheet(QStringLiteral("background: #1b1730;"));
        auto *row = new QHBoxLayout(&gallery);
        row->addWidget(view._v3Avatar(nullptr, 46));
        int shown = 0;
        for (const auto &a : view.state().sim->actors)
            if (a->kind != QLatin1String("task") && shown < 3) {
                row->addWidget(view._v3Avatar(a.get(), 46));
                ++shown;
            }
        auto letter = std::make_shared<sdtv::OActor>(QStringLiteral("agent"), 999001,
                                                     sdtv::Json{{"color", "#2f6f9f"}});
        letter->name = QStringLiteral("Zoë");
        letter->charId = QStringLiteral("none");
        row->addWidget(view._v3Avatar(letter.get(), 46));
        auto visitor = std::make_shared<sdtv::OActor>(
            QStringLiteral("person"), 999002, sdtv::Json{{"presence", {{"photo", photoUrl.toStdString()}}}});
        visitor->name = QStringLiteral("Mika");
        sdtv::OfficeAvatar *withPhoto = view._v3Avatar(visitor.get(), 46);
        row->addWidget(withPhoto);
        for (const char *key : {"job-1", "job-2", "job-3"})
            row->addWidget(view._v3TaskAvatar(nullptr, QString::fromLatin1(key), 42));
        gallery.resize(560, 80);
        if (!pumpUntil([&] { return withPhoto->hasPhoto(); }, 10s))
            shots.fail(QStringLiteral("the avatar photo did not load"));
        shots.shoot(&gallery, Size{"row", 560, 80}, QStringLiteral("office-avatars"));
        framework::ImageCache::I().setDirectory(oldDir);
    };
    const Boot boots[] = {
        {"en",
         [&](sdtv::AiOfficeV2View &view) {
             const struct {
                 const char *name;
                 int hour, minute;
             } times[] = {{"noon", 12, 0}, {"dusk", 17, 0}, {"night", 23, 30}};
             for (const auto &t : times) {
                 clock.setWall(japanTime(t.hour, t.minute));
                 view.state().v3State.veilImage.reset();
                 view.state().v3State.lightImage.reset();
                 view.resize(wide.width, wide.height);
                 view.state().viewSize = view.size();
                 frameRoom(view, nullptr, view._fitZ());
                 view.state().camX = view.state().world->W * 8;
                 view.state().camY = 576;
                 run(view, 30);
                 shots.shoot(&view, wide, QStringLiteral("office-paint-") + QLatin1String(t.name));
             }
             clock.setWall(japanTime(12, 0));
             view.resize(narrow.width, narrow.height);
             view.state().viewSize = view.size();
             frameRoom(view, nullptr, view._fitZ());
             view.state().camX = view.state().world->W * 8;
             run(view, 5);
             shots.shoot(&view, narrow, QStringLiteral("office-paint-noon"));
             view.resize(wide.width, wide.height);
             view.state().viewSize = view.size();
             frameRoom(view, view.state().world->roomByKey(QStringLiteral("dept:3")), 3);
             run(view, 5);
             shots.shoot(&view, wide, QStringLiteral("office-paint-department"));
             frameRoom(view, busiestRoom(*view.state().world, *view.state().sim), 2.5);
             run(view, 5);
             shots.shoot(&view, wide, QStringLiteral("office-paint-people"));
             // At night, a sale mid-burst and fireworks over the room, one figure selected.
             clock.setWall(japanTime(23, 30));
             view.state().v3State.veilImage.reset();
             view.state().v3State.lightImage.reset();
             const sdtv::ORoom *busy = view.state().world->roomByKey(QStringLiteral("dept:3"));
             if (busy) {
                 frameRoom(view, busy, 3);
                 const auto inBusy = [busy](const sdtv::OActor &a) {
                     return a.x >= busy->x * 16 && a.x < (busy->x + busy->w) * 16 && a.y >= busy->y * 16 &&
                            a.y < (busy->y + busy->h) * 16;
                 };
                 for (const auto &a : view.state().sim->actors)
                     if (a->visible && a->kind != QLatin1String("task") && inBusy(*a)) {
                         view.state().v3State.selActor = a;
                         break;
                     }
                 // A task figure with its balloon, brought into the room for the picture.
                 for (const auto &[id, t] : view.state().sim->tasks)
                     if (t->visible) {
                         if (!inBusy(*t)) {
                             t->x = (busy->x + busy->w * 0.7) * 16;
                             t->y = (busy->y + busy->h * 0.6) * 16;
                         }
                         t->balloon = QStringLiteral("Invoice 42 sent");
                         t->balloonIcon = QStringLiteral("ok");
                         t->balloonUntil = 0;
                         break;
                     }
                 run(view, 2);
                 view._v3Flash(*busy, QStringLiteral("Widget Pro"), 1234567);
                 view._v3Fireworks(busy);
                 run(view, 5);
                 shots.shoot(&view, wide, QStringLiteral("office-fx-celebration"));
                 view.state().v3State.selActor.reset();
             }
             shootAvatars(view);
         }},
        {"jp",
         [&](sdtv::AiOfficeV2View &view) {
             clock.setWall(japanTime(21, 0));
             view.state().v3State.veilImage.reset();
             frameRoom(view, roomWithMost(*view.state().world, "rack"), 3);
             run(view, 30);
             shots.shoot(&view, wide, QStringLiteral("office-paint-servers"));
         }},
        {"pt",
         [&](sdtv::AiOfficeV2View &view) {
             clock.setWall(japanTime(10, 0));
             frameRoom(view, roomWithMost(*view.state().world, "fabmachine"), 2);
             run(view, 30);
             shots.shoot(&view, wide, QStringLiteral("office-paint-factory"));
         }},
    };
    for (const Boot &boot : boots) {
        auto source = std::make_shared<FakeOfficeSource>();
        source->answer(QStringLiteral("access"), demoAccess(boot.lang));
        source->answer(QStringLiteral("v3"), sdtv::Json{{"manifest", sdtv::Json::object()}});
        source->answer(QStringLiteral("ctl"), sdtv::Json::object());
        auto view = std::make_unique<sdtv::AiOfficeV2View>(source, QString::fromLatin1(boot.lang), sdtv::SdtvHost{}, true, true);
        // Not shown: only the shots paint it (grab), not every frame of the walk-in.
        view->resize(wide.width, wide.height);
        // The bake runs in a worker on real time; the source's answers and the
        // frames on the fake clock.
        if (!pumpUntil(
                [&] {
                    clock.advance(std::chrono::milliseconds(1));
                    return view->booted();
                },
                180s)) {
            shots.fail(QStringLiteral("the painted office (%1) did not boot").arg(QLatin1String(boot.lang)));
            continue;
        }
        run(*view, 600);  // half a minute: people walk to their places
        boot.shoot(*view);
        view.reset();
        QCoreApplication::processEvents();
    }
    framework::Clock::install(nullptr);
}

namespace {
void shootOfficeHud(Shooter &shots);
} // namespace

// The office before it is ready: loading at a few steps of the boot (the
// call after them held back), forbidden, and offline with its retry; then
// ready, as the demo back office answers.
void shootOfficeStates(Shooter &shots) {
    const Size size{"wide", 1280, 800};
    struct State {
        const char *name;
        std::function<void(FakeOfficeSource &)> script;
        std::function<bool(const sdtv::AiOfficeV2View &)> shown;
    };
    const auto steps = [](int n) {
        return [n](const sdtv::AiOfficeV2View &v) { return v.state().v3State.steps.size() == n; };
    };
    const State states[] = {
        {"loading-20", [](FakeOfficeSource &s) { s.setDelay(QStringLiteral("v3"), 4s); }, steps(1)},
        {"loading-40", [](FakeOfficeSource &s) { s.setDelay(QStringLiteral("layout"), 4s); }, steps(2)},
        {"loading-80", [](FakeOfficeSource &s) { s.setDelay(QStringLiteral("world"), 4s); }, steps(4)},
        {"forbidden", [](FakeOfficeSource &s) { s.fail(QStringLiteral("access"), FakeOfficeSource::Failure::Forbidden, 0); },
         [](const sdtv::AiOfficeV2View &v) { return v.phase() == QLatin1String("forbidden"); }},
        {"offline", [](FakeOfficeSource &s) { s.fail(QStringLiteral("live"), FakeOfficeSource::Failure::Network, 0); },
         [](const sdtv::AiOfficeV2View &v) { return v.phase() == QLatin1String("error"); }},
        {"ready", [](FakeOfficeSource &) {}, [](const sdtv::AiOfficeV2View &v) { return v.booted(); }},
    };
    // Kept until their held-back answers have come: a call waiting on a
    // source that is gone never ends.
    std::vector<std::shared_ptr<FakeOfficeSource>> sources;
    for (const State &state : states) {
        auto source = demoSource("en");
        state.script(*source);
        sources.push_back(source);
        auto view = std::make_unique<sdtv::AiOfficeV2View>(source, QStringLiteral("en"), sdtv::SdtvHost{}, true, true);
        view->resize(size.width, size.height);
        view->show();
        if (pumpUntil([&] { return state.shown(*view); }, 180s))
            shots.shoot(view.get(), size, QStringLiteral("office-view-") + QLatin1String(state.name));
        else
            shots.fail(QStringLiteral("the office did not reach its %1 state (%2, steps %3)")
                           .arg(QLatin1String(state.name), view->phase(), view->state().v3State.steps.join(u',')));
        // A boot that still waits finds the view gone and ends.
        view.reset();
    }
    pumpUntil([&] { return std::all_of(sources.begin(), sources.end(), [](const auto &s) { return s->pending() == 0; }); },
              10s);
    shootOfficeHud(shots);
}

namespace {

// The head-up display over the booted demo office at a fixed time: wide and
// narrow, with queued tasks, then with the queue chip's warning; the office
// shown floor by floor, and one room in room mode.
void shootOfficeHud(Shooter &shots) {
    framework::FakeClock clock(japanTime(11, 40));
    framework::Clock::install(&clock);
    // A poll of the demo feed with tasks running and queued.
    const qint64 now = clock.wallNow().toSecsSinceEpoch();
    sdtv::Json v3 = devserver::DemoOffice::v3Document(0, now, now);
    for (int poll = 0; poll < 200; ++poll) {
        const sdtv::Json doc = devserver::DemoOffice::v3Document(poll, now - poll * 5, now);
        int queued = 0;
        for (const auto &task : doc["vps"].value("tasks", sdtv::Json::array()))
            queued += task.value("state", "") == "queue" ? 1 : 0;
        if (queued > 0 && doc["vps"]["slots"].value("used", 0) > 0) {
            v3 = doc;
            break;
        }
    }
    auto source = demoSource("en", v3);
    sdtv::SdtvHost host;
    host.base = QStringLiteral("https://office.invalid");
    host.onBack = [] {};
    auto view = std::make_unique<sdtv::AiOfficeV2View>(source, QStringLiteral("en"), host, true, true);
    const Size wide{"wide", 1280, 800}, narrow{"narrow", 420, 780};
    view->resize(wide.width, wide.height);
    view->show();
    if (!pumpUntil(
            [&] {
                clock.advance(std::chrono::milliseconds(1));
                return view->booted();
            },
            180s)) {
        shots.fail(QStringLiteral("the office for the head-up display did not boot"));
        framework::Clock::install(nullptr);
        return;
    }
    const auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    const auto floor = [&](const QString &key) {
        view->_v3Floor(key, 0, false);
        run(3);
    };
    run(400);  // people walk to their places
    // With queued tasks, then with stale ones: the queue chip warns.
    for (const bool stale : {false, true}) {
        view->state().v3Layer->vps["stale"] = stale;
        for (const Size &size : {wide, narrow}) {
            view->resize(size.width, size.height);
            run(3);
            floor(QStringLiteral("1"));
            shots.shoot(view.get(), size, stale ? QStringLiteral("office-hud-warn") : QStringLiteral("office-hud"));
        }
    }
    view->state().v3Layer->vps["stale"] = false;
    view->resize(wide.width, wide.height);
    run(3);
    QStringList keys{QStringLiteral("1"), QStringLiteral("2")};
    for (const sdtv::OUpper &u : view->state().world->uppers)
        keys << QString::number(u.level);
    keys << QStringLiteral("fab") << QStringLiteral("yard") << QStringLiteral("all");
    for (const QString &key : keys) {
        floor(key);
        shots.shoot(view.get(), wide, QStringLiteral("office-floor-") + key);
    }
    // Room mode on a department, as the camera toggle picks it.
    if (sdtv::ORoom *room = view->state().world->roomByKey(QStringLiteral("dept:3"))) {
        view->state().v3State.selRoom = room;
        view->_v3SetCam(QStringLiteral("room"));
        run(20);  // the 0.45 s glide
        shots.shoot(view.get(), wide, QStringLiteral("office-room"));
    }
    // The card of an actor, of a product room with its logo, the feed box,
    // and the room panel as a dialog and as a sheet.
    QTemporaryDir cacheDir;
    const QString oldCache = framework::ImageCache::I().directory();
    framework::ImageCache::I().setDirectory(cacheDir.path());
    framework::Navigator nav;
    auto *page = new QWidget;
    framework::detach(nav.push(page));
    view->setParent(page);
    nav.resize(wide.width, wide.height);
    view->resize(wide.width, wide.height);
    nav.show();
    run(3);
    floor(QStringLiteral("1"));
    auto &st = view->state();
    if (st.feed.empty())
        for (const char *line : {"Invoice 42 sent", "Ayumi arrived", "Quote for Nara Foods ready"})
            view->_v3Feed(QString::fromUtf8(line), QStringLiteral("#57b8ff"));
    sdtv::OActorPtr agent;
    for (const auto &a : st.sim->actors)
        if (a->visible && a->kind == QLatin1String("agent")) {
            agent = a;
            break;
        }
    if (agent) {
        view->_v3Select(agent, st.v3State.watchMicros());
        run(20);
        shots.shoot(&nav, wide, QStringLiteral("office-card-actor"));
        // The conversation the selection opened would cover the shots below.
        for (auto *chat : nav.findChildren<sdtv::OfficeAgentChatPanel *>())
            chat->closePanel();
        run(10);
    }
    // A selected task figure, close up: its ring and marker, its card, and a
    // balloon (the feed layer may put its own text in its place).
    for (const auto &[id, task] : st.sim->tasks)
        if (task->visible) {
            st.v3State.selActor = task;
            view->_uiTick();
            st.target.reset();
            st.tweenStart = -1;
            st.camX = task->x;
            st.camY = task->y - 20;
            st.zoom = view->_roomZ();
            task->balloon = QStringLiteral("Invoice 42 sent");
            task->balloonIcon = QStringLiteral("ok");
            task->balloonUntil = 0;
            run(6);
            shots.shoot(&nav, wide, QStringLiteral("office-fx-selected"));
            st.v3State.selActor.reset();
            view->_uiTick();
            run(2);
            break;
        }
    sdtv::ORoom *product = nullptr;
    for (sdtv::ORoom &r : st.world->rooms)
        if (r.key.startsWith(QLatin1String("saas:")) && !product)
            product = &r;
    if (product) {
        st.v3State.selActor.reset();
        st.v3State.selRoom = product;
        st.v3State.selAt = st.v3State.watchMicros();
        view->_v3Room(*product, 0);
        view->_uiTick();
        // The logo as the demo back office draws it, in the image cache.
        if (const std::optional<QString> url = view->_v3LogoOf(*product)) {
            devserver::DemoOffice office;
            testing_support::RecordedRequest r;
            r.method = QStringLiteral("GET");
            r.path = QUrl(*url).path();
            if (const auto badge = office.answer(r))
                framework::ImageCache::I().store(QStringLiteral("office-photo|") + *url, badge->body);
        }
        view->_uiTick();
        pumpUntil([&] {
            auto *logo = view->findChild<sdtv::V3Logo *>(QStringLiteral("office-card-picture"));
            return !logo || logo->showing() != QLatin1String("loading");
        }, 10s);
        run(3);
        shots.shoot(&nav, wide, QStringLiteral("office-card-room"));
    }
    for (const Size &size : {wide, narrow}) {
        nav.resize(size.width, size.height);
        view->resize(size.width, size.height);
        run(3);
        if (sdtv::ORoom *room = st.world->roomByKey(QStringLiteral("dept:3"))) {
            st.v3State.selActor.reset();
            st.v3State.selRoom = room;
            view->_v3Modal(st.v3State.watchMicros());
            run(3);
            shots.shoot(&nav, size, size.width >= 720 ? QStringLiteral("office-panel-dialog") : QStringLiteral("office-panel-sheet"));
            nav.pop();
            run(1);
        }
    }

    // The panel's tab kinds, the controls with the code dialog and a
    // refusal, and the notification preferences.
    nav.resize(wide.width, wide.height);
    view->resize(wide.width, wide.height);
    run(3);
    framework::ToastHost toasts(&nav);
    const auto panel = [&](sdtv::OActorPtr actor, const QString &roomKey, const char *tab, const QString &name,
                           const std::function<void(sdtv::V3ModalBody &)> &then = {}) {
        sdtv::ORoom *room = roomKey.isEmpty() ? nullptr : st.world->roomByKey(roomKey);
        if (!actor && !room) {
            shots.fail(QStringLiteral("no room %1 for the panel shots").arg(roomKey));
            return;
        }
        st.v3State.selActor = actor;
        st.v3State.selRoom = room;
        view->_v3Modal(st.v3State.watchMicros());
        run(3);
        auto *body = widgetIn<sdtv::V3ModalBody>(nav.currentPage());
        if (!body) {
            shots.fail(QStringLiteral("the room panel for %1 did not open").arg(name));
            return;
        }
        body->setCurrentTab(QString::fromLatin1(tab));
        run(3);
        if (then)
            then(*body);
        shots.shoot(&nav, wide, name);
        while (nav.currentPage() != page && nav.pop())
            run(1);
        run(1);
    };
    panel(nullptr, QStringLiteral("hub"), "summary", QStringLiteral("office-panel-hub-summary"));
    panel(nullptr, QStringLiteral("hub"), "now", QStringLiteral("office-panel-tasks"));
    panel(nullptr, QStringLiteral("hub"), "today", QStringLiteral("office-panel-today"), [&](sdtv::V3ModalBody &body) {
        if (auto *toggle = body.findChild<QPushButton *>(QStringLiteral("office-hours-toggle")))
            toggle->click();
        run(3);
    });
    panel(nullptr, QStringLiteral("server"), "today", QStringLiteral("office-panel-builds"));
    panel(nullptr, QStringLiteral("lobby"), "now", QStringLiteral("office-panel-reception"));
    panel(nullptr, QStringLiteral("saaslobby"), "sales", QStringLiteral("office-panel-sales"));
    panel(nullptr, QStringLiteral("dept:3"), "now", QStringLiteral("office-panel-people"));
    panel(nullptr, QStringLiteral("game:quiz"), "now", QStringLiteral("office-panel-game"));
    sdtv::OActorPtr task;
    for (const auto &a : st.sim->actors)
        if (a->v3Data && a->v3Data->kind == QLatin1String("task") && !a->v3Data->leaving &&
            a->v3Data->data.value("state", "") == "queue") {
            task = a;
            break;
        }
    if (!task)
        for (const auto &a : st.sim->actors)
            if (a->v3Data && a->v3Data->kind == QLatin1String("task"))
                task = a;
    if (task) {
        const auto toBottom = [&](sdtv::V3ModalBody &body) {
            if (auto *scroll = body.findChild<QScrollArea *>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            run(2);
        };
        panel(task, QString(), "details", QStringLiteral("office-panel-controls"), toBottom);
        // The code dialog for three slots, then a wrong code refused.
        panel(task, QString(), "details", QStringLiteral("office-ctl-code"), [&](sdtv::V3ModalBody &body) {
            toBottom(body);
            if (auto *b = body.findChild<QPushButton *>(QStringLiteral("office-ctl-slots")))
                b->click();
            run(3);
            if (auto *b = nav.currentPage()->findChild<QPushButton *>(QStringLiteral("office-ctl-slot-3")))
                b->click();
            run(3);
            auto *code = nav.currentPage()->findChild<QLabel *>(QStringLiteral("office-ctl-code"));
            if (auto *input = nav.currentPage()->findChild<QLineEdit *>(QStringLiteral("office-ctl-input")); input && code)
                input->setText(code->text().left(3));
            run(2);
        });
        panel(task, QString(), "details", QStringLiteral("office-ctl-error"), [&](sdtv::V3ModalBody &body) {
            toBottom(body);
            if (auto *b = body.findChild<QPushButton *>(QStringLiteral("office-ctl-priority")))
                b->click();
            run(3);
            if (auto *input = nav.currentPage()->findChild<QLineEdit *>(QStringLiteral("office-ctl-input")))
                input->setText(QStringLiteral("111111"));
            if (auto *b = nav.currentPage()->findChild<QPushButton *>(QStringLiteral("office-ctl-confirm")))
                b->click();
            run(4);
        });
    } else {
        shots.fail(QStringLiteral("no VPS task for the control shots"));
    }
    st.v3State.selActor.reset();
    st.v3State.selRoom = nullptr;
    const auto push = [&](const QString &name, bool blocked, bool off) {
        devserver::DemoOfficeCtl::setPushBlocked(blocked);
        view->_v3PushSheet();
        run(4);
        if (off)
            if (auto *b = nav.currentPage()->findChild<QWidget *>(QStringLiteral("office-push-enable")))
                static_cast<QAbstractButton *>(b)->click();
        run(3);
        shots.shoot(&nav, wide, name);
        while (nav.currentPage() != page && nav.pop())
            run(1);
    };
    push(QStringLiteral("office-push"), false, false);
    push(QStringLiteral("office-push-off"), false, true);
    push(QStringLiteral("office-push-blocked"), true, false);
    devserver::DemoOfficeCtl::setPushBlocked(false);
    devserver::DemoOfficeCtl::reset();
    view.reset();
    QCoreApplication::processEvents();
    framework::ImageCache::I().setDirectory(oldCache);
    framework::Clock::install(nullptr);
}

} // namespace

} // namespace shots
