/*
 * Builds an XLSX workbook with the schedule on one sheet and the legend on another, and returns
 * the exact bytes of the finished file. gravarPlanilha() drives it: the library writes to a
 * temporary name beside the target, folhaEscala() and folhaLegenda() fill the sheets through one
 * shared Escritor, and the closed file is read back, synced and renamed into place. The cell
 * formats belong to the workbook, so all writing must end before workbook_close(). Failures leave
 * through falhar() as an esc::Exception, and the temporary file is removed on the way out.
 */
#include "archive/planilha.h"

#include "platform/common/errors.h"
#include "platform/common/system_reason.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace esc::archive {

namespace {

// The library takes UTF-8. Where the result is used inside a call, the temporary lives until that
// call returns, which keeps constData() valid.
QByteArray u8(const QString& s) { return s.toUtf8(); }

bool vazio(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

lxw_datetime dataHora(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

// The process's file-creation mask (for the final file's permissions), from /proc; 022 when unknown.
mode_t mascara()
{
    // Read from /proc because umask() can only report the mask by setting it, which would briefly
    // change it for every thread.
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("Umask:")) {
                bool ok = false;
                // Skips the six characters of "Umask:" and reads octal, so "0022" gives 022.
                const uint m = l.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m);
            }
    return 022;
}

// Width of a cell's text in characters (the longest line).
int largura(const QString& s)
{
    int w = 0;
    for (const QString& l : s.split(QLatin1Char('\n')))
        w = std::max(w, int(l.size()));
    return w;
}

// Holds the formats both sheets share and writes single cells. The workbook owns the formats and
// frees them when it closes, so an Escritor must not be used after that.
class Escritor {
public:
    Escritor(lxw_workbook* wb) : wb_(wb)
    {
        negrito_ = workbook_add_format(wb);
        format_set_bold(negrito_);
        titulo_ = workbook_add_format(wb);
        format_set_bold(titulo_);
        format_set_font_size(titulo_, 14);
        italico_ = workbook_add_format(wb);
        format_set_italic(italico_);
        legenda_ = workbook_add_format(wb);
        format_set_bold(legenda_);
        format_set_bg_color(legenda_, 0xEFEFEF);
        format_set_border(legenda_, LXW_BORDER_THIN);
        data_ = workbook_add_format(wb);
        format_set_num_format(data_, "dd/mm/yyyy");
        format_set_align(data_, LXW_ALIGN_LEFT);
        dataHora_ = workbook_add_format(wb);
        format_set_num_format(dataHora_, "dd/mm/yyyy hh:mm");
        format_set_align(dataHora_, LXW_ALIGN_LEFT);
        total_ = workbook_add_format(wb);
        format_set_bold(total_);
        format_set_num_format(total_, "#,##0;-#,##0");
        texto_ = workbook_add_format(wb);
        format_set_text_wrap(texto_);
        format_set_align(texto_, LXW_ALIGN_VERTICAL_TOP);
    }

    lxw_format *negrito_, *titulo_, *italico_, *legenda_, *data_, *dataHora_, *total_, *texto_;

    // A value as its kind: numbers as numbers, date-times as dates, text as text; blank: nothing.
    // Returns the width of its text.
    int valor(lxw_worksheet* ws, int r, int c, const QVariant& v, bool numero)
    {
        // A blank leaves the cell unwritten and adds nothing to the column's width.
        if (vazio(v))
            return 0;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            const double d = v.toDouble();
            worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr);
            return int(QString::number(d, 'g', 15).size());
        }
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            const QDateTime dt = v.toDateTime();
            // Midnight is taken to mean a date without a time, which is also what a plain QDate
            // converts to. The widths returned below are the lengths of the two formats, 10 and 16
            // characters.
            const bool soData = dt.time() == QTime(0, 0);
            lxw_datetime x = dataHora(dt);
            worksheet_write_datetime(ws, lxw_row_t(r), lxw_col_t(c), &x, soData ? data_ : dataHora_);
            return soData ? 10 : 16;
        }
        const QString s = v.toString();
        if (numero) {
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            if (ok && std::isfinite(d)) {
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr);
                return int(s.trimmed().size());
            }
        }
        // Line breaks in a cell show only with text wrap on, hence the format for texts that
        // contain one.
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), u8(s).constData(), s.contains(QLatin1Char('\n')) ? texto_ : nullptr);
        return largura(s);
    }

