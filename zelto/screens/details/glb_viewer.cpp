/*
 * Shows a GLB model under an app bar with a download button, and prepares the bytes the viewer
 * displays. The screen hands the viewer a loader coroutine instead of data: it fetches the file,
 * then reads and rewrites it on a worker thread. The rewrite gives primitives without a material a
 * default one and returns the input bytes whenever it cannot or need not change them. A file that
 * cannot be opened reaches the viewer as an exception from the loader.
 */
#include "zelto/screens/details/glb_viewer.h"

#include "framework/json_parse.h"
#include "framework/task.h"
#include "framework/workers.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_files.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <optional>

#include <nlohmann/json.hpp>

namespace zelto {

namespace {

using GlbJsonDoc = nlohmann::ordered_json;

// Both constants are the four letters read as a little-endian number: 'g' is 0x67 and comes first
// in the file, so it is the lowest byte.
constexpr quint32 kGlbMagic = 0x46546C67;      // "glTF"
constexpr quint32 kGlbJsonChunk = 0x4E4F534A;  // "JSON"

void glbAppendLe32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

// Works on a parsed copy, so each early return, even one after some primitives were changed, still
// gives back the original bytes.
QByteArray glbWithDefaultMaterial(const QByteArray &glb) {
    try {
        if (glb.size() < 20 || qFromLittleEndian<quint32>(glb.constData()) != kGlbMagic ||
            qFromLittleEndian<quint32>(glb.constData() + 16) != kGlbJsonChunk)
            return glb;
        const quint32 jsonLength = qFromLittleEndian<quint32>(glb.constData() + 12);
        // The size is at least 20 here, so the subtraction cannot wrap; the test keeps the parser
        // inside the buffer.
        if (jsonLength > static_cast<quint64>(glb.size()) - 20) return glb;
        GlbJsonDoc doc = framework::parseOutsideJson<GlbJsonDoc>(glb.constData() + 20, glb.constData() + 20 + jsonLength);
        if (doc.is_discarded() || !doc.is_object()) return glb;
        const auto meshes = doc.find("meshes");
        if (meshes == doc.end() || meshes->is_null()) return glb;
        if (!meshes->is_array()) return glb;
        GlbJsonDoc materials = GlbJsonDoc::array();
        if (const auto had = doc.find("materials"); had != doc.end() && !had->is_null()) {
            if (!had->is_array()) return glb;
            materials = *had;
        }
        // The default is appended only after the loop, so its index is the present count: with two
        // materials, 0 and 1, it becomes 2.
        const std::size_t index = materials.size();
        bool changed = false;
        for (auto &mesh : *meshes) {
            if (!mesh.is_object()) return glb;
            const auto primitives = mesh.find("primitives");
            if (primitives == mesh.end() || primitives->is_null()) continue;
            if (!primitives->is_array()) return glb;
            for (auto &p : *primitives) {
                if (!p.is_object()) return glb;
                const auto material = p.find("material");
                // A null material counts as none and is replaced by the default.
                if (material != p.end() && !material->is_null()) continue;
                p["material"] = index;
                changed = true;
            }
        }
        // Saves writing the JSON anew when every primitive already had a material.
        if (!changed) return glb;
        materials.push_back({{"name", "zelto-default"},
                             {"pbrMetallicRoughness",
                              {{"baseColorFactor", {0.922, 0.451, 0.069, 1.0}}, {"metallicFactor", 0}, {"roughnessFactor", 1}}}});
        // Done last because adding a key can move the document's other values, after which meshes
        // must not be used.
        doc["materials"] = std::move(materials);

        // Spaces fill the JSON up to a multiple of 4, as GLB chunks need: 41 bytes become 44.
        QByteArray json = QByteArray::fromStdString(doc.dump());
        while (json.size() % 4 != 0) json.append(' ');
        // Everything behind the JSON chunk, such as the binary buffers, is copied byte for byte.
        const QByteArray rest = glb.mid(20 + static_cast<qsizetype>(jsonLength));
        QByteArray out;
        out.reserve(20 + json.size() + rest.size());
        glbAppendLe32(out, kGlbMagic);
        out.append(glb.mid(4, 4));
        // The file length counts the 20 header bytes too: JSON of 44 and a rest of 1000 give 1064.
        glbAppendLe32(out, static_cast<quint32>(20 + json.size() + rest.size()));
        glbAppendLe32(out, static_cast<quint32>(json.size()));
        glbAppendLe32(out, kGlbJsonChunk);
        out.append(json);
        out.append(rest);
        return out;
    } catch (const std::exception &) {
        return glb;
    }
}

GlbViewerScreen::GlbViewerScreen(QString url, QString fileName, QWidget *parent)
    : QWidget(parent), url_(std::move(url)), fileName_(std::move(fileName)) {
    setObjectName(QStringLiteral("glb-viewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF7));
    setPalette(pal);

    // The button keeps its own copy of the URL and name, so a tap does not depend on the screen's
    // fields.
    auto *download = new IconBtn(0xe0b2, [ref = AttachmentRef{url_, fileName_, QStringLiteral("model/gltf-binary")}] {
        framework::detach(AttachmentDownload::download(ref));
    }, zelto::tr("Baixar", "ダウンロード", "Download"), 36, 18);
    download->setObjectName(QStringLiteral("glb-download"));
    bar_ = new QAppBar(fileName_, {download}, this);
    bar_->setSubtitle(zelto::tr("Modelo 3D", "3Dモデル", "3D model"));

    // The file through the attachment cache, read and given the default
    // material off the UI thread; the rewrite works on a copy in memory.
    auto loader = [url = url_, name = fileName_]() -> QCoro::Task<QByteArray> {
        const QString path = co_await AttachmentFiles::fetch(url, name);
        // The path is copied into the job, and an empty optional reports a file that cannot be
        // opened.
        QFuture<std::optional<QByteArray>> work = QtConcurrent::run(framework::workers(), [path]() {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::optional<QByteArray>();
            return std::optional<QByteArray>(glbWithDefaultMaterial(file.readAll()));
        });
        const std::optional<QByteArray> bytes = co_await work;
        // Turns the empty result into a failure, so the viewer is not given empty bytes as a
        // model.
        if (!bytes) throw std::runtime_error("the model's file cannot be read");
        co_return *bytes;
    };
    view_ = new orvane_sales_design_tv::Sdtv3dView(std::move(loader), viewerLanguage(AppLang::current()),
                                                  QStringLiteral("glb:") + url_, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(view_, 1);
}

// Matches the exact code, so "pt-BR" would give "en".
QString GlbViewerScreen::viewerLanguage(const QString &appCode) {
    if (appCode == QLatin1String("ja")) return QStringLiteral("jp");
    if (appCode == QLatin1String("pt")) return QStringLiteral("pt");
    return QStringLiteral("en");
}

} // namespace zelto
