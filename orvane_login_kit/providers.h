#pragma once
// Which outside identity providers the back-office server offers for
// signing in, read from "api/public/login_providers.php" and kept for five
// minutes per process. Loading never fails: without a usable answer the
// built-in availability stands in (and is not kept, so the next load asks
// again).

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>
#include <map>

namespace orvane_login_kit {

using Json = nlohmann::ordered_json;

// The value names are the keys of the server's reply and of the texts.
enum class OrvaneLoginProvider { revave, google, apple, facebook };

inline constexpr std::array<OrvaneLoginProvider, 4> kAllProviders = {
    OrvaneLoginProvider::revave, OrvaneLoginProvider::google, OrvaneLoginProvider::apple,
    OrvaneLoginProvider::facebook};

// "revave", "google", "apple" or "facebook".
QString providerName(OrvaneLoginProvider provider);

struct OrvaneProviderState {
    bool enabled = false;  // usable now
    bool soon = false;     // announced
    bool operator==(const OrvaneProviderState &) const = default;
};

// A provider the server did not describe.
inline constexpr OrvaneProviderState kUndescribedProvider{};

class OrvaneLoginProviders {
public:
    OrvaneLoginProviders() = default;
    explicit OrvaneLoginProviders(std::map<OrvaneLoginProvider, OrvaneProviderState> states)
        : states_(std::move(states)) {}

    // That provider's state; the all-false state when the map has none.
    OrvaneProviderState operator[](OrvaneLoginProvider provider) const;
    bool operator==(const OrvaneLoginProviders &) const = default;

    // The availability for product "zelto" and platform "web": the cached
    // one when fetched less than kCacheFor ago, else the server's, else the
    // defaults.
    static QCoro::Task<OrvaneLoginProviders> load();
    // The availability in a reply's body (the defaults when its "providers"
    // is not an object).
    static OrvaneLoginProviders fromJson(const Json &body);
    // revave and google enabled, apple and facebook announced.
    static OrvaneLoginProviders defaults();

    // Where load() asks: the back-office base address (ZELTO_REVAVE_BASE
    // for development and tests, else the built-in one) joined with the
    // path and query. Empty when the base is neither https nor plain http
    // on the loopback interface: then load() sends nothing.
    static QUrl endpoint();
    // Forgets what load() kept (tests).
    static void clearCacheForTesting();

    static constexpr framework::Duration kCacheFor{300000};
    static constexpr framework::Duration kConnectTimeout{4000};
    static constexpr framework::Duration kReceiveTimeout{4000};

private:
    std::map<OrvaneLoginProvider, OrvaneProviderState> states_;
};

} // namespace orvane_login_kit
