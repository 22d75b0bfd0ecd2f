#pragma once
// A scripted open-file dialog: answers the queued lists in turn (then none)
// and records the kinds it was asked for. Installed while it lives.

#include "platform/file_dialog.h"

#include <QList>
#include <stdexcept>

namespace testing_support {

class ScriptedFileDialog final : public platform::FileDialog {
public:
    ScriptedFileDialog() { platform::FileDialog::install(this); }
    ~ScriptedFileDialog() override { platform::FileDialog::install(nullptr); }

    QList<QList<platform::PickedFile>> answers;
    QList<platform::FileKind> asked;
    bool fail = false;  // throw instead of answering

    void queuePaths(const QStringList &paths) {
        QList<platform::PickedFile> files;
        for (const QString &p : paths) files << platform::PickedFile{p, {}};
        answers << files;
    }

    QList<platform::PickedFile> pickFiles(QWidget *, platform::FileKind kind) override {
        asked << kind;
        if (fail) throw std::runtime_error("no dialog");
        return answers.isEmpty() ? QList<platform::PickedFile>{} : answers.takeFirst();
    }
};

} // namespace testing_support
