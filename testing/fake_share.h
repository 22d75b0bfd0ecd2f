#pragma once
// A share service for tests: records every text and subject it was asked to
// share and answers as told (available or not). Installed while it lives.

#include "platform/share.h"

#include <QPair>
#include <QList>

namespace testing_support {

class FakeShare final : public platform::Share {
public:
    explicit FakeShare(bool available) : available_(available) { platform::Share::install(this); }
    ~FakeShare() override { platform::Share::install(nullptr); }
    FakeShare(const FakeShare &) = delete;
    FakeShare &operator=(const FakeShare &) = delete;

    bool available() const override { return available_; }
    bool shareText(const QString &text, const QString &subject) override {
        shared << qMakePair(text, subject);
        return available_;
    }

    QList<QPair<QString, QString>> shared;

private:
    bool available_;
};

} // namespace testing_support
