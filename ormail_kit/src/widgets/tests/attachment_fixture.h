#pragma once
// The attachment views against the fake mail service: a signed-in kit, a
// window with the kit's environment, a navigator and a toast host, and the
// recording launcher, share sheet and save dialog.

#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/attachment_scan.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace ormail_kit::test {

using testing_support::FakeMailAttachment;

inline MailAttachment attachmentOf(const char *part, const char *name, const char *mime = "application/octet-stream",
                                   qint64 size = 1234, const char *hint = "") {
    MailAttachment a;
    a.part = QString::fromLatin1(part);
    a.filename = QString::fromUtf8(name);
    a.mimeType = QString::fromLatin1(mime);
    a.size = size;
    a.previewKind = QString::fromLatin1(hint);
    return a;
}

inline Json scanReply(const char *status, const char *engine = "rules") {
    return Json{{"scan", Json{{"status", status}, {"engine", engine}, {"reasons", Json::array()}}}};
}

class AttachmentViewTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        resetScanCacheForTests();
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        signIn();
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        root = std::make_unique<QWidget>();
        env->attach(root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new framework::Navigator(root.get());
        layout->addWidget(nav);
        toasts = std::make_unique<framework::ToastHost>(root.get());
        root->resize(900, 700);
        first = new QWidget;
        new QVBoxLayout(first);
        framework::detach(nav->push(first, QStringLiteral("first")));
        root->show();
        pumpEvents();
    }
    void TearDown() override {
        closeDialogs();
        pumpEvents();
        toasts.reset();
        root.reset();
        env.reset();
        resetScanCacheForTests();
        AttachmentSave::saveFile = &AttachmentSave::_platformSave;
        MailKitTest::TearDown();
    }
    static void closeDialogs() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
    }
    // The scan dialog on screen, or nullptr.
    static QDialog *scanDialog() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ormail-scan-dialog") && w->isVisible()) return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    QString toastText() const { return toasts->isShowing() ? toasts->currentText() : QString(); }
    // Requests to "attachment/<uid>[/what]" as "what?query".
    QStringList attachmentRequests() const {
        QStringList out;
        for (const RecordedRequest &r : service->received()) {
            const QString p = r.path.mid(FakeMailService::kPrefix.size());
            if (!p.startsWith(QLatin1String("attachment/"))) continue;
            QStringList q;
            for (const auto &[k, v] : r.query) q << k + QLatin1Char('=') + v;
            out << p + QLatin1Char('?') + q.join(QLatin1Char('&'));
        }
        return out;
    }
    template <typename W = QWidget>
    static W *child(QWidget *w, const QString &name) { return w ? w->findChild<W *>(name) : nullptr; }
    static void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    }
    // Puts `w` on the first page and shows it.
    template <typename W>
    W *mount(W *w) {
        first->layout()->addWidget(w);
        pumpEvents();
        return w;
    }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<framework::ToastHost> toasts;
    framework::Navigator *nav = nullptr;
    QWidget *first = nullptr;
    testing_support::FakeLauncher launcher;
    testing_support::FakeShare share{false};
    testing_support::ScriptedFileDialog fileDialog;
};

} // namespace ormail_kit::test
