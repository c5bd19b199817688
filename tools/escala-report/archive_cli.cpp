/*
 * Lists, extracts and verifies the emissions kept in an archive, and records new ones for the rest
 * of the tool. archiveCommand() picks the subcommand by its first word; the subcommands throw on
 * bad input, and it alone turns exceptions into a message and exit status 2 or 1. Each subcommand
 * checks its arguments before it constructs its own Arquivo, and no state is shared between them.
 * Results go to standard output and messages to standard error, so a PDF written to "-" is not
 * mixed with text. protectArchive() and recordEmissions() work on objects owned by their callers.
 */
#include "archive_cli.h"

#include "database_guard.h"
#include "tool_io.h"

#include "platform/common/errors.h"

#include <QRegularExpression>
#include <cstdio>

namespace esc::tools {

namespace {

using esc::archive::Arquivo;
using esc::archive::Registro;

// simplified() folds line breaks and runs of blanks, so each message takes one line whatever text
// it quotes.
void printLine(const QString& message)
{
    std::fprintf(stderr, "escala-report: %s\n", message.simplified().toUtf8().constData());
}

// A bad argument of a subcommand (exit status 2).
struct BadArgument {
    QString message;
};

// Code 0 stands for no restriction: 0 gives "<Todas>", 7 gives "7".
QString allOr(int code)
{
    return code == 0 ? QStringLiteral("<Todas>") : QString::number(code);
}

// The table of `archive list`: one row per record, columns padded to their widest cell; the
// numbers right-aligned, the destination (a path of any length) last.
void printTable(const std::vector<Registro>& records)
{
    // The header, the flags in `right` and the cells of each row go by position; a column added or
    // moved must change in all three.
    const QStringList header = {QStringLiteral("Id"),      QStringLiteral("Hora"),    QStringLiteral("Usuário"),
                                QStringLiteral("Meio"),    QStringLiteral("Data"),    QStringLiteral("Empresa"),
                                QStringLiteral("Linha"),   QStringLiteral("Leiaute"), QStringLiteral("Páginas"),
                                QStringLiteral("Destino")};
    const std::vector<bool> right = {true, false, false, false, false, true, true, false, true, false};
    // The header is the first row, so it counts for the widths and is printed by the same loop.
    // Without records it is printed alone.
    std::vector<QStringList> rows{header};
    for (const Registro& r : records) {
        QString how = esc::archive::nomeMeio(r.meio);
        if (r.linhaDeComando)
            how += QStringLiteral(" (linha de comando)");
        rows.push_back({QString::number(r.id), r.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                        r.usuario, how, r.opcoes.data.toString(QStringLiteral("dd/MM/yyyy")),
                        allOr(r.opcoes.codigoEmpresa), allOr(r.opcoes.linha),
                        r.opcoes.gta ? QStringLiteral("GTA") : QStringLiteral("Ordem de Compra"),
                        r.meio == esc::archive::Meio::Planilha ? QStringLiteral("-") : QString::number(r.paginas),
                        r.destino});
    }
    // Widths count QString characters, not UTF-8 bytes, and the padding is done before the
    // conversion: "Páginas" counts as 7, though it takes 8 bytes, so accents do not shift the
    // columns.
    std::vector<qsizetype> width(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], row[c].size());
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c == row.size() - 1)
                cells << row[c];
            else
                cells << (right[size_t(c)] ? row[c].rightJustified(width[size_t(c)]) : row[c].leftJustified(width[size_t(c)]));
        }
        QString line = cells.join(QStringLiteral("  "));
        // An empty destination would leave the separator at the end of the line.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    }
}

int list(const QStringList& args)
{
    esc::archive::Filtro filter;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Tested ahead of both options, so each `++i` below has an argument to take. An unknown
        // option in last place is not caught here and gets its own message.
        if (i + 1 >= args.size() && (a == QLatin1String("--date") || a == QLatin1String("--company")))
            throw BadArgument{QStringLiteral("archive list: %1 precisa de um valor.").arg(a)};
        if (a == QLatin1String("--date")) {
            const QString v = args[++i];
            const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                throw BadArgument{QStringLiteral("archive list --date: \"%1\" não é uma data válida (AAAA-MM-DD).").arg(v)};
            filter.data = d;
        } else if (a == QLatin1String("--company")) {
            const QString v = args[++i];
            // Nine digits at most, so toInt() cannot overflow: 999999999 is below 2147483647.
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
            if (!digits.match(v).hasMatch())
                throw BadArgument{QStringLiteral("archive list --company: \"%1\" não é um código de empresa (número inteiro de 0 a 999999999).").arg(v)};
            filter.codigoEmpresa = v.toInt();
        } else {
            throw BadArgument{QStringLiteral("archive list: opção desconhecida %1 (veja --help).").arg(a)};
        }
    }
    // Reached after every argument has been accepted; a repeated option has simply replaced the
    // earlier value.
    printTable(Arquivo().listar(filter));
    return 0;
}

