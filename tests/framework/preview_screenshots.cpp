// Writes pictures of the preview window with an emission context and of its list of emissions:
//   preview_screenshots OUTDIR     (under a real X server: xvfb-run -a)
// preview-context.png    the preview of a 60-row report, every toolbar button enabled
// preview-emissoes.png   the list of the day's emissions (Ctrl+H) over the preview
// The archive is made in a temporary folder with a few emissions of today.
#include "archive/archive.h"
#include "framework/NumEdit.h"
#include "framework/U_Emissoes.h"
#include "framework/U_Preview7.h"
#include "platform/app/application.h"
#include "platform/app/testing.h"
#include "preview_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace esc::framework;
namespace arq = esc::archive;

namespace {

// The image format follows from the suffix of the name. A failure is reported and returned, and
// the caller still goes on to the next picture.
bool save(const QImage& image, const QDir& out, const char* name)
{
    const QString path = out.filePath(QLatin1String(name));
    if (!image.save(path)) {
        std::fprintf(stderr, "preview_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The window with a dialog drawn where it stands on the screen.
QImage withDialog(QWidget* window, QWidget* dialog)
{
    // Both rectangles are taken in screen coordinates and then shifted by the corner of their
    // union. With the window at x 100 and the dialog at x 90, the window is drawn at x 10 and the
    // dialog at x 0.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QRect windowRect(origin, window->size());
    const QRect dialogRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QRect all = windowRect.united(dialogRect);
    QImage out(all.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the union can contain areas that neither window
    // covers.
    out.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter p(&out);
    p.drawPixmap(windowRect.topLeft() - all.topLeft(), window->grab());
    p.drawPixmap(dialogRect.topLeft() - all.topLeft(), dialog->grab());
    p.setPen(QColor(0x60, 0x60, 0x60));
    // A one-pixel outline drawn with drawRect reaches one pixel past the width and height, so both
    // are reduced by one to stay on the dialog's edge.
    p.drawRect(QRect(dialogRect.topLeft() - all.topLeft(), dialogRect.size()).adjusted(0, 0, -1, -1));
    return out;
}

} // namespace

// Returns 0 when both pictures were written, 2 for a wrong number of arguments and 1 for any other
// failure.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: preview_screenshots PASTA\n");
        return 2;
    }
    // Must come before the widgets below, which need an application object.
    esc::app::ensureApplication();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir().mkpath(out.path()))
        return 1;

    auto arquivo = std::make_shared<arq::Arquivo>(arq::Configuracao{dir.filePath(QStringLiteral("emissoes.db"))});
    ContextoEmissao ctx;
    ctx.opcoes.codigoEmpresa = 1;
    ctx.opcoes.linha = 2;
    // The list shows the emissions of the context's date, so this has to be the same day as the
    // records made below.
    ctx.opcoes.data = QDate::currentDate();
    ctx.usuario = QStringLiteral("ESCALA");
    ctx.arquivo = arquivo;
    struct Saida {
        QTime hora;
        const char* usuario;
        arq::Meio meio;
        const char* destino;
        int paginas;
    };
    const Saida saidas[] = {
        {QTime(7, 42, 10), "ESCALA", arq::Meio::Impressora, "Expedicao-Laser", 6},
        {QTime(9, 5, 31), "ESCALA", arq::Meio::Pdf, "/home/escala/Documentos/Escala de Abate.pdf", 6},
        {QTime(10, 18, 2), "SIF.INSPETOR", arq::Meio::Impressora, "Inspecao-Federal", 7},
        {QTime(10, 20, 45), "ESCALA", arq::Meio::Planilha, "/home/escala/Documentos/Escala de Abate.xlsx", 0},
    };
    for (const Saida& s : saidas) {
        arq::Emissao e = emissaoDe(ctx, s.meio, QString::fromUtf8(s.destino), s.paginas, QByteArray("%PDF-1.4 demo"));
        // Time and user are replaced after the record is built from the context; the rows would
        // otherwise not show the samples' own values.
        e.quando = QDateTime(QDate::currentDate(), s.hora);
        e.usuario = QString::fromUtf8(s.usuario);
        if (!arquivo->registrar(e).arquivada)
            return 1;
    }

    esc::framework::testsupport::PagedReport r(60);
    r.report.pageSetup.documentName =
        QStringLiteral("Escala de Abate ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    TCF_Preview7 window;
    window.setContextoEmissao(ctx);
    bool ok = true;
    // Runs inside Execute's modal loop, so it has to be set up before that call.
    esc::app::testing::OnModal onPreview([&](QWidget* w) {
        // A maximized window would not keep the size set next.
        w->setWindowState(Qt::WindowNoState);
        w->resize(1000, 560);
        QTest::qWait(300);
        // The &= always calls save, so a failed first picture does not prevent the second.
        ok &= save(w->grab().toImage(), out, "preview-context.png");
        // Has to exist before Ctrl+H is sent, because that key press blocks until the list closes;
        // the reject() inside ends it.
        esc::app::testing::OnModal onList([&](QWidget* d) {
            QTest::qWait(300);
            ok &= save(withDialog(w, d), out, "preview-emissoes.png");
            static_cast<QDialog*>(d)->reject();
        });
        QTest::keyClick(window.NumEdit1, Qt::Key_H, Qt::ControlModifier);
        if (!onList.fired()) {
            std::fprintf(stderr, "preview_screenshots: the list of emissions did not open\n");
            ok = false;
        }
        w->close();
    });
    window.Execute(r.report);
    // Without this check a preview that never opened would leave ok true and report success with
    // no pictures.
    if (!onPreview.fired()) {
        std::fprintf(stderr, "preview_screenshots: the preview did not open\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