private:
    lxw_workbook* wb_;
};

void ajustarLarguras(lxw_worksheet* ws, const std::vector<int>& larguras)
{
    // Room for wide letters plus a margin, within limits: 10 characters give 13.5, an empty column
    // gets 6 and a text of 100 stops at 80.
    for (size_t c = 0; c < larguras.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(larguras[c] * 1.15 + 2, 6.0, 80.0), nullptr);
}

// Col letter for a formula (A, B, ..., AA).
QString letra(int c)
{
    QString s;
    // Letters count from 1 without a zero digit, which is why 1 is taken off before each division:
    // column 25 gives Z and column 26 gives AA.
    for (++c; c > 0; c = (c - 1) / 26)
        s.prepend(QChar('A' + (c - 1) % 26));
    return s;
}

// `r` is the next free row, counted from 0, and moves down as parts are written. Some header rows
// are optional, so the captions, the data and the formulas take their rows from it and not from
// fixed numbers.
void folhaEscala(Escritor& e, lxw_worksheet* ws, const CabecalhoPlanilha& cab, const std::vector<ColunaPlanilha>& colunas,
                 const Tabela& t)
{
    const int n = int(colunas.size());
    std::vector<int> larguras(size_t(n), 0);
    // The header needs four columns even when the table has fewer: label in the first two, value
    // in the third, report code in the fourth or further right.
    const int ultima = std::max(n - 1, 3);
    int r = 0;
    // Page header: title and report code, then the facts of the information box.
    worksheet_write_string(ws, 0, 0, u8(cab.titulo).constData(), e.titulo_);
    worksheet_write_string(ws, 0, lxw_col_t(ultima), "R02", e.negrito_);
    // The label spans columns A and B and the value goes in C. Only a QDateTime is written as a
    // date; anything else goes in as text.
    auto fato = [&](int linha, const char* rotulo, const QVariant& v) {
        worksheet_merge_range(ws, lxw_row_t(linha), 0, lxw_row_t(linha), 1, rotulo, e.negrito_);
        if (v.typeId() == QMetaType::QDateTime) {
            lxw_datetime x = dataHora(v.toDateTime());
            worksheet_write_datetime(ws, lxw_row_t(linha), 2, &x, v.toDateTime().time() == QTime(0, 0) ? e.data_ : e.dataHora_);
        } else {
            worksheet_write_string(ws, lxw_row_t(linha), 2, u8(v.toString()).constData(), nullptr);
        }
    };
    r = 1;
    // The header facts are columns of the schedule itself and are read from its first row.
    fato(r++, "Linha Produção:", t.valor(0, QStringLiteral("P_LINHA")));
    fato(r++, "Data do Abate:", t.valor(0, QStringLiteral("P_DATA")));
    fato(r++, "Curral Ordenado Por:", t.valor(0, QStringLiteral("P_ORDENAR")));
    if (cab.deduzindoDevolucoes)
        worksheet_write_string(ws, lxw_row_t(r++), 2, "Deduzindo Devoluções", e.negrito_);
    if (const QString sif = t.valor(0, QStringLiteral("SIF")).toString(); !sif.isEmpty())
        worksheet_write_string(ws, lxw_row_t(r++), 0, u8(sif).constData(), e.italico_);
    fato(r++, "Usuário:", t.valor(0, QStringLiteral("P_USUARIO")));
    if (cab.emissao.isValid())
        fato(r++, "Emissão:", cab.emissao);
    ++r;

    // Caption row, frozen under the header.
    const int legendas = r;
    for (int c = 0; c < n; ++c) {
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), u8(colunas[size_t(c)].titulo).constData(), e.legenda_);
        larguras[size_t(c)] = largura(colunas[size_t(c)].titulo);
    }
    // Everything through the caption row stays in view while the data scrolls.
    worksheet_freeze_panes(ws, lxw_row_t(legendas + 1), 0);
    ++r;

    // Columns are looked up once for all rows. A field the table lacks keeps its caption and has
    // empty cells below it.
    std::vector<int> indices;
    for (const ColunaPlanilha& c : colunas)
        indices.push_back(t.coluna(c.campo));
    const int primeira = r;
    for (const auto& linha : t.linhas) {
        for (int c = 0; c < n; ++c) {
            const int i = indices[size_t(c)];
            if (i < 0)
                continue;
            larguras[size_t(c)] = std::max(larguras[size_t(c)], e.valor(ws, r, c, linha[size_t(i)], colunas[size_t(c)].numero));
        }
        ++r;
    }
    // Equals `primeira` - 1 when there are no rows; the formula below avoids that backwards range
    // by using "=0".
    const int fim = r - 1;

    // Totals row: "Total" left of the first summed column, a formula with its value in each.
    const auto primeiraTotal = std::find_if(colunas.begin(), colunas.end(), [](const ColunaPlanilha& c) { return c.total; });
    if (primeiraTotal != colunas.end()) {
        const int ct = int(primeiraTotal - colunas.begin());
        // The clamp keeps the column from going below 0 when the first column is itself a summed
        // one.
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(std::max(ct - 1, 0)), "Total", e.negrito_);
        for (int c = 0; c < n; ++c) {
            if (!colunas[size_t(c)].total)
                continue;
            // The library does not calculate formulas, so the sum is worked out here and stored as
            // the cell's value for programs that show a sheet without recalculating it.
            double soma = 0;
            if (indices[size_t(c)] >= 0)
                for (const auto& linha : t.linhas)
                    soma += linha[size_t(indices[size_t(c)])].toDouble();
            // Rows count from 0 in the library and from 1 in a formula: with the first data row at
            // 9, the last at 28 and column 8, this gives "=SUM(I10:I29)".
            const QString f = t.linhas.empty() ? QStringLiteral("=0")
                                               : QStringLiteral("=SUM(%1%2:%1%3)").arg(letra(c)).arg(primeira + 1).arg(fim + 1);
            worksheet_write_formula_num(ws, lxw_row_t(r), lxw_col_t(c), u8(f).constData(), e.total_, soma);
            // The extra character leaves room for a thousands separator: 1234 prints as five
            // characters.
            larguras[size_t(c)] = std::max(larguras[size_t(c)], int(QString::number(soma, 'f', 0).size()) + 1);
        }
        ++r;
    }
    if (!cab.observacao.trimmed().isEmpty()) {
        ++r;
        worksheet_write_string(ws, lxw_row_t(r++), 0, "Observações", e.negrito_);
        worksheet_merge_range(ws, lxw_row_t(r), 0, lxw_row_t(r), lxw_col_t(ultima), u8(cab.observacao).constData(), e.texto_);
        // Spreadsheet programs do not fit a row's height to merged cells, so it is set by hand at
        // 15 points per typed line: a note with one line break gets 30.
        worksheet_set_row(ws, lxw_row_t(r), 15.0 * std::max<qsizetype>(1, cab.observacao.count(QLatin1Char('\n')) + 1), nullptr);
    }
    // Done last, once captions, rows and totals have all had their say in the widths.
    ajustarLarguras(ws, larguras);
}

