/*
 * Derives the light of an instant from the Japan clock and an optional weather document. The hour,
 * taken as a fraction, drives smooth ramps for daylight and triangular peaks for dusk. Darkness
 * then comes from the missing daylight plus additions for cloud and rain, which stay 0 unless the
 * document holds them as numbers.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_env.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

double officeSmooth(double a, double b, double x) {
    const double u = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

OfficeEnv officeEnv(const QDateTime &now, const std::optional<Json> &worldDoc) {
    OfficeEnv env;
    const QDateTime japan = now.toUTC().addSecs(9 * 3600);
    env.hour = japan.time().hour();
    env.minute = japan.time().minute();
    env.second = japan.time().second();
    const double h = env.hour + env.minute / 60.0 + env.second / 3600.0;
    env.day = officeSmooth(5.4, 6.9, h) * (1 - officeSmooth(16.5, 17.7, h));
    // Peaks at 0.9 at 17:00, gone by 17:54, and at 0.5 at 5:54, gone by 6:30.
    env.dusk = 0.9 * std::max(0.0, 1 - std::fabs(h - 17) / 0.9) + 0.5 * std::max(0.0, 1 - std::fabs(h - 5.9) / 0.6);
    double cloud = 0, rain = 0;
    if (worldDoc && worldDoc->is_object()) {
        const auto weather = worldDoc->find("weather");
        if (weather != worldDoc->end() && weather->is_object()) {
            const auto scene = weather->find("scene");
            if (scene != weather->end() && scene->is_object()) {
                if (const auto c = scene->find("cloud"); c != scene->end() && c->is_number())
                    cloud = c->get<double>();
                if (const auto r = scene->find("rain"); r != scene->end() && r->is_number())
                    rain = r->get<double>();
            }
        }
    }
    // The cap matters on wet nights: day 0 with rain gives 0.72, cut to 0.66.
    env.dark = std::min(0.66, (1 - env.day) * 0.62 + (rain > 0 ? 0.1 : 0) + (cloud > 0.6 ? (cloud - 0.6) * 0.15 : 0));
    return env;
}

} // namespace orvane_sales_design_tv
