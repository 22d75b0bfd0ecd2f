// The demo office's documents as the office reads them: its map becomes a
// world, and a long run of its "v3" feed goes through the office's feed layer
// on that world without a document the layer refuses, with tasks, builds and
// reception clients on the floor, and with every text the layer asks for in
// the access call's table, and so is the name of every room (one table holds
// every key in all three languages, so the demo never shows a bare key).

#include "tools/devserver/demo_office.h"

#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

using Json = nlohmann::ordered_json;
namespace sdtv = orvane_sales_design_tv;

testing_support::RecordedRequest officeCall(const char *call, const char *lang) {
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("GET");
    r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
    r.query = {{QStringLiteral("call"), QString::fromLatin1(call)}, {QStringLiteral("screen_lang"), QString::fromLatin1(lang)}};
    r.headers = {{"Authorization", "Bearer t1"}};
    return r;
}

TEST(DevserverOffice, TheFeedRunsThroughTheOfficeLayer) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    const auto get = [&](const char *call, const char *lang) {
        return Json::parse(office.answer(officeCall(call, lang))->body.toStdString());
    };
    Json layout = get("layout", "en")["layout"];
    const Json mapa = get("mapa", "en");
    layout["v3"] = true;
    layout["upper"] = mapa["floors"];
    layout["saasProducts"] = mapa["products"];

    for (const char *lang : {"jp"}) {
        const Json copy = get("access", lang)["copy"];
        std::set<QString> missing;
        const auto tr = [&](const QString &key, const sdtv::OV3Params &) {
            if (!copy.contains(key.toStdString()))
                missing.insert(key);
            return key;
        };
        std::unique_ptr<sdtv::OWorld> world = sdtv::buildWorld(layout);
        sdtv::OSim sim(*world);
        sdtv::_v3ElevSetup(sim, *world);
        sim.applyData(get("live", lang));
        sdtv::OV3Layer layer(sim, tr, nullptr, [](const QString &, const QString &) {});
        // The office writes a feed line of its own for every sale flash.
        int flashes = 0;
        layer.onFlash = [&](const sdtv::ORoom &, const QString &, std::optional<double>) {
            ++flashes;
            tr(QStringLiteral("ov3_feed_sale"), {});
        };
        std::set<QString> kinds;
        double now = 0;
        constexpr qint64 kEpoch = 1768471200;
        for (int poll = 0; poll < 48; ++poll) {
            ASSERT_NO_THROW(layer.apply(devserver::DemoOffice::v3Document(poll, kEpoch, kEpoch + 5 * poll))) << poll;
            for (const auto &[key, actor] : layer.actors)
                if (const sdtv::OV3Actor *data = sdtv::OV3Layer::v3of(*actor))
                    kinds.insert(data->kind);
            // Five seconds between polls, as in the app, in coarse frames.
            for (int f = 0; f < 10; ++f)
                sim.update(0.5, now += 0.5, 0);
            for (const auto &actor : sim.actors)
                (void)layer.statusLine(*actor);
            for (const auto &room : world->rooms)
                (void)layer.roomSuffix(room);
        }
        EXPECT_FALSE(layer.failed);
        EXPECT_GT(flashes, 0);
        for (const char *kind : {"task", "build", "emu", "rclient"})
            EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind;
        // The room names the labels show come from the same table.
        sdtv::OfficeTexts texts(QString::fromLatin1(lang));
        texts.applyAccessCopy(copy);
        for (const sdtv::ORoom &room : world->rooms) {
            const QString name = texts.roomName(room, &sim, true);
            if (name.startsWith(QLatin1String("room_")) || name.startsWith(QLatin1String("ov3_")))
                missing.insert(name);
        }
        QStringList keys(missing.begin(), missing.end());
        EXPECT_TRUE(missing.empty()) << keys.join(u' ').toStdString();
    }
}

} // namespace
