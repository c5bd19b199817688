// The emission archive at the size of a year of work:
//   * a 600-lot day run side by side with and without archiving (the run: both statements, the
//     pages, the PDF written to a file; archiving: the predecessor read while the statements run and
//     compared, the record written into an archive that already holds a year);
//   * a year of emissions (5 a day, 30 pages each, PDFs as large as the 600-lot day's pages make
//     them) recorded, then listed whole and by day, company and line; the file's size.
//
//   bench_archive [--runs N] [--keep DIR] [--lots N]
//
// The plant and the year's archive are built once into DIR (a temporary directory without --keep).
#include "archive/archive.h"
#include "archive/comparacao.h"
#include "archive/tabela.h"
#include "plantdb/create.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

namespace {

const char* kRolePassword = "bench-role";

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Dia {
    QByteArray pdf;
    int paginas = 0;
    esc::archive::Tabela escala, legenda;
};

// The report run (its statements, and the last emission when it asks for marks) into a PDF in memory.
Dia pdfDe(esc::reports::EscalaAbateReport& rep)
{
    esc::report::Generator gen(rep.prepararRelatorio(0));
    Dia d;
    QBuffer buf(&d.pdf);
    buf.open(QIODevice::WriteOnly);
    esc::report::exportPdf(gen, buf);
    d.paginas = gen.pageCount();
    return d;
}

// One run of the report into a PDF in memory; with `tabelas`, the rows as printed taken too.
Dia rodar(const esc::reports::EscalaAbateFormOptions& o, bool tabelas)
{
    esc::reports::EscalaAbateReport rep(&mainConnection(), [&] { return o; });
    rep.emissaoAnterior = nullptr; // the day as it prints without marks
    Dia d = pdfDe(rep);
    if (tabelas) {
        d.escala = esc::archive::tabelaDe(rep.cds_Relatorio);
        d.legenda = esc::archive::tabelaDe(rep.CDS_Legenda);
    }
    return d;
}

esc::archive::Emissao emissao(const esc::reports::EscalaAbateFormOptions& o, const Dia& d)
{
    esc::archive::Emissao e;
    e.usuario = QStringLiteral("ESCALA");
    e.meio = esc::archive::Meio::Pdf;
    e.destino = QStringLiteral("/tmp/escala.pdf");
    e.opcoes.codigoEmpresa = int(o.codigoEmpresa);
    e.opcoes.linha = int(o.linha);
    e.opcoes.data = o.data;
    e.paginas = d.paginas;
    e.bytes = d.pdf;
    e.escala = d.escala;
    e.legenda = d.legenda;
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int runs = 5, lots = 600;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--lots" && i + 1 < argc)
            lots = std::max(1, QByteArray(argv[++i]).toInt());
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--keep DIR] [--lots N]\n", argv[0]);
            return 2;
        }
    }
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    const QDate hoje = QDate::currentDate();
    const QString planta = dir + QStringLiteral("/synthetic-%1.db").arg(lots);
    if (!QFileInfo::exists(planta)) {
        QElapsedTimer t;
        t.start();
        plantdb::createSynthetic(planta, QString::fromLatin1(kRolePassword), 1, lots, hoje);
        std::printf("built %s in %.1f s\n", qPrintable(QFileInfo(planta).fileName()), ms(t) / 1000);
    }
    Global_Library = new TGlobal_Library();
    auto* c = Global_Library->DBXConnection;
    c->setParam(QStringLiteral("Database"), planta);
    c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    c->open();
    esc::reports::EscalaAbateFormOptions o;
    o.codigoEmpresa = 0;
    o.data = hoje;

    const Dia dia = rodar(o, true);
    const double porPagina = double(dia.pdf.size()) / std::max(1, dia.paginas);
    std::printf("%d-lot day: %d pages, PDF %lld bytes (%.0f bytes a page), %zu schedule rows, rows stored %lld bytes\n",
                lots, dia.paginas, qlonglong(dia.pdf.size()), porPagina, dia.escala.linhas.size(),
                qlonglong(dia.escala.toBytes().size()));

    // A year: 5 emissions a day of 30 pages, the 600-lot day's bytes per page, every PDF distinct.
    esc::archive::Configuracao cfg;
    cfg.caminho = dir + QStringLiteral("/emissoes-ano.db");
    esc::archive::Arquivo arquivo(cfg);
    const int tamanho30 = int(porPagina * 30);
    // The rows of 30 pages: as many of the day's rows as 30 pages hold.
    Dia trinta = dia;
    const size_t linhas30 = std::min(dia.escala.linhas.size(), size_t(double(dia.escala.linhas.size()) * 30 / std::max(1, dia.paginas)));
    trinta.escala.linhas.resize(linhas30);
    trinta.paginas = 30;
    if (arquivo.listar().empty()) {
        QElapsedTimer t;
        t.start();
        int n = 0;
        for (int d = 364; d >= 0; --d)
            for (int k = 0; k < 5; ++k) {
                esc::reports::EscalaAbateFormOptions od = o;
                od.data = hoje.addDays(-d);
                od.codigoEmpresa = 1;
                od.linha = 1 + k % 2;
                esc::archive::Emissao e = emissao(od, trinta);
                e.quando = QDateTime(od.data, QTime(6 + 3 * k, 0));
                QByteArray b = dia.pdf.repeated(tamanho30 / std::max<qsizetype>(1, dia.pdf.size()) + 1).left(tamanho30);
                b.replace(0, 8, QByteArray::number(++n).rightJustified(8, '0'));
                e.bytes = b;
                const esc::archive::Resultado r = arquivo.registrar(e);
                if (!r.arquivada) {
                    std::fprintf(stderr, "%s\n", qPrintable(r.aviso));
                    return 1;
                }
            }
        std::printf("recorded a year (%d emissions of %d bytes) in %.1f s\n", n, tamanho30, ms(t) / 1000);
    }
    const qint64 tamanhoAno = QFileInfo(cfg.caminho).size() + QFileInfo(cfg.caminho + QStringLiteral("-wal")).size();

    // Listing the year.
    struct Lista {
        const char* nome;
        esc::archive::Filtro f;
    };
    const Lista listas[] = {
        {"list all", {}},
        {"list one day", {hoje.addDays(-100), {}, {}, {}}},
        {"list day+company+line", {hoje.addDays(-100), 1, 2, {}}},
        {"list company", {{}, 1, {}, {}}},
    };
    for (const Lista& l : listas) {
        std::vector<double> t;
        size_t n = 0;
        for (int i = 0; i < std::max(runs, 10); ++i) {
            QElapsedTimer e;
            e.start();
            n = arquivo.listar(l.f).size();
            t.push_back(ms(e));
        }
        std::printf("%-24s %5zu records  median %7.2f ms  max %7.2f ms\n", l.nome, n, mediana(t),
                    *std::max_element(t.begin(), t.end()));
    }
    {
        std::vector<double> t;
        for (int i = 0; i < std::max(runs, 10); ++i) {
            QElapsedTimer e;
            e.start();
            const auto a = arquivo.anterior({hoje.addDays(-100), 1, 2, false});
            t.push_back(ms(e));
            if (!a)
                return 1;
        }
        std::printf("%-24s                median %7.2f ms\n", "predecessor with rows", mediana(t));
    }
    {
        const qint64 id = arquivo.listar().back().id;
        std::vector<double> t;
        for (int i = 0; i < std::max(runs, 10); ++i) {
            QElapsedTimer e;
            e.start();
            const QByteArray b = arquivo.bytes(id);
            t.push_back(ms(e));
        }
        std::printf("%-24s                median %7.2f ms\n", "fetch PDF, hash checked", mediana(t));
    }
    {
        QElapsedTimer e;
        e.start();
        const auto falhas = arquivo.verificar();
        std::printf("%-24s %5zu failures  %.1f s\n", "verify the year", falhas.size(), ms(e) / 1000);
    }
    std::printf("archive of a year: %.1f MiB (%.1f KiB an emission)\n", double(tamanhoAno) / (1 << 20),
                double(tamanhoAno) / 1024 / 1825);

    // The archiving steps alone, on the day's rows.
    {
        std::vector<double> serializa, desserializa, compara;
        const QByteArray b = dia.escala.toBytes();
        for (int i = 0; i < std::max(runs, 20); ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray x = dia.escala.toBytes();
            serializa.push_back(ms(t));
            t.restart();
            const esc::archive::Tabela u = esc::archive::Tabela::fromBytes(b);
            desserializa.push_back(ms(t));
            t.restart();
            esc::archive::comparar(u, dia.escala);
            compara.push_back(ms(t));
        }
        std::printf("%d-lot rows: stored in %.2f ms, read back in %.2f ms, compared in %.2f ms (medians)\n", lots,
                    mediana(serializa), mediana(desserializa), mediana(compara));
    }

    // The run side by side with and without archiving, interleaved; the archive holds the year. A
    // run ends with its PDF in a file, synced and renamed into place, as the command line leaves it.
    // With archiving, the run is the program's own: the marks asked for, so the last emission is
    // read on another thread while the statements run and compared with the rows, then the record
    // written after the file.
    const QString pdfArquivo = dir + QStringLiteral("/escala.pdf");
    auto gravarArquivo = [&](const QByteArray& b) {
        const QByteArray tmp = QFile::encodeName(pdfArquivo + QStringLiteral(".tmp"));
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, b.constData(), size_t(b.size())) == ssize_t(b.size()) && ::fsync(fd) == 0;
        ok = (fd >= 0 && ::close(fd) == 0) && ok;
        return ok && ::rename(tmp.constData(), QFile::encodeName(pdfArquivo).constData()) == 0;
    };
    std::vector<double> sem, com, registro;
    int comparadas = 0; // runs that found a predecessor (all but the first)
    for (int i = 0; i < runs; ++i) {
        for (const bool arquivando : {i % 2 == 0, i % 2 != 0}) {
            QElapsedTimer t;
            t.start();
            esc::reports::EscalaAbateFormOptions op = o;
            op.destacarAlteracoes = arquivando;
            esc::reports::EscalaAbateReport rep(&mainConnection(), [&] { return op; });
            rep.emissaoAnterior = [&](const esc::archive::Chave& k) { return arquivo.anterior(k); };
            Dia d = pdfDe(rep);
            if (!gravarArquivo(d.pdf))
                return 1;
            if (!arquivando) {
                sem.push_back(ms(t));
                continue;
            }
            comparadas += rep.alteracoes.has_value() ? 1 : 0;
            QElapsedTimer parte;
            parte.start();
            d.escala = rep.tabelaEscala();
            d.legenda = esc::archive::tabelaDe(rep.CDS_Legenda);
            const esc::archive::Resultado r = arquivo.registrar(emissao(o, d));
            registro.push_back(ms(parte));
            com.push_back(ms(t));
            if (!r.arquivada) {
                std::fprintf(stderr, "%s\n", qPrintable(r.aviso));
                return 1;
            }
        }
    }
    const double s = mediana(sem), k = mediana(com);
    std::printf("%d-lot day to a PDF file, median of %d runs: without archive %.0f ms, with archive %.0f ms (%+.1f %%); "
                "compared with the last emission in %d of them\n",
                lots, runs, s, k, (k - s) / s * 100, comparadas);
    std::printf("  of which the record written %.1f ms\n", mediana(registro));
    delete Global_Library;
    Global_Library = nullptr;
    return 0;
}
