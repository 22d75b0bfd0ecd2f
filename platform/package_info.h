#pragma once
// Version and build number of the installed application.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>

namespace platform {

class PackageInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackageInfo {
    QString version;      // "0.1.0"
    QString buildNumber;  // "1"

    using Loader = std::function<QCoro::Task<PackageInfo>()>;

    // The package information of this build; throws PackageInfoError when
    // it is not available.
    static QCoro::Task<PackageInfo> load();
    // Replaces where load() reads from (tests); an empty function restores the build's own.
    static void setLoader(Loader loader);
};

} // namespace platform
