#pragma once
// TF_REscalaAbateV6: the options form of the slaughter schedule report "R02 - Escala Abate ".
// Company, production line, slaughter date, pen order, return deduction, purchase-order or
// transit-guide layout, signature, forecast, a free remark and whether the changes since the last
// emission are marked; its toolbar previews or prints the chosen layout. Every emission (a print,
// and from the preview a print, a saved PDF or a spreadsheet) is recorded in the emission archive. The schedule and legend datasets, the two layouts and the run's data steps live
// in the report core (EscalaAbateReport), which reads the options from this form's controls.
#include "framework/C_Print_Form7.h"
#include "framework/ContextoEmissao.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "reports/escala_abate/EscalaAbateReport.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

namespace esc::framework {
class TCF_Preview7;
class TDateEdit;
class TPanel;
class TRadioGroup;
}

namespace esc::reports {

class TDBLookupComboBox;

class TF_REscalaAbateV6 : public esc::framework::TCF_Print_Form7 {
    Q_OBJECT
public:
    // The lookups run on the main connection of the session module, which must exist.
    explicit TF_REscalaAbateV6(QWidget* parent = nullptr);
    ~TF_REscalaAbateV6() override;

    // Controls, in tab order, with their caption labels (objectName = the member's name).
    QLabel* Label4 = nullptr;
    TDBLookupComboBox* DBLookupComboBoxEmpresa = nullptr;
    QLabel* Label1 = nullptr;
    TDBLookupComboBox* DBLookupComboBoxLinha = nullptr;
    QLabel* Label2 = nullptr;
    esc::framework::TDateEdit* cxDateEditDataAbate = nullptr;
    QLabel* Label3 = nullptr;
    QRadioButton* rdbSequencia = nullptr;
    QRadioButton* rdbLancamentos = nullptr;
    QCheckBox* ckbDescontarDevolucoes = nullptr;
    QLabel* lblImprimirGTA = nullptr;
    esc::framework::TPanel* pnlOpcoesImpressao = nullptr;
    QRadioButton* rbOrdemCompra = nullptr;
    QRadioButton* RbGTANumeroSerie = nullptr;
    QCheckBox* chkImprimirAssinatura = nullptr;
    QCheckBox* ChkBxPrevisao = nullptr;
    QLabel* lblObservacao = nullptr;
    QPlainTextEdit* mmObservacao = nullptr;
    // "Destacar alterações desde a última emissão": ticked unless the user left it clear (the
    // state is kept per user, see estadoDestacarSalvo()).
    QCheckBox* chkDestacarAlteracoes = nullptr;
    // The two radio pairs, each a group of its own for the arrow keys and for Tab.
    esc::framework::TRadioGroup* grpOrdenar = nullptr;
    esc::framework::TRadioGroup* grpImprimir = nullptr;

    // Production line list: Q_LinhaProducao -> dsp_LinhaProducao -> cds_LinhaProducao -> ds_LinhaProducao.
    esc::data::Query Q_LinhaProducao;
    esc::data::DataSetProvider dsp_LinhaProducao;
    esc::data::ClientDataSet cds_LinhaProducao;
    esc::data::DataSetModel* ds_LinhaProducao = nullptr;
    // Company list: Q_Empresa -> dsp_Empresa -> cds_Empresa -> ds_Empresa.
    esc::data::Query Q_Empresa;
    esc::data::DataSetProvider dsp_Empresa;
    esc::data::ClientDataSet cds_Empresa;
    esc::data::DataSetModel* ds_Empresa = nullptr;

    // The report core: Q_Relatorio/cds_Relatorio, Q_Legenda/CDS_Legenda, ppRelatorio, ppRelatorioGTA.
    EscalaAbateReport& relatorio() { return *relatorio_; }
    // Set by the run (whether the footer shows the emission date) and by the layouts.
    bool& ImprimiDataEmissao() { return relatorio_->ImprimiDataEmissao; }
    qint32& nSequencia() { return relatorio_->nSequencia; }

    // The options as the controls say now.
    EscalaAbateFormOptions opcoes() const;

    // What the archive records with an emission of `layout` (prepared by the run) and what the
    // preview's spreadsheet is made of.
    esc::framework::ContextoEmissao contextoEmissao(const esc::report::Report& layout);
    // Where the form's emissions are recorded (the archive of the settings, made with the form).
    esc::archive::Arquivo& arquivo() { return *arquivo_; }

    // The user's last state of "Destacar alterações desde a última emissão" (true when never set):
    // the user's own settings of the program (escala/formulario.ini in the
    // user's configuration folder), one key per session user.
    static bool estadoDestacarSalvo(const QString& usuario);
    static void salvarEstadoDestacar(const QString& usuario, bool marcado);

    // Handlers.
    void FormShow(QObject* Sender);
    void DBLookupComboBoxEmpresaCloseUp(QObject* Sender);
    // The run, bound to both B_Visualiza and B_Imprime; tells them apart by the sender.
    void B_VisualizaClick(QObject* Sender) override;
    void B_ImprimeOnClick(QObject* Sender) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void criarControles();
    void mostrar(esc::report::Report& layout);
    void imprimir(esc::report::Report& layout);

    // The session's user, upper case (whose remembered options the form uses).
    QString usuarioSessao() const;

    std::unique_ptr<EscalaAbateReport> relatorio_;
    std::shared_ptr<esc::archive::Arquivo> arquivo_;
};

} // namespace esc::reports
