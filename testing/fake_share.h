#pragma once
// A share service for tests: records every text and subject, and every
// file, it was asked to share and answers as told (available or not). Installed while it lives.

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

    struct SharedFile {
        QString path, mime, name, text;
        QRect anchor;
    };
    bool shareFile(const QString &path, const QString &mime, const QString &name, const QString &text,
                   const QRect &anchor) override {
        files << SharedFile{path, mime, name, text, anchor};
        return available_ && filesOpen;
    }

    QList<QPair<QString, QString>> shared;
    QList<SharedFile> files;
    // False: a sheet that is there but does not open with a file.
    bool filesOpen = true;

private:
    bool available_;
};

} // namespace testing_support
