#include "library/Components.h"

#include "reports/escala_abate/form/U_REscalaAbateV6.h"

#include <QDialog>
#include <QPointer>

namespace escala {

namespace {
QPointer<QDialog> g_search;
QPointer<QDialog> g_searchReport;
}

QWidget* createReportForm()
{
    return new esc::reports::TF_REscalaAbateV6();
}

void createSearchDialogs()
{
    g_search = new QDialog();
    g_search->setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    g_search->setWindowTitle(QStringLiteral("Pesquisa "));
    g_searchReport = new QDialog();
    g_searchReport->setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    g_searchReport->setWindowTitle(QStringLiteral("Pesquisa "));
}

void releaseSearchDialogs() noexcept
{
    QDialog* a = g_search.data();
    g_search = nullptr;
    delete a;
    QDialog* b = g_searchReport.data();
    g_searchReport = nullptr;
    delete b;
}

bool openSearchDialog(const QString&, bool, QStringList&)
{
    return false;
}

} // namespace escala
