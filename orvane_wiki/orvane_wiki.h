#pragma once
// The help-wiki client of a product: where the wiki is, in which language to
// ask, and the names of the screens its articles point to.

#include "framework/clock.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvane_wiki {

struct ScreenName {
    QString pt;
    QString ja;
    QString en;
};

struct Config {
    QString productKey;
    QUrl endpoint;
    std::function<std::optional<QString>()> language;
    QMap<QString, ScreenName> screenNames;
    framework::Duration timeout{8000};
    int numericSetting = 80;
};

class OrvaneWiki {
public:
    explicit OrvaneWiki(Config config) : config_(std::move(config)) {}
    const Config &config() const { return config_; }

private:
    Config config_;
};

} // namespace orvane_wiki
