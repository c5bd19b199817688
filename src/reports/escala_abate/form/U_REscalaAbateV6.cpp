#include "reports/escala_abate/form/U_REscalaAbateV6.h"

#include "framework/Controls.h"
#include "framework/U_Preview7.h"
#include "platform/app/waitcursor.h"
#include "platform/app/guard.h"
#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/viewer.h"
#include "reports/escala_abate/escala_sql.h"
#include "reports/escala_abate/form/DBLookupComboBox.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"
#include "session/SessionRoutines.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSettings>
#include <QShowEvent>

#include <algorithm>

namespace esc::reports {

namespace {

// Controls are placed in the form's designed coordinates; the client area starts under the
// toolbar strip as designed (the strip may be taller, the window grows by as much).
constexpr int kToolbarStrip = esc::framework::TCF_Global_Form7::kToolbarStrip;
// Caption labels are right-aligned and end here; the input controls start at x = 92.
constexpr int kLabelRight = 89;
// Right edge of the widest controls (the lookups and the remark).
constexpr int kControlsRight = 92 + 391;
// The check box under the remark (which ends at 329), and the client height that makes room for it.
constexpr int kDestacarTop = 335;
constexpr int kClientHeight = 364;

template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left, top - kToolbarStrip, width, height);
}

// A caption that ends at x = 89; where the font's text is wider than the designed box, the box
// grows to the left, so the caption stays whole and keeps its right edge.
QLabel* captionLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* l = make<QLabel>(parent, name);
    l->setText(caption);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = std::max(kLabelRight - left, l->sizeHint().width());
    place(l, kLabelRight - width, top, width, 13);
    return l;
}

// A radio button or check box whose caption is wider than its designed box grows to the right,
// up to `right` (where the next control starts).
void fitCaption(QWidget* w, int right)
{
    const int wanted = std::min(w->sizeHint().width(), right - w->x());
    if (wanted > w->width())
        w->resize(wanted, w->height());
}

double keyAsFloat(const QVariant& key)
{
    return key.toDouble();
}

// The user's own settings of the program: $XDG_CONFIG_HOME/escala/formulario.ini.
QSettings preferencias()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("escala"),
                     QStringLiteral("formulario"));
}

// The key of the check box's state for `usuario`; a separator of the settings' groups in a
// name would make it a group of its own.
QString chaveDestacar(const QString& usuario)
{
    QString u = usuario.isEmpty() ? QStringLiteral("-") : usuario;
    u.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("EscalaAbate/destacarAlteracoes/") + u;
}

} // namespace

TF_REscalaAbateV6::TF_REscalaAbateV6(QWidget* parent)
    : TCF_Print_Form7(parent),
      Q_LinhaProducao(&mainConnection()),
      dsp_LinhaProducao(&Q_LinhaProducao, QStringLiteral("dsp_LinhaProducao")),
      cds_LinhaProducao(QStringLiteral("cds_LinhaProducao")),
      Q_Empresa(&mainConnection()),
      dsp_Empresa(&Q_Empresa, QStringLiteral("dsp_Empresa")),
      cds_Empresa(QStringLiteral("cds_Empresa"))
{
    setWindowTitle(QStringLiteral("R02 - Escala Abate "));
    // The designed 554 x 354 and a row for "Destacar alterações desde a última emissão" under the
    // remark.
    setClientSize(554, kClientHeight);
    // The controls were laid out for the form font's narrow metrics; where that font is missing,
    // Liberation Sans keeps the captions within their boxes.
    QFont f = font();
    f.setFamilies({f.family(), QStringLiteral("Liberation Sans")});
    setFont(f);

    // The lookup chains. codigo_empresa is declared as a floating-point input without a value, so
    // the first opening (before the company is known) sends null and lists only "<Todas>".
    Q_LinhaProducao.setSql(linhaProducaoSql());
    Q_LinhaProducao.setParam(QStringLiteral("codigo_empresa"), QVariant(), esc::data::DataType::Double);
    cds_LinhaProducao.setProvider(&dsp_LinhaProducao);
    Q_Empresa.setSql(empresaSql());
    cds_Empresa.setProvider(&dsp_Empresa);

    relatorio_ = std::make_unique<EscalaAbateReport>(&mainConnection(), [this] { return opcoes(); });
    // Emissions are always recorded; the check box governs only the marks.
    arquivo_ = std::make_shared<esc::archive::Arquivo>();

    criarControles();
}

