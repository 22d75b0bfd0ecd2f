#pragma once
// A home folder of its own for a test process, so test programs running at
// the same time (shards, parallel runs) never share settings or files, and
// test-mode standard paths, so no test touches the real home directory.
// Both test mains make one before their application object.

#include <QTemporaryDir>

namespace testing_support {

class TestHome {
public:
    TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

private:
    QTemporaryDir home_;
};

} // namespace testing_support
