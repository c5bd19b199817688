#pragma once
// escala-report's side of the emission archive: the emissions of a run recorded once they have
// left, and the `archive` subcommands that look back (list, pdf, verify).
#include "archive/archive.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace esc::tools {

class ProtectedFiles;

// The archive file and the log files SQLite keeps beside it: no output may write over them.
void protectArchive(ProtectedFiles& guarded, const QString& archivePath);

// Records `emissions` in order. Each line the archive has for the user is printed on standard
// error; recording stops at the first emission not archived (the others would fail alike).
// Returns false when an emission was not archived.
bool recordEmissions(esc::archive::Arquivo& archive, const std::vector<esc::archive::Emissao>& emissions);

// `escala-report archive ARGS...` (ARGS without "archive"): list, pdf, verify. Returns the exit
// status: 0, 1 for an archive that cannot be read or a record that fails, 2 for bad arguments.
int archiveCommand(const QStringList& args);

// The usage lines of the subcommands, for --help.
extern const char* const kArchiveUsage;

} // namespace esc::tools
