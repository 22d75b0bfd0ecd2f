// The thumbnail renderer processes: what they answer is what rendering in
// this process gives, byte for byte; one process serves one request after
// another and a second render at once gets a second one; a renderer that
// ends or hangs gives no page and leaves no process behind.
#include "zelto/core/pdf_thumb_process.h"

#include "zelto/core/attachment_files.h"
#include "zelto/core/pdf_first_page.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace zelto::test {
namespace {

// A page of `size` points with overlapping soft shapes, see-through fills
// and a line of text: every kind of pixel a thumbnail has.
QByteArray drawnPdf(QSizeF size, int seed) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 30; ++i) {
        p.setBrush(QColor::fromHsv((seed * 37 + i * 11) % 360, 160, 220, i % 3 == 0 ? 120 : 255));
        p.drawEllipse(QPoint((i * 977) % 9000, (i * 613) % 13000), 400 + i * 20, 300 + i * 15);
    }
    p.drawText(QRect(500, 500, 8000, 1000), QStringLiteral("Quote %1").arg(seed));
    p.end();
    return out;
}

class PdfThumbProcessesTest : public ::testing::Test {
protected:
    void TearDown() override { PdfThumbProcesses::setProgram(QString()); }

    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A shell script standing in for the renderer.
    QString script(const QString &name, const QByteArray &body) {
        const QString path = write(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QByteArray answer(QFuture<QByteArray> future) {
        EXPECT_TRUE(testing_support::pumpUntil([&] { return future.isFinished(); }, std::chrono::minutes(2)));
        return future.resultCount() > 0 ? future.result() : QByteArray("no result");
    }
    static QFuture<QByteArray> render(const QString &path) {
        return PdfThumbProcesses::render(path, AttachmentFiles::kThumbWidth, AttachmentFiles::kThumbMinHeight,
                                         AttachmentFiles::kThumbMaxHeight);
    }

    QTemporaryDir dir;
};

TEST_F(PdfThumbProcessesTest, TheRendererAnswersWhatRenderingHereGives) {
    ASSERT_FALSE(PdfThumbProcesses::program().isEmpty()) << "zelto_pdf_thumbs is built beside the app library";
    struct Case {
        const char *name;
        QByteArray pdf;
        bool page;
    };
    const Case cases[] = {
        {"a4 page.pdf", drawnPdf(QSizeF(595, 842), 1), true},
        {"tall, squeezed.pdf", drawnPdf(QSizeF(100, 2000), 2), true},
        {"wide, stretched.pdf", drawnPdf(QSizeF(2000, 100), 3), true},
        {"percent %20 ü.pdf", drawnPdf(QSizeF(300, 200), 4), true},
        {"broken.pdf", "%PDF-1.4\nthis is not really a pdf", false},
    };
    for (const Case &c : cases) {
        const QString path = write(QString::fromUtf8(c.name), c.pdf);
        const QByteArray here = AttachmentFiles::renderFirstPage(path, AttachmentFiles::kThumbWidth);
        EXPECT_EQ(!here.isEmpty(), c.page) << c.name;
        EXPECT_EQ(answer(render(path)), here) << c.name;
    }
    EXPECT_EQ(answer(render(dir.filePath(QStringLiteral("missing.pdf")))), QByteArray());
    // One after the other: the same process answered them all.
    EXPECT_EQ(PdfThumbProcesses::running(), 1);

    // Two at once: a second process, and each answer goes to its own request.
    const QString one = write(QStringLiteral("one.pdf"), drawnPdf(QSizeF(595, 842), 5));
    const QString two = write(QStringLiteral("two.pdf"), drawnPdf(QSizeF(842, 595), 6));
    QFuture<QByteArray> first = render(one), second = render(two);
    EXPECT_EQ(PdfThumbProcesses::running(), 2);
    EXPECT_EQ(answer(second), AttachmentFiles::renderFirstPage(two, AttachmentFiles::kThumbWidth));
    EXPECT_EQ(answer(first), AttachmentFiles::renderFirstPage(one, AttachmentFiles::kThumbWidth));
    EXPECT_EQ(PdfThumbProcesses::running(), 2);
}

TEST_F(PdfThumbProcessesTest, ARendererThatEndsOrHangsGivesNoPageAndGoes) {
    const QString pdf = write(QStringLiteral("page.pdf"), drawnPdf(QSizeF(595, 842), 7));
    const int before = PdfThumbProcesses::running();

    // Ends before it answers, or answers with less than it announced.
    for (const QByteArray &body : {QByteArray("exit 3"), QByteArray("read line; printf '500\\nabc'")}) {
        PdfThumbProcesses::setProgram(script(QStringLiteral("ends.sh"), body));
        EXPECT_EQ(answer(render(pdf)), QByteArray()) << body.constData();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return PdfThumbProcesses::running() == before; })) << body.constData();
    }

    // Never answers: given up on, it is ended and a new request gets a new one.
    PdfThumbProcesses::setProgram(script(QStringLiteral("hangs.sh"), "exec cat >/dev/null"));
    QFuture<QByteArray> stuck = render(pdf);
    testing_support::pumpEvents();
    EXPECT_FALSE(stuck.isFinished());
    EXPECT_EQ(PdfThumbProcesses::running(), before + 1);
    stuck.cancel();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return PdfThumbProcesses::running() == before; }));

    // A program that is not there: no page, nothing left running.
    PdfThumbProcesses::setProgram(dir.filePath(QStringLiteral("no such program")));
    EXPECT_EQ(answer(render(pdf)), QByteArray());
    EXPECT_EQ(PdfThumbProcesses::running(), before);

    PdfThumbProcesses::setProgram(QString());
    EXPECT_EQ(answer(render(pdf)), AttachmentFiles::renderFirstPage(pdf, AttachmentFiles::kThumbWidth));
}

} // namespace
} // namespace zelto::test
