// The live office view in its four states: loading (a boot that waits for
// its layout), forbidden, offline with its retry, and ready with the baked
// office of the demo documents.

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "testing/fake_office_source.h"

namespace shots {

namespace {

namespace sdtv = orvane_sales_design_tv;
using testing_support::FakeOfficeSource;

// The demo texts of the office, as the demo back office's access call gives them.
sdtv::Json officeCopy() {
    return sdtv::Json{{"ov3_load_title", "Opening the office…"},
                      {"ov3_app_forbidden", "You have no access to the office."},
                      {"ov3_app_offline", "The office is offline. Trying again…"},
                      {"ov3_app_retry", "Try now"}};
}

std::shared_ptr<FakeOfficeSource> officeSource() {
    auto source = std::make_shared<FakeOfficeSource>();
    source->answer(QStringLiteral("access"), sdtv::Json{{"allowed", true}, {"copy", officeCopy()}});
    source->answer(QStringLiteral("v3"), sdtv::Json{{"manifest", sdtv::Json::object()}});
    source->answer(QStringLiteral("ctl"), sdtv::Json::object());
    return source;
}

} // namespace

void shootOfficeStates(Shooter &shots) {
    const Size size{"wide", 1280, 800};
    struct State {
        const char *name;
        std::function<void(FakeOfficeSource &)> script;
        std::function<bool(const sdtv::AiOfficeV2View &)> shown;
    };
    const State states[] = {
        {"loading", [](FakeOfficeSource &s) { s.setDelay(QStringLiteral("layout"), 2s); },
         [](const sdtv::AiOfficeV2View &v) { return v.state().v3State.steps.size() == 2; }},
        {"forbidden",
         [](FakeOfficeSource &s) {
             s.answer(QStringLiteral("access"), sdtv::Json{{"allowed", false}});
         },
         [](const sdtv::AiOfficeV2View &v) { return v.phase() == QLatin1String("forbidden"); }},
        {"offline", [](FakeOfficeSource &s) { s.fail(QStringLiteral("live"), FakeOfficeSource::Failure::Network, 0); },
         [](const sdtv::AiOfficeV2View &v) { return v.phase() == QLatin1String("error"); }},
        {"ready", [](FakeOfficeSource &) {}, [](const sdtv::AiOfficeV2View &v) { return v.booted(); }},
    };
    for (const State &state : states) {
        auto source = officeSource();
        state.script(*source);
        auto view = std::make_unique<sdtv::AiOfficeV2View>(source, QStringLiteral("en"), sdtv::SdtvHost{}, true, true);
        view->resize(size.width, size.height);
        view->show();
        if (pumpUntil([&] { return state.shown(*view); }, 180s))
            shots.shoot(view.get(), size, QStringLiteral("office-view-") + QLatin1String(state.name));
        else
            shots.fail(QStringLiteral("the office did not reach its %1 state").arg(QLatin1String(state.name)));
        // A boot that still waits finds the view gone and ends.
        view.reset();
        if (state.name == std::string_view("loading")) pumpUntil([] { return false; }, 2500ms);
    }
}

} // namespace shots
