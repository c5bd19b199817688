/*
 * Creates the report form and keeps the two search dialogs in global pointers. createSearchDialogs
 * must run before openSearchDialog, which returns false while the pointer it needs is null;
 * releaseSearchDialogs sets both back to null. A single choice comes back as one text, a multiple
 * choice as the dialog's whole list.
 */
#include "library/Components.h"

#include "reports/escala_abate/form/U_REscalaAbateV6.h"

#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"

#include <QDialog>

namespace escala {

QWidget* createReportForm()
{
    return new esc::reports::TF_REscalaAbateV6();
}

void createSearchDialogs()
{
    F_PesquisaGlobal7 = new TF_PesquisaGlobal7();
    F_PesquisaGlobal7->setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report();
    F_PesquisaGlobal7Report->setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
}

void releaseSearchDialogs() noexcept
{
    // Each reference is cleared before its object goes, so a second release does nothing.
    TF_PesquisaGlobal7* a = F_PesquisaGlobal7;
    F_PesquisaGlobal7 = nullptr;
    delete a;
    TF_PesquisaGlobal7Report* b = F_PesquisaGlobal7Report;
    F_PesquisaGlobal7Report = nullptr;
    delete b;
}

bool openSearchDialog(const QString& sql, bool multiple, QStringList& values)
{
    // Cleared first, so a false return leaves the list empty.
    values.clear();
    if (!multiple) {
        if (!F_PesquisaGlobal7)
            return false;
        const QVariant v = F_PesquisaGlobal7->Open(sql, 1, 1, 3, pgWordSearch, QString());
        if (v.isNull())
            return false;
        values << v.toString();
        return true;
    }
    if (!F_PesquisaGlobal7Report)
        return false;
    // A reference to the dialog's own parameters: what is set here is in place when Open() runs
    // without arguments.
    TParametrosPesquisa& p = F_PesquisaGlobal7Report->parametrosPesquisa;
    p.Sql = sql;
    p.utilizaMultiplasSelecao = true;
    p.DefaultField = 1;
    auto list = F_PesquisaGlobal7Report->Open();
    if (!list)
        return false;
    values = *list;
    return true;
}

} // namespace escala
