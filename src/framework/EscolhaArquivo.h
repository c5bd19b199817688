#pragma once
// Where to save a file the preview writes (a PDF, a spreadsheet, a stored emission): Qt's own save
// dialog in Portuguese, opening in the folder used last (else the documents folder). Tests put
// their own choice in place per kind of file.
#include <QString>
#include <functional>

class QWidget;

namespace esc::framework {

enum class TipoArquivo { Pdf, Planilha };

// Asks where to save, proposing `sugerido` (a file name); returns the file, empty = cancelled.
using EscolhaArquivo = std::function<QString(QWidget* parent, const QString& sugerido)>;

QString escolherArquivo(TipoArquivo tipo, QWidget* parent, const QString& sugerido);
// Puts `escolha` in place for `tipo` (empty: the save dialog again); returns the previous one.
EscolhaArquivo setEscolhaArquivo(TipoArquivo tipo, EscolhaArquivo escolha);

} // namespace esc::framework
