// The feed layer's read-only texts: room signs, the VPS counts and build
// totals, the reception sign, one-line actor status and rack loads.

#include "orvane_sales_design_tv/office/office_v3.h"

#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3_read.h"

#include "framework/clock.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

using namespace ov3read;

namespace {

// Turns the feed's JSON sections and the layer's actor and bench records into short translated
// texts and load figures, changing nothing on the way. Section fields go through the ov3read
// helpers, so an absent value reads as zero or empty. roomSuffix picks the sign for a room and
// draws on vpsCounts, buildTotals and receptionSign; statusLine works from one actor's role;
// rackState looks a rack up among the benches. An empty string means there is nothing to show.
const QString kSep = QStringLiteral(" · ");

// A number as the server wrote it (3.0 stays "3.0"); "0" when absent.
QString asSent(const Json &m, const char *key) {
    // Null and absent both arrive here as a null pointer. Strings go through jsonText because
    // dump() would wrap them in quotes.
    const Json *v = get(m, key);
    if (!v)
        return QStringLiteral("0");
    return v->is_string() ? jsonText(*v) : QString::fromStdString(v->dump());
}

} // namespace

OV3VpsCounts OV3Layer::vpsCounts() const {
    OV3VpsCounts c;
    // The queue length is counted from the task list, while used and total come from the slots
    // map. A tasks value that is not a list leaves the count at 0.
    if (const Json *tasks = get(vps, "tasks"); tasks && tasks->is_array())
        for (const Json &task : *tasks)
            if (text(task, "state") == QLatin1String("queue"))
                ++c.queued;
    const Json &slotDoc = mapOf(vps, "slots");
    c.used = whole(slotDoc, "used");
    c.total = whole(slotDoc, "total");
    return c;
}

QString OV3Layer::receptionSign() const {
    if (!isTrue(reception, "available"))
        return {};
    // A missing totals map still gives a sign, with "0" for both numbers.
    const Json &totals = mapOf(reception, "totals");
    return t(QStringLiteral("ov3_recep_sign"),
             {{QStringLiteral("w"), asSent(totals, "waiting")}, {QStringLiteral("s"), asSent(totals, "serving")}});
}

OV3Totals OV3Layer::buildTotals() const {
    // First the placeholder name in the translated sign, then the field it is read from in totals.
    // The result keeps this order.
    static constexpr const char *kKeys[][2] = {
        {"bu", "build_used"},      {"bt", "build_total"},    {"eu", "emu_used"},     {"et", "emu_total"},
        {"m", "maquinas_online"},  {"mt", "maquinas_total"}, {"u", "vagas_usadas"},  {"t", "vagas_total"},
        {"qb", "fila_build"},      {"qe", "fila_emu"},
    };
    const Json &totals = mapOf(builds, "totals");
    OV3Totals out;
    // A field that is absent still adds an entry with 0, so no placeholder goes without a value.
    for (const auto &[name, docKey] : kKeys)
        out.emplace_back(QString::fromLatin1(name), whole(totals, docKey));
    return out;
}

QString OV3Layer::roomSuffix(const ORoom &room) const {
    // The presence text wins over the signs below, whatever the room is.
    if (QString p = presence->suffix(room); !p.isEmpty())
        return p;
    // A server room without available builds falls through to the hub test below and ends up with
    // no suffix.
    if (room.key == QLatin1String("server") && isTrue(builds, "available")) {
        OV3Params params;
        for (const auto &[k, v] : buildTotals())
            params.emplace_back(k, QString::number(v));
        return t(QStringLiteral("ov3_sign_builds"), params);
    }
    if (room.key == QLatin1String("lobby"))
        return receptionSign();
    // The hub shows its counts once the feed has loaded and the VPS section says it is available;
    // without this an unread feed would show as zeros.
    if (room.key != QLatin1String("hub") || !loaded || !isTrue(vps, "available"))
        return {};
    const OV3VpsCounts c = vpsCounts();
    return t(QStringLiteral("ov3_sign_wait"), {{QStringLiteral("u"), QString::number(c.used)},
                                               {QStringLiteral("t"), QString::number(c.total)},
                                               {QStringLiteral("q"), QString::number(c.queued)}});
}

