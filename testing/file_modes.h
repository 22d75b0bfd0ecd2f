#pragma once
// Tests of file modes: the process umask for one test, and a path's mode bits.

#include <QFile>
#include <QString>

#include <string>

#include <sys/stat.h>

namespace testing_support {

// The process umask for one test (the tests must not depend on the one they inherit).
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;
    mode_t old;
};

// Mode bits of a path, in octal; "missing" when it does not exist.
inline std::string modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
    return QString::number(st.st_mode & 07777, 8).toStdString();
}

} // namespace testing_support