void folhaLegenda(Escritor& e, lxw_worksheet* ws, const Tabela& t)
{
    // The loops below rely on this order: the third column is the quantity, summed by position and
    // named as C in the formula.
    const std::vector<ColunaPlanilha> colunas = {{QStringLiteral("Sigla"), QStringLiteral("SIGLA")},
                                                 {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO_DESTINO")},
                                                 {QStringLiteral("Qtde"), QStringLiteral("QUANTIDADE"), true, true}};
    std::vector<int> larguras;
    for (int c = 0; c < 3; ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), u8(colunas[size_t(c)].titulo).constData(), e.legenda_);
        larguras.push_back(largura(colunas[size_t(c)].titulo));
    }
    worksheet_freeze_panes(ws, 1, 0);
    int r = 1;
    double soma = 0;
    for (int l = 0; l < int(t.linhas.size()); ++l, ++r)
        for (int c = 0; c < 3; ++c) {
            const QVariant v = t.valor(l, colunas[size_t(c)].campo);
            larguras[size_t(c)] = std::max(larguras[size_t(c)], e.valor(ws, r, c, v, colunas[size_t(c)].numero));
            if (c == 2)
                soma += v.toDouble();
        }
    worksheet_write_string(ws, lxw_row_t(r), 0, "Total", e.negrito_);
    // Here `r` is the total's row counted from 0, which is also the last data row counted from 1.
    // Three rows leave it at 4 and give "=SUM(C2:C4)".
    const QString f = t.linhas.empty() ? QStringLiteral("=0") : QStringLiteral("=SUM(C2:C%1)").arg(r);
    worksheet_write_formula_num(ws, lxw_row_t(r), 2, u8(f).constData(), e.total_, soma);
    larguras[2] = std::max(larguras[2], int(QString::number(soma, 'f', 0).size()) + 1);
    ajustarLarguras(ws, larguras);
}

