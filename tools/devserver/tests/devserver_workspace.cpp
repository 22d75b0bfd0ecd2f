// The only test source that knows this checkout's paths.

#include "tools/devserver/tests/devserver_client.h"

namespace devserver_tests {

QString workspacePath() { return QStringLiteral(ZELTO_DEVSERVER_WORKSPACE); }

} // namespace devserver_tests
