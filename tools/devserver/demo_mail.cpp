#include "tools/devserver/demo_mail.h"

namespace devserver {

using Json = nlohmann::ordered_json;

DemoMail::DemoMail() {
    service_.setTicketRule([](const QString &ticket) { return ticket.startsWith(QLatin1String("demo-ott-")); });
    service_.setMe(Json{{"email", "demo@zelto.test"},
                        {"displayName", "Demo User"},
                        {"initials", "DU"},
                        {"accounts", Json::array({"demo@zelto.test"})},
                        {"activeAccount", "demo@zelto.test"},
                        {"aiEnabled", true}});
    service_.setMeta(Json{{"brand",
                           Json{{"appName", "OrMail"},
                                {"name", "Or"},
                                {"nameAccent", "Mail"},
                                {"company", "ORVANE"},
                                {"tagline", "Seu e-mail Orvane, simples e seguro."},
                                {"accent", "#142a44"},
                                {"accent2", "#d8a33b"}}},
                          {"pushEnabled", false}});
}

} // namespace devserver
