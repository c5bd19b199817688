#pragma once
// A dataset's rows as printed, kept apart from the dataset: column names and kinds, and every
// row's values. The archive stores the schedule and its legend this way, the comparison reads
// them, the spreadsheet writes them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace esc::data { class ClientDataSet; }

namespace esc::archive {

struct Tabela {
    enum class Tipo { Texto, Numero, DataHora };
    struct Coluna {
        QString nome; // upper case
        Tipo tipo = Tipo::Texto;
        bool operator==(const Coluna&) const = default;
    };
    std::vector<Coluna> colunas;
    // One value per column: null, QString, double, or QDateTime.
    std::vector<std::vector<QVariant>> linhas;

    // Index of a column (names match without regard to case); -1 when absent.
    int coluna(const QString& nome) const;
    // The value of row `linha` in column `nome`; an invalid QVariant when the column is absent.
    QVariant valor(int linha, const QString& nome) const;
    bool operator==(const Tabela&) const = default;

    // Compact storage form (tagged values, zlib-compressed) and back. fromBytes raises esc::Exception for
    // bytes that are not one.
    QByteArray toBytes() const;
    static Tabela fromBytes(const QByteArray& bytes);
};

// Every row of an open dataset in its index order, values taken as the fields type them (dates
// given as ISO text by the driver become date-times in columns named `colunasData`).
Tabela tabelaDe(const esc::data::ClientDataSet& ds,
                const QStringList& colunasData = {QStringLiteral("DATA"), QStringLiteral("DATA_FECHAMENTO"),
                                                  QStringLiteral("P_DATA")});

} // namespace esc::archive
