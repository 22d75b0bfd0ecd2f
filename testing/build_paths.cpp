/*
 * Wraps path macros, which the build must define as string literals, into QString values for the
 * tests.
 */
#include "testing/build_paths.h"

#include <QDir>

namespace testing_support {

QString fixturePath(const QString &name) {
    return QDir(QStringLiteral(ZELTO_FIXTURES_DIR)).filePath(name);
}

QString outboxCrashChild() {
#ifdef ZELTO_OUTBOX_CRASH_CHILD
    return QStringLiteral(ZELTO_OUTBOX_CRASH_CHILD);
#else
    return {};
#endif
}

} // namespace testing_support