// The library prints its own errors on standard error; ours is the one line the caller shows.
class SemMensagensDaBiblioteca {
public:
    // Redirects the whole process, so other threads' messages are lost too while it lives. The
    // flush comes first so that text already buffered still reaches the real standard error.
    SemMensagensDaBiblioteca()
    {
        std::fflush(stderr);
        salvo_ = ::dup(STDERR_FILENO);
        const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirected only when the original was duplicated, since without that copy it could not
        // be restored.
        if (salvo_ >= 0 && nulo >= 0)
            ::dup2(nulo, STDERR_FILENO);
        if (nulo >= 0)
            ::close(nulo);
    }
    ~SemMensagensDaBiblioteca()
    {
        // Flushed while still redirected, or the library's buffered messages would appear after
        // the restore.
        std::fflush(stderr);
        if (salvo_ >= 0) {
            ::dup2(salvo_, STDERR_FILENO);
            ::close(salvo_);
        }
    }
    // A copy would restore and close the same descriptor twice.
    SemMensagensDaBiblioteca(const SemMensagensDaBiblioteca&) = delete;
    SemMensagensDaBiblioteca& operator=(const SemMensagensDaBiblioteca&) = delete;

private:
    int salvo_ = -1;
};

// Callers build the reason from errno in the argument, so it is read before unwinding runs cleanup
// that may change errno.
[[noreturn]] void falhar(const QString& arquivo, const QString& motivo)
{
    throw esc::Exception(QStringLiteral("Não foi possível gravar a planilha %1: %2.").arg(arquivo, motivo));
}

} // namespace

// A sheet name may have at most 31 characters and none of []:*?/\; otherwise the library refuses
// the sheet.
QString nomeFolhaEscala() { return QStringLiteral("Escala de Abate"); }
QString nomeFolhaLegenda() { return QStringLiteral("Habilitações"); }

std::vector<ColunaPlanilha> colunasPlanilha(const std::vector<std::pair<QString, QString>>& legendasECampos)
{
    std::vector<ColunaPlanilha> out;
    for (const auto& [titulo, campo] : legendasECampos) {
        ColunaPlanilha c{titulo, campo.toUpper()};
        // These identifiers may arrive as text, and the mark makes valor() write them as numbers.
        // They are not summed; only the two head counts are.
        c.numero = c.campo == QLatin1String("SEQUENCIA") || c.campo == QLatin1String("NUMERO_LOTE")
                   || c.campo == QLatin1String("ORDEM_COMPRA");
        c.total = c.campo == QLatin1String("QUANTIDADE_MACHO") || c.campo == QLatin1String("QUANTIDADE_FEMEA");
        out.push_back(c);
    }
    return out;
}

