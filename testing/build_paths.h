#pragma once
// Where the tests find the files of this checkout and build: the committed
// fixtures and the helper programs the build makes. The paths are compiled into
// one small file only, so every other test source is the same in any checkout.

#include <QString>

namespace testing_support {

// The absolute path of a committed fixture file in testing/fixtures.
QString fixturePath(const QString &name);

// The outbox crash trials' child program, or an empty string when it is not built.
QString outboxCrashChild();

} // namespace testing_support