int pdf(const QStringList& args)
{
    if (args.size() != 2)
        throw BadArgument{QStringLiteral("archive pdf: informe o número da emissão e o arquivo (archive pdf ID ARQUIVO).")};
    // Eighteen digits always fit a qint64, so toLongLong() needs no check. Zero is refused
    // separately, as verify() uses it for a failure that belongs to no single emission.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString& idText = args[0];
    if (!digits.match(idText).hasMatch() || idText.toLongLong() == 0)
        throw BadArgument{QStringLiteral("archive pdf: \"%1\" não é o número de uma emissão.").arg(idText)};
    const QString& file = args[1];
    if (file.isEmpty())
        throw BadArgument{QStringLiteral("archive pdf: o nome do arquivo está vazio.")};
    // A single "-" passes, since it means standard output.
    if (file.startsWith(QLatin1String("--")))
        throw BadArgument{QStringLiteral("archive pdf: falta o arquivo (\"%1\" é uma opção; um arquivo com esse nome se escreve ./%1).").arg(file)};
    Arquivo archive;
    // The output may not replace the archive it is read from, so the name is compared with the
    // protected files before anything is opened. Standard output has no name to compare.
    if (file != QLatin1String("-")) {
        ProtectedFiles guarded;
        protectArchive(guarded, archive.configuracao().caminho);
        if (const QString what = guarded.hit(file); !what.isEmpty())
            throw BadArgument{QStringLiteral("archive pdf %1: %2; nada foi gravado.").arg(file, what)};
    }
    // Opened first: a file that cannot be made fails before the archive is read.
    OutputFile out(file);
    out.open();
    const QByteArray bytes = archive.bytes(idText.toLongLong()); // checked against their SHA-256
    out.device().write(bytes);
    // The output counts as complete just from here. If reading the emission throws, for instance
    // on a wrong checksum, this is not reached and no partial file takes the requested name.
    out.commit();
    return 0;
}

int verify(const QStringList& args)
{
    if (!args.isEmpty())
        throw BadArgument{QStringLiteral("archive verify: argumento a mais \"%1\".").arg(args.first())};
    Arquivo archive;
    const QString path = archive.configuracao().caminho;
    // Damaged emissions come back as a list, not as an exception, so that one message can name
    // them all.
    const std::vector<esc::archive::Falha> failures = archive.verificar();
    if (!failures.empty()) {
        QStringList parts;
        // Id 0 marks a failure of the archive as a whole, whose reason is shown without an
        // emission number.
        for (const esc::archive::Falha& f : failures)
            parts << (f.id == 0 ? f.motivo : QStringLiteral("emissão %1: %2").arg(f.id).arg(f.motivo));
        printLine(QStringLiteral("o arquivo de emissões %1 tem %2 falha(s): %3.")
                      .arg(path).arg(failures.size()).arg(parts.join(QStringLiteral("; "))));
        return 1;
    }
    // Without a filter, so the count covers all the records; it is taken after the check has found
    // no failure.
    const size_t count = archive.listar().size();
    std::fputs(QStringLiteral("%1: %2 emissão(ões) conferida(s), nenhuma falha.\n").arg(path).arg(count).toUtf8().constData(),
               stdout);
    return 0;
}

} // namespace

const char* const kArchiveUsage =
    "uso: escala-report archive list [--date AAAA-MM-DD] [--company N]\n"
    "     escala-report archive pdf ID ARQUIVO\n"
    "     escala-report archive verify\n"
    "  list    as emissões arquivadas (todas, ou as da data de abate e da empresa dadas)\n"
    "  pdf     grava os bytes que saíram com a emissão ID (o PDF; a planilha, se foi uma), depois\n"
    "          de conferir o SHA-256; '-' é a saída padrão\n"
    "  verify  confere o SHA-256 de cada emissão; sai com 1 nomeando as que não conferem\n";

// Adds the archive to the files that an output may not overwrite. An empty path adds nothing.
void protectArchive(ProtectedFiles& guarded, const QString& archivePath)
{
    if (archivePath.isEmpty())
        return;
    const QString what = QStringLiteral("é o arquivo de emissões %1").arg(archivePath);
    guarded.addFile(archivePath, what);
    // SQLite keeps these files beside the database under its name plus a suffix, as in
    // emissoes.db-wal. They can hold changes not yet in the main file, so overwriting one could
    // damage the archive as well.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        guarded.addFile(archivePath + QLatin1String(suffix), what);
}

// Records in the order given and stops at the first emission that is not archived; those after it
// are not tried. An empty list returns true.
bool recordEmissions(Arquivo& archive, const std::vector<esc::archive::Emissao>& emissions)
{
    for (const esc::archive::Emissao& e : emissions) {
        const esc::archive::Resultado r = archive.registrar(e);
        // A warning does not mean failure: it is printed for an archived emission too, and
        // `arquivada` alone decides.
        if (!r.aviso.isEmpty())
            printLine(r.aviso);
        if (!r.arquivada)
            return false;
    }
    return true;
}

// Returns the exit status: 0 for success, 2 for a bad argument, 1 for other errors or for a
// verification that found failures.
int archiveCommand(const QStringList& args)
{
    try {
        if (args.isEmpty())
            throw BadArgument{QStringLiteral("archive: informe list, pdf ou verify (veja --help).")};
        const QString what = args.first();
        const QStringList rest = args.mid(1);
        if (what == QLatin1String("--help") || what == QLatin1String("-h")) {
            std::fputs(kArchiveUsage, stdout);
            return 0;
        }
        if (what == QLatin1String("list"))
            return list(rest);
        if (what == QLatin1String("pdf"))
            return pdf(rest);
        if (what == QLatin1String("verify"))
            return verify(rest);
        throw BadArgument{QStringLiteral("archive: \"%1\" não é list, pdf nem verify (veja --help).").arg(what)};
    } catch (const BadArgument& e) {
        printLine(e.message);
        return 2;
    } catch (const esc::Exception& e) {
        // esc::Exception is caught ahead of std::exception so that its own one-line text is used.
        printLine(e.singleLine());
        return 1;
    } catch (const std::exception& e) {
        printLine(QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace esc::tools
