#pragma once
// Runs a test body with TZ set to `zone` (a POSIX or Olson name), restoring
// the previous zone after.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testing_support {

class ScopedTz {
public:
    explicit ScopedTz(const char *zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTz() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace testing_support