TF_REscalaAbateV6::~TF_REscalaAbateV6()
{
    // The boxes' models watch the datasets, which go before the controls do.
    delete DBLookupComboBoxEmpresa;
    delete DBLookupComboBoxLinha;
}

void TF_REscalaAbateV6::criarControles()
{
    QWidget* area = clientArea();

    Label4 = captionLabel(area, "Label4", QStringLiteral("Empresa"), 10, 60);
    DBLookupComboBoxEmpresa = make<TDBLookupComboBox>(area, "DBLookupComboBoxEmpresa");
    place(DBLookupComboBoxEmpresa, 92, 56, 391, 21);
    DBLookupComboBoxEmpresa->setListSource(&cds_Empresa, QStringLiteral("CODIGO"), QStringLiteral("Empresa"));
    ds_Empresa = DBLookupComboBoxEmpresa->listSource();
    ds_Empresa->setObjectName(QStringLiteral("ds_Empresa"));
    DBLookupComboBoxEmpresa->OnCloseUp = [this](QObject* s) { DBLookupComboBoxEmpresaCloseUp(s); };
    // A company chosen on the closed list (keys, type-ahead, wheel) re-queries the lines as well:
    // the lines listed are always the shown company's.
    DBLookupComboBoxEmpresa->OnChange = [this](QObject* s) { DBLookupComboBoxEmpresaCloseUp(s); };
    // Type-ahead finds a company by the start of its name or of its code.
    DBLookupComboBoxEmpresa->setSearchFields({QStringLiteral("Razao_Social"), QStringLiteral("Codigo")});
    Label4->setBuddy(DBLookupComboBoxEmpresa);

    Label1 = captionLabel(area, "Label1", QStringLiteral("Linha Produção"), 10, 88);
    DBLookupComboBoxLinha = make<TDBLookupComboBox>(area, "DBLookupComboBoxLinha");
    place(DBLookupComboBoxLinha, 92, 84, 391, 21);
    DBLookupComboBoxLinha->setListSource(&cds_LinhaProducao, QStringLiteral("ID_LINHA_PRODUCAO"),
                                         QStringLiteral("DESCRICAO"));
    ds_LinhaProducao = DBLookupComboBoxLinha->listSource();
    ds_LinhaProducao->setObjectName(QStringLiteral("ds_LinhaProducao"));
    Label1->setBuddy(DBLookupComboBoxLinha);

    Label2 = captionLabel(area, "Label2", QStringLiteral("Data do Abate"), 10, 114);
    cxDateEditDataAbate = make<esc::framework::TDateEdit>(area, "cxDateEditDataAbate");
    place(cxDateEditDataAbate, 92, 110, 140, 21);
    Label2->setBuddy(cxDateEditDataAbate);

    Label3 = captionLabel(area, "Label3", QStringLiteral("Ordenar Currais"), 16, 139);
    rdbSequencia = make<QRadioButton>(area, "rdbSequencia");
    rdbSequencia->setText(QStringLiteral("Por Sequência"));
    place(rdbSequencia, 92, 137, 124, 17);
    rdbSequencia->setChecked(true);
    rdbLancamentos = make<QRadioButton>(area, "rdbLancamentos");
    rdbLancamentos->setText(QStringLiteral("Por Lançamento"));
    place(rdbLancamentos, 217, 137, 124, 17);

    ckbDescontarDevolucoes = make<QCheckBox>(area, "ckbDescontarDevolucoes");
    ckbDescontarDevolucoes->setText(QStringLiteral("Descontar Devoluções"));
    place(ckbDescontarDevolucoes, 93, 158, 140, 17);

    lblImprimirGTA = captionLabel(area, "lblImprimirGTA", QStringLiteral("Imprimir"), 54, 183);
    // A borderless panel of its own makes the two print variants a radio group of their own.
    pnlOpcoesImpressao = make<esc::framework::TPanel>(area, "pnlOpcoesImpressao");
    place(pnlOpcoesImpressao, 92, 182, 238, 16);
    rbOrdemCompra = make<QRadioButton>(pnlOpcoesImpressao, "rbOrdemCompra");
    rbOrdemCompra->setText(QStringLiteral("Ordem de Compra"));
    rbOrdemCompra->setGeometry(1, -2, 108, 19);
    rbOrdemCompra->setChecked(true);
    RbGTANumeroSerie = make<QRadioButton>(pnlOpcoesImpressao, "RbGTANumeroSerie");
    RbGTANumeroSerie->setText(QStringLiteral("GTA"));
    RbGTANumeroSerie->setGeometry(117, -2, 121, 19);

    // Qt makes one keyboard group of every radio button under a parent, the panel's included: each
    // pair gets a group of its own so that arrows never cross from one pair into the other.
    grpOrdenar = new esc::framework::TRadioGroup(this);
    grpOrdenar->setObjectName(QStringLiteral("grpOrdenar"));
    grpOrdenar->addButton(rdbSequencia);
    grpOrdenar->addButton(rdbLancamentos);
    grpImprimir = new esc::framework::TRadioGroup(this);
    grpImprimir->setObjectName(QStringLiteral("grpImprimir"));
    grpImprimir->addButton(rbOrdemCompra);
    grpImprimir->addButton(RbGTANumeroSerie);

    chkImprimirAssinatura = make<QCheckBox>(area, "chkImprimirAssinatura");
    chkImprimirAssinatura->setText(QStringLiteral("Imprimir Assinatura"));
    place(chkImprimirAssinatura, 93, 204, 108, 17);

    ChkBxPrevisao = make<QCheckBox>(area, "ChkBxPrevisao");
    ChkBxPrevisao->setText(QStringLiteral("Listar Previsão de Recebimento de Animais"));
    place(ChkBxPrevisao, 93, 223, 237, 17);

    lblObservacao = captionLabel(area, "lblObservacao", QStringLiteral("Observação"), 10, 250);
    mmObservacao = make<QPlainTextEdit>(area, "mmObservacao");
    mmObservacao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmObservacao->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmObservacao->setTabChangesFocus(true);
    place(mmObservacao, 92, 248, 391, 81);
    lblObservacao->setBuddy(mmObservacao);

    chkDestacarAlteracoes = make<QCheckBox>(area, "chkDestacarAlteracoes");
    chkDestacarAlteracoes->setText(QStringLiteral("&Destacar alterações desde a última emissão"));
    place(chkDestacarAlteracoes, 93, kDestacarTop, 237, 17);
    chkDestacarAlteracoes->setChecked(estadoDestacarSalvo(usuarioSessao()));
    // Remembered as the user leaves it, for the next form.
    connect(chkDestacarAlteracoes, &QCheckBox::toggled, this,
            [this](bool marcado) { salvarEstadoDestacar(usuarioSessao(), marcado); });

    fitCaption(rdbSequencia, rdbLancamentos->x() - 1);
    fitCaption(rbOrdemCompra, RbGTANumeroSerie->x() - 1);
    for (QWidget* w : {static_cast<QWidget*>(rdbLancamentos), static_cast<QWidget*>(ckbDescontarDevolucoes),
                       static_cast<QWidget*>(chkImprimirAssinatura), static_cast<QWidget*>(ChkBxPrevisao),
                       static_cast<QWidget*>(chkDestacarAlteracoes)})
        fitCaption(w, kControlsRight);
    fitCaption(RbGTANumeroSerie, pnlOpcoesImpressao->width());

    // Tab order (the toolbar strip comes first and holds nothing that takes the focus); of each
    // radio pair only the checked button is a stop.
    QWidget* order[] = {DBLookupComboBoxEmpresa, DBLookupComboBoxLinha, cxDateEditDataAbate, rdbSequencia,
                        rdbLancamentos, ckbDescontarDevolucoes, rbOrdemCompra, RbGTANumeroSerie,
                        chkImprimirAssinatura, ChkBxPrevisao, mmObservacao, chkDestacarAlteracoes};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

EscalaAbateFormOptions TF_REscalaAbateV6::opcoes() const
{
    EscalaAbateFormOptions o;
    o.codigoEmpresa = keyAsFloat(DBLookupComboBoxEmpresa->KeyValue());
    o.linha = keyAsFloat(DBLookupComboBoxLinha->KeyValue());
    o.data = cxDateEditDataAbate->date();
    o.porSequencia = rdbSequencia->isChecked();
    o.descontarDevolucoes = ckbDescontarDevolucoes->isChecked();
    o.gta = RbGTANumeroSerie->isChecked();
    o.previsao = ChkBxPrevisao->isChecked();
    o.imprimirAssinatura = chkImprimirAssinatura->isChecked();
    o.observacao = mmObservacao->toPlainText();
    o.destacarAlteracoes = chkDestacarAlteracoes->isChecked();
    return o;
}

QString TF_REscalaAbateV6::usuarioSessao() const
{
    return mainConnection().param(QStringLiteral("User_Name")).toUpper();
}

bool TF_REscalaAbateV6::estadoDestacarSalvo(const QString& usuario)
{
    return preferencias().value(chaveDestacar(usuario), true).toBool();
}

void TF_REscalaAbateV6::salvarEstadoDestacar(const QString& usuario, bool marcado)
{
    QSettings p = preferencias();
    p.setValue(chaveDestacar(usuario), marcado);
    p.sync();
    // A preference that could not be kept costs the user one click next time; the form goes on.
    if (p.status() != QSettings::NoError)
        qWarning("escala: as preferências do formulário não puderam ser gravadas em %s",
                 qPrintable(p.fileName()));
}

esc::framework::ContextoEmissao TF_REscalaAbateV6::contextoEmissao(const esc::report::Report& layout)
{
    const EscalaAbateFormOptions o = opcoes();
    EscalaAbateReport& rel = *relatorio_;
    esc::framework::ContextoEmissao c;
    const std::optional<esc::archive::Opcoes> opcoesArquivo = EscalaAbateReport::opcoesArquivo(o);
    if (!opcoesArquivo)
        throw esc::Exception(QStringLiteral("o código da empresa ou da linha passa do maior que o arquivo guarda"));
    c.opcoes = *opcoesArquivo;
    c.escala = rel.tabelaEscala();
    c.legenda = esc::archive::tabelaDe(rel.CDS_Legenda);
    if (!c.escala.linhas.empty())
        c.usuario = c.escala.valor(0, QStringLiteral("P_USUARIO")).toString();
    if (c.usuario.isEmpty())
        c.usuario = usuarioSessao();
    // The server's clock as an extra: an emission is recorded without it when it cannot be read.
    try {
        c.horaServidor = esc::fromDayCount(GetDataHoraServidor());
        c.horaLocal = QDateTime::currentDateTime();
    } catch (const esc::Exception&) {
    }
    const auto& grid = o.gta ? layouts::ppRelatorioGTAGrid() : layouts::ppRelatorioGrid();
    std::vector<std::pair<QString, QString>> pares;
    for (const auto& col : grid.columns)
        pares.emplace_back(col.caption, col.field);
    c.colunas = esc::archive::colunasPlanilha(pares);
    // The document is named after the report's title and the date ("Escala de Abate - Aberta
    // 15/12/2026"): the title is what precedes the date.
    const QString doc = layout.pageSetup.documentName;
    const qsizetype espaco = doc.lastIndexOf(QLatin1Char(' '));
    if (espaco > 0)
        c.cabecalho.titulo = doc.left(espaco);
    c.cabecalho.deduzindoDevolucoes = o.descontarDevolucoes;
    c.cabecalho.emissao = rel.ImprimiDataEmissao ? QDateTime::currentDateTime() : QDateTime();
    c.cabecalho.observacao = o.observacao;
    c.arquivo = arquivo_;
    return c;
}

void TF_REscalaAbateV6::showEvent(QShowEvent* event)
{
    TCF_Print_Form7::showEvent(event);
    if (!event->spontaneous())
        app::guarded([this] { FormShow(this); });
}

void TF_REscalaAbateV6::FormShow(QObject*)
{
    cxDateEditDataAbate->setDate(QDate::currentDate());
    cds_LinhaProducao.open();
    cds_Empresa.open();
    DBLookupComboBoxEmpresa->setKeyValue(GetEmpresaAtual());
    DBLookupComboBoxEmpresaCloseUp(DBLookupComboBoxEmpresa);
    DBLookupComboBoxLinha->setKeyValue(cds_LinhaProducao.fieldByName(QStringLiteral("Id_Linha_Producao")).value());
}

void TF_REscalaAbateV6::DBLookupComboBoxEmpresaCloseUp(QObject*)
{
    cds_LinhaProducao.close();
    Q_LinhaProducao.setFloat(QStringLiteral("codigo_empresa"),
                             cds_Empresa.fieldByName(QStringLiteral("Codigo")).asFloat());
    cds_LinhaProducao.open();
}

void TF_REscalaAbateV6::B_ImprimeOnClick(QObject* Sender)
{
    B_VisualizaClick(Sender);
}

void TF_REscalaAbateV6::B_VisualizaClick(QObject* Sender)
{
    TCF_Print_Form7::B_VisualizaClick(Sender);
    // A date that does not exist is refused (the box says so and takes the focus): no run.
    if (!cxDateEditDataAbate->checkDate())
        return;
    // The lists are read when the form is shown; when that failed (the error was shown then), the
    // run has neither the company nor the line to go by.
    if (!cds_Empresa.active() || !cds_LinhaProducao.active())
        throw esc::Exception(QStringLiteral("Não foi possível ler as listas de empresas e de linhas de "
                                            "produção: o relatório não pode ser gerado."));
    // The line list's current row is the selected line's (the first row, "<Todas>", when the
    // box holds a line the list lacks): its company decides whether the emission date prints.
    const double empresaDaLinha = cds_LinhaProducao.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    esc::report::Report& layout = relatorio_->prepararRelatorio(empresaDaLinha);
    if (Sender == B_Visualiza)
        mostrar(layout);
    else if (Sender == B_Imprime)
        imprimir(layout);
}

void TF_REscalaAbateV6::mostrar(esc::report::Report& layout)
{
    layout.deviceType = esc::report::DeviceType::Screen;
    auto* janela = new esc::framework::TCF_Preview7(this);
    esc::framework::F_Preview7 = janela;
    try {
        janela->setContextoEmissao(contextoEmissao(layout));
    } catch (const esc::Exception& e) {
        // The schedule is still shown; what leaves it is not archived, as the user reads here.
        esc::app::MessageBoxes::warning(esc::archive::naoArquivada(e.message()), this);
    }
    // Released on every path; the viewer lets go of the layout at once so that nothing of the
    // closed window generates in idle time while the next run reopens the datasets.
    auto liberar = [janela] {
        if (esc::framework::F_Preview7 == janela)
            esc::framework::F_Preview7 = nullptr;
        janela->hide();
        janela->ppViewer1->setReport(nullptr);
        janela->deleteLater();
    };
    try {
        janela->Execute(layout);
    } catch (...) {
        liberar();
        throw;
    }
    liberar();
}

void TF_REscalaAbateV6::imprimir(esc::report::Report& layout)
{
    layout.deviceType = esc::report::DeviceType::Printer;
    // The engine's print path (its dialog first: printer, page range, copies; a cancelled dialog
    // prints nothing). The PDF archived is the one the printer took, or, for a printer fed through
    // Qt's painter, the PDF of the pages printed.
    QPrinter printer(QPrinter::HighResolution);
    esc::report::setupPrinter(printer, layout);
    int de = 0, ate = 0;
    if (!esc::report::askPrinter(printer, layout, this, de, ate))
        return;
    esc::report::Generator gen(layout);
    QByteArray pdf; // what the printer took, when it took the engine's PDF
    {
        esc::app::WaitCursor espera;
        gen.generateAll();
        esc::report::printPagesOrRaise(gen, printer, de, ate, &pdf);
    }
    const int primeira = de > 0 ? de : 1;
    const int ultima = ate > 0 ? std::min(ate, gen.pageCount()) : gen.pageCount();
    if (primeira > ultima)
        return; // no page went out
    const QString destino = esc::report::printDestination(printer);

    // The print went out: what follows only records it, and a failure says so in one box.
    esc::archive::Resultado r;
    try {
        esc::app::WaitCursor espera; // a busy archive is waited for a while
        if (pdf.isEmpty()) // printed through Qt's painter: the PDF of the same pages
            pdf = esc::framework::TCF_Preview7::pdfDasPaginas(gen, primeira, ultima);
        r = arquivo_->registrar(esc::framework::emissaoDe(contextoEmissao(layout), esc::archive::Meio::Impressora,
                                                          destino, ultima - primeira + 1, std::move(pdf)));
    } catch (const esc::Exception& e) {
        r.aviso = esc::archive::naoArquivada(e.message());
    }
    if (!r.aviso.isEmpty())
        esc::app::MessageBoxes::warning(r.aviso, this);
}

} // namespace esc::reports
