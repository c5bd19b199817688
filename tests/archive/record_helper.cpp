// Records COUNT emissions of SIZE bytes into ARCHIVE, destinations "TAG-<n>"; exits 1 at the first
// one not archived, printing its line. For the test of two programs recording at once.
//   archive_record_helper ARCHIVE TAG COUNT SIZE
#include "archive/archive.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    esc::archive::Configuracao c;
    c.caminho = QString::fromLocal8Bit(argv[1]);
    esc::archive::Arquivo a(c);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int n = QByteArray(argv[3]).toInt();
    const int tamanho = QByteArray(argv[4]).toInt();
    for (int i = 0; i < n; ++i) {
        esc::archive::Emissao e;
        e.usuario = QStringLiteral("ESCALA");
        e.destino = tag + QLatin1Char('-') + QString::number(i);
        e.opcoes.data = QDate(2026, 3, 10);
        e.opcoes.codigoEmpresa = 1;
        e.paginas = 30;
        e.bytes = QByteArray(tamanho, char('a' + i % 26));
        esc::archive::Tabela t;
        t.colunas = {{QStringLiteral("QUEBRA"), esc::archive::Tabela::Tipo::Numero}};
        for (int r = 0; r < 200; ++r)
            t.linhas.push_back({double(r)});
        e.escala = t;
        const esc::archive::Resultado r = a.registrar(e);
        if (!r.arquivada || !r.aviso.isEmpty()) {
            std::printf("%s\n", r.aviso.toUtf8().constData());
            return 1;
        }
    }
    return 0;
}