QString OV3Layer::statusLine(const OActor &actor) const {
    const OV3Actor *role = v3of(actor);
    if (!role)
        return {};
    const Json &data = role->data;
    const QString &kind = role->kind;
    if (kind == QLatin1String("ratt")) {
        QString line = t(QStringLiteral("ov3_recep_attendant"));
        // An absent uid reads as 0. The work text is added when the agent is found and has an
        // intent of kind "work"; otherwise the plain attendant text stands alone.
        const auto agent = sim.agents.find(whole(data, "uid"));
        if (agent != sim.agents.end() && agent->second->intent && agent->second->intent->kind == QLatin1String("work"))
            line += kSep + t(QStringLiteral("st_work"));
        return line;
    }
    if (kind == QLatin1String("rclient")) {
        const QString product = text(data, "product");
        const QString tail = product.isEmpty() ? QString() : kSep + product;
        if (role->serving)
            return t(QStringLiteral("ov3_recep_serving")) + tail;
        // Whole seconds of wall time, the same unit that "since" is subtracted in.
        const qint64 nowSec = framework::Clock::I().wallMicros() / 1000000;
        const Json *since = get(data, "since");
        // A "since" that is missing, not a number or below 1 counts as no wait, which avoids a
        // duration measured from the epoch.
        const double waited =
            since && since->is_number() && since->get<double>() >= 1 ? static_cast<double>(nowSec) - since->get<double>()
                                                                       : 0;
        // Partial minutes are dropped. A wait of 7500 seconds is 125 minutes, shown as "2h05";
        // 3599 seconds is 59 minutes, shown as "59min". The padding to two digits keeps "2h05"
        // apart from "2h50".
        const qint64 minutes = static_cast<qint64>(std::trunc(waited / 60));
        const QString duration =
            minutes < 60 ? QString::number(minutes) + QStringLiteral("min")
                         : QString::number(minutes / 60) + QLatin1Char('h') +
                               QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
        return t(QStringLiteral("ov3_recep_waiting"), {{QStringLiteral("n"), QString::number(role->pos)}}) + kSep +
               t(QStringLiteral("ov3_recep_wait_for"), {{QStringLiteral("m"), duration}}) + tail;
    }
    if (kind == QLatin1String("task")) {
        const Json &work = mapOf(data, "work");
        // Leaving with an outcome means failure, leaving without one means done, so this test has
        // to come before the plain leaving test. The reason becomes part of the translation key,
        // with "error" when it is empty.
        if (role->leaving && role->outcome) {
            const QString reason = text(*role->outcome, "reason");
            return t(QStringLiteral("ov3_fail"),
                     {{QStringLiteral("r"),
                       t(QStringLiteral("ov3_reason_") + (reason.isEmpty() ? QStringLiteral("error") : reason))}});
        }
        if (role->leaving)
            return t(QStringLiteral("ov3_done"));
        if (text(data, "state") == QLatin1String("queue")) {
            // Read as text rather than as a number, so that a missing position can show as "?"
            // instead of 0.
            const QString pos = text(data, "queue_pos");
            return t(QStringLiteral("ov3_queue_pos"), {{QStringLiteral("n"), pos.isEmpty() ? QStringLiteral("?") : pos}});
        }
        // The phase is appended to the translation key, so a new phase from the feed needs a
        // matching "ov3_phase_" text.
        const QString phase = text(work, "phase");
        QString line = t(QStringLiteral("ov3_phase_") + (phase.isEmpty() ? QStringLiteral("working") : phase));
        if (const QString project = text(work, "project"); !project.isEmpty())
            line += kSep + project;
        return line;
    }
    // The remaining kinds are the build and emulator ones. They use the same outcome rule as tasks
    // but show no reason.
    if (role->leaving)
        return t(role->outcome ? QStringLiteral("ov3_b_failed") : QStringLiteral("ov3_b_done"));
    if (kind == QLatin1String("queue") || kind == QLatin1String("qemu"))
        return t(QStringLiteral("ov3_queue_pos"), {{QStringLiteral("n"), QString::number(role->pos)}});
    return t(kind == QLatin1String("emu") ? QStringLiteral("ov3_b_emu") : QStringLiteral("ov3_b_build")) + kSep +
           text(data, "mlabel");
}

// Finds the bench that owns the rack and returns its load from 0 to 1. Negative values are states:
// -1 for a bench without a machine, -2 for a machine not reported online. No value means that the
// object belongs to no bench.
std::optional<double> OV3Layer::rackState(const OObj *obj) const {
    const auto bench = std::find_if(benches.begin(), benches.end(), [obj](const OV3Bench &b) {
        return std::find(b.racks.begin(), b.racks.end(), obj) != b.racks.end();
    });
    if (bench == benches.end())
        return std::nullopt;
    if (!bench->machine)
        return -1.0;
    const Json &m = *bench->machine;
    if (!isTrue(m, "online"))
        return -2.0;
    const Json &b = mapOf(m, "build");
    const Json &e = mapOf(m, "emu");
    // Build and emulator slots are pooled: 3 of 4 and 1 of 4 give 4 / 8 = 0.5. A total of 0 is
    // divided as 1, and more used than total is capped at 1.0.
    const int used = whole(b, "used") + whole(e, "used");
    const int total = whole(b, "total") + whole(e, "total");
    return std::min(1.0, static_cast<double>(used) / std::max(total, 1));
}

} // namespace orvane_sales_design_tv
