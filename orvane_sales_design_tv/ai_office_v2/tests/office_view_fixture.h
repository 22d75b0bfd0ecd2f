#pragma once
// The office view on a FakeOfficeSource and a fake bake, for the view's tests.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "testing/build_paths.h"
#include "testing/fake_office_source.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include <algorithm>

namespace orvane_sales_design_tv {

using namespace std::chrono_literals;
using testing_support::FakeOfficeSource;
using testing_support::pumpEvents;
using Failure = FakeOfficeSource::Failure;

inline QString q(const char *s) { return QString::fromUtf8(s); }

// A bake standing in for the worker: small images at once or after `delay`
// on the clock, failing while `failWith` names one of its characters.
struct FakeBaker {
    int calls = 0;
    int running = 0;
    framework::Duration delay{0};
    QString failWith;
    std::vector<std::vector<QString>> asked;  // character ids of each bake

    QCoro::Task<OBaked> bake(Json, std::vector<OCharReq> requests) {
        ++calls;
        std::vector<QString> ids;
        for (const OCharReq &r : requests)
            ids.push_back(r.id);
        asked.push_back(ids);
        ++running;
        if (delay.count() > 0)
            co_await framework::sleepFor(delay);
        --running;
        if (!failWith.isEmpty() && std::find(ids.begin(), ids.end(), failWith) != ids.end())
            throw OfficeFormatError("color is not a colour");
        OBaked b;
        b.bgW = b.bgH = b.atlasW = b.atlasH = 8;
        b.bg = QByteArray(8 * 8 * 4, char(0x60));
        b.atlas = QByteArray(8 * 8 * 4, char(0x7f));
        b.skyW = 8;
        b.skyNight = b.skyDay = QByteArray(8 * kSkylineHeight * 4, char(0x20));
        co_return b;
    }
};

inline const Json kManifest{{"map_rev", "m1"}, {"art_rev", "a1"}};

// The view on a FakeOfficeSource and a fake bake, with the office's demo
// documents; the parameter is the source's delay (0: answers at once).
class OfficeViewTest : public testing_support::FakeClockTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        setOfficeArtDoc(std::nullopt);
        source = std::make_shared<FakeOfficeSource>();
        source->setDelay(delay());
        source->answer(q("v3"), Json{{"manifest", kManifest}});
        source->answer(q("ctl"), Json{{"actions", Json::array()}});
        mapRev = "m1";
        source->answer(q("mapa"), [this](const Json &extra) {
            Json doc = demoLayout();
            return Json{{"rev", mapRev}, {"floors", floors ? *floors : doc["upper"]}, {"products", doc["saasProducts"]}};
        });
        source->answer(q("arte"), [](const Json &extra) {
            return Json{{"rev", extra.value("rev", "")}, {"agents", Json::object()}};
        });
        AiOfficeV2View::setBakerForTesting(
            [this](Json layout, std::vector<OCharReq> r) { return baker.bake(std::move(layout), std::move(r)); });
    }
    void TearDown() override {
        delete view.data();
        pumpEvents();
        clock.advance(10min);  // ends the source's waits
        pumpEvents();
        AiOfficeV2View::setBakerForTesting({});
        setOfficeArtDoc(std::nullopt);
        FakeClockTest::TearDown();
    }
    framework::Duration delay() const { return framework::Duration(GetParam()); }
    static Json demoLayout() {
        QFile f(testing_support::fixturePath(q("office/demo_layout.json")));
        f.open(QIODevice::ReadOnly);
        return Json::parse(f.readAll().toStdString())["layout"];
    }
    AiOfficeV2View *open(const char *lang = "en") {
        view = new AiOfficeV2View(source, q(lang), SdtvHost{}, true, true);
        view->resize(900, 600);
        return view;
    }
    // Runs the loop and the clock until nothing waits any more (the source's
    // and the bake's delays), without reaching the periodic timers.
    void settle() {
        for (int i = 0; i < 200; ++i) {
            pumpEvents();
            if (source->pending() == 0 && baker.running == 0)
                break;
            advance(std::max(delay(), std::max(baker.delay, 1ms)));
        }
        pumpEvents();
    }
    bool hasFeed(const QString &text) const {
        for (const auto &line : view->state().feed)
            if (line.text == text)
                return true;
        return false;
    }
    // The camera preferences stored, as "key=value".
    QStringList prefWrites() const {
        QStringList out;
        for (const auto &c : source->log())
            if (c.method == QLatin1String("prefSet") && c.call.startsWith(QLatin1String("office.")) &&
                !c.call.startsWith(QLatin1String("office.v3.")))
                out << c.call + QLatin1Char('=') + source->prefs[c.call];
        return out;
    }
    QStringList gets() const {
        QStringList out;
        for (const auto &c : source->log())
            if (c.method == QLatin1String("get"))
                out << c.call;
        return out;
    }

    std::shared_ptr<FakeOfficeSource> source;
    FakeBaker baker;
    QPointer<AiOfficeV2View> view;
    std::string mapRev;
    std::optional<Json> floors;
};


} // namespace orvane_sales_design_tv
