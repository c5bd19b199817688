/*
 * Builds fixed records and deterministic bytes, so that a test can store an emission and compare
 * what comes back value by value. emissao() assembles the whole record from the two table builders
 * and pdfFalso(), and ArchiveTest supplies the configuration that points to a fresh folder for
 * each test.
 */
#pragma once
// Emissions to record in tests: a small schedule and legend, options, and an archive in a
// temporary folder.
#include "archive/archive.h"
#include "platform/common/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace archivetest {

using namespace esc::archive;

// Only the first row uses `machos`; the second has a fixed 5 and a null CURRAL, which covers empty
// cells.
inline Tabela escalaPequena(double machos = 10)
{
    Tabela t;
    t.colunas = {{QStringLiteral("QUEBRA"), Tabela::Tipo::Numero},
                 {QStringLiteral("INDICE_SEQUENCIA"), Tabela::Tipo::Numero},
                 {QStringLiteral("SEQUENCIA"), Tabela::Tipo::Texto},
                 {QStringLiteral("ORDEM_COMPRA"), Tabela::Tipo::Texto},
                 {QStringLiteral("CURRAL"), Tabela::Tipo::Texto},
                 {QStringLiteral("QUANTIDADE_MACHO"), Tabela::Tipo::Numero},
                 {QStringLiteral("P_DATA"), Tabela::Tipo::DataHora}};
    const QDateTime dia(QDate(2026, 3, 10), QTime(0, 0));
    // Cells are matched to columns by position, so the order must follow the list above.
    t.linhas = {{1.0, 1.0, QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("11, 12"), machos, dia},
                {2.0, 1.0, QStringLiteral("2"), QStringLiteral("502"), QVariant(), 5.0, dia}};
    return t;
}

inline Tabela legendaPequena()
{
    Tabela t;
    t.colunas = {{QStringLiteral("SIGLA"), Tabela::Tipo::Texto}, {QStringLiteral("QUANTIDADE"), Tabela::Tipo::Numero}};
    // 15 is 10 + 5, the default schedule's total; it does not follow another `machos`.
    t.linhas = {{QStringLiteral("UE"), 15.0}};
    return t;
}

// `tamanho` bytes that differ with `semente`, shaped like a PDF.
inline QByteArray pdfFalso(int tamanho, int semente)
{
    QByteArray b("%PDF-1.4\n");
    b.reserve(tamanho);
    quint32 x = quint32(semente) * 2654435761u + 1;
    // The header counts towards the size. A `tamanho` below its 9 bytes returns the header whole.
    while (b.size() < tamanho) {
        // Unsigned arithmetic wraps at 32 bits, so a given seed repeats the same bytes.
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly.
        b.append(char(x >> 24));
    }
    return b;
}

inline Emissao emissao(int linha = 1, const QDate& data = QDate(2026, 3, 10), int tamanho = 4096, int semente = 1)
{
    Emissao e;
    e.usuario = QStringLiteral("ESCALA");
    e.estacao = QStringLiteral("estacao-1");
    e.meio = Meio::Pdf;
    e.destino = QStringLiteral("/tmp/escala.pdf");
    e.opcoes.codigoEmpresa = 1;
    e.opcoes.linha = linha;
    e.opcoes.data = data;
    e.opcoes.imprimirAssinatura = true;
    e.opcoes.observacao = QStringLiteral("Conferir currais\n  12 e 13");
    e.paginas = 2;
    e.bytes = pdfFalso(tamanho, semente);
    e.escala = escalaPequena();
    e.legenda = legendaPequena();
    return e;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    Configuracao config(const QString& nome = QStringLiteral("dados/escala/emissoes.db")) const
    {
        Configuracao c;
        // filePath() only joins names and creates nothing, so the default folders do not exist
        // yet.
        c.caminho = dir.filePath(nome);
        return c;
    }
    static QByteArray sha(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

    // Deleted with its contents when the fixture is destroyed, after each test.
    QTemporaryDir dir;
};

} // namespace archivetest
