#pragma once
// Scripted file dialogs: the open dialog answers the queued lists in turn
// (then none) and records the kinds it was asked for; the save dialog
// answers the queued paths. Installed while it lives.

#include "platform/file_dialog.h"

#include <QList>
#include <QPair>
#include <QStringList>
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

    // Save dialog: the queued paths in turn (an empty one: dismissed), then none.
    QStringList savePaths;
    QList<QPair<QString, QString>> saveAsked;  // title, suggested name

    QString saveFileName(QWidget *, const QString &title, const QString &suggestedName) override {
        saveAsked << qMakePair(title, suggestedName);
        if (fail) throw std::runtime_error("no dialog");
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }

    QList<platform::PickedFile> pickFiles(QWidget *, platform::FileKind kind) override {
        asked << kind;
        if (fail) throw std::runtime_error("no dialog");
        return answers.isEmpty() ? QList<platform::PickedFile>{} : answers.takeFirst();
    }
};

} // namespace testing_support
