#pragma once
// The attachment views against the fake mail service: the kit's page
// window (a first page to mount views on) and the recording launcher, share
// sheet and save dialog.

#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/widgets/attachment_scan.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"

#include <QLabel>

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

class AttachmentViewTest : public MailPageTest {
protected:
    void SetUp() override {
        resetScanCacheForTests();
        windowSize = {900, 700};
        firstRoute = QStringLiteral("first");
        MailPageTest::SetUp();
    }
    void TearDown() override {
        MailPageTest::TearDown();
        resetScanCacheForTests();
        AttachmentSave::saveFile = &AttachmentSave::_platformSave;
    }
    // The scan dialog on screen, or nullptr.
    static QDialog *scanDialog() { return dialog(QStringLiteral("ormail-scan-dialog")); }
    // Requests to "attachment/<uid>[/what]" as "what?query".
    QStringList attachmentRequests() const {
        QStringList out;
        for (const RecordedRequest &r : service->received()) {
            const QString p = r.path.mid(FakeMailService::kPrefix.size());
            if (p.startsWith(QLatin1String("attachment/"))) out << p + QLatin1Char('?') + query(r);
        }
        return out;
    }
    // A tap near the start of `w`, clear of a centred label.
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

    testing_support::FakeLauncher launcher;
    testing_support::FakeShare share{false};
    testing_support::ScriptedFileDialog fileDialog;
};

} // namespace ormail_kit::test