// The target keeps its former content until the rename, so a failure before that point leaves an
// existing spreadsheet as it was.
QByteArray gravarPlanilha(const QString& arquivo, const CabecalhoPlanilha& cabecalho,
                          const std::vector<ColunaPlanilha>& colunas, const Tabela& escala, const Tabela& legenda)
{
    const QFileInfo alvo(arquivo);
    // Checked first because a folder in the target's place would otherwise show up only at the
    // rename, after all the work.
    if (alvo.isDir())
        falhar(arquivo, esc::systemReason(EISDIR));
    // A temporary name beside the target, so that the rename at the end stays on one file system.
    QByteArray modelo = QFile::encodeName(alvo.absolutePath() + QStringLiteral("/.") + alvo.fileName()
                                          + QStringLiteral(".XXXXXX"));
    // Creates the file under a unique name, written back into `modelo`, which is why `temp` is
    // copied from it only afterwards. The descriptor is closed because the library opens the file
    // by name.
    const int fd = ::mkstemp(modelo.data());
    if (fd < 0)
        falhar(arquivo, esc::systemReason(errno));
    ::close(fd);
    const QByteArray temp = modelo;
    // Removes the temporary file on every exit that does not set `manter`, exceptions included. It
    // refers to `temp`, which is declared earlier and so outlives it.
    struct Limpeza {
        const QByteArray& p;
        bool manter = false;
        ~Limpeza()
        {
            if (!manter)
                ::unlink(p.constData());
        }
    } limpeza{temp};

    // Optional so that the silence can end before the function does; if something throws first,
    // its destructor still restores standard error.
    std::optional<SemMensagensDaBiblioteca> silencio(std::in_place);
    lxw_workbook_options opcoes{};
    const QByteArray pasta = QFile::encodeName(alvo.absolutePath());
    // The library's own working files go in the target's folder instead of the system's temporary
    // one.
    opcoes.tmpdir = const_cast<char*>(pasta.constData());
    lxw_workbook* wb = workbook_new_opt(temp.constData(), &opcoes);
    if (!wb)
        falhar(arquivo, esc::systemReason(errno ? errno : ENOMEM));
    lxw_doc_properties props{};
    const QByteArray tituloDoc = u8(cabecalho.titulo);
    props.title = const_cast<char*>(tituloDoc.constData());
    workbook_set_properties(wb, &props);
    Escritor e(wb);
    lxw_worksheet* ws = workbook_add_worksheet(wb, u8(nomeFolhaEscala()).constData());
    lxw_worksheet* wl = workbook_add_worksheet(wb, u8(nomeFolhaLegenda()).constData());
    if (!ws || !wl) {
        // Closing is also what frees the workbook, so it is needed even when the result is thrown
        // away.
        workbook_close(wb);
        falhar(arquivo, QStringLiteral("nome de folha inválido"));
    }
    folhaEscala(e, ws, cabecalho, colunas, escala);
    folhaLegenda(e, wl, legenda);
    // Cleared so that a value found after closing comes from the close. It is saved before
    // reset(), whose system calls may overwrite it, and put back afterwards.
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    const int erroFechar = errno;
    silencio.reset();
    errno = erroFechar;
    if (rc != LXW_NO_ERROR) {
        const int err = errno;
        falhar(arquivo, err ? esc::systemReason(err) : QStringLiteral("erro %1 ao compor o arquivo XLSX").arg(int(rc)));
    }

    // Synced, read back (the bytes that left), permissions of a new file, then renamed over the target.
    const int rfd = ::open(temp.constData(), O_RDWR | O_CLOEXEC);
    if (rfd < 0)
        falhar(arquivo, esc::systemReason(errno));
    QByteArray bytes;
    struct stat st{};
    bool ok = ::fstat(rfd, &st) == 0;
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype lidos = 0;
        // A read may return less than asked, so it repeats until the size from fstat() is reached.
        // An interrupted call is retried; an early end of file counts as failure.
        while (ok && lidos < bytes.size()) {
            const ssize_t k = ::read(rfd, bytes.data() + lidos, size_t(bytes.size() - lidos));
            if (k < 0 && errno == EINTR)
                continue;
            ok = k > 0;
            lidos += k > 0 ? k : 0;
        }
    }
    // mkstemp() creates the file as 0600, so it gets the mode a new file would have: with mask
    // 022, 0666 becomes 0644. Syncing before the rename keeps a crash from leaving the final name
    // on incomplete data.
    ok = ok && ::fchmod(rfd, 0666 & ~mascara()) == 0 && ::fsync(rfd) == 0;
    // Kept before close(), which may change errno; an error from close() itself is reported only
    // if nothing failed earlier.
    const int err = errno;
    if (::close(rfd) != 0 && ok)
        falhar(arquivo, esc::systemReason(errno));
    if (!ok)
        falhar(arquivo, esc::systemReason(err));
    if (::rename(temp.constData(), QFile::encodeName(alvo.absoluteFilePath()).constData()) != 0)
        falhar(arquivo, esc::systemReason(errno));
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    limpeza.manter = true;
    // Syncing the folder makes the rename itself last through a crash. The file is already in
    // place, so a failure here is not reported.
    if (const int dfd = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return bytes;
}

} // namespace esc::archive
