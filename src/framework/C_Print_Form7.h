#pragma once
// TCF_Print_Form7: base of every report form. Adds the preview, print and close buttons, a popup
// menu with the same commands, and a guard that lets only one preview or print run at a time.
//
// A report form plugs in by overriding B_VisualizaClick (bound to B_Visualiza) and, optionally,
// B_ImprimeOnClick (the handler bound to B_Imprime; by default it calls B_ImprimeClick). Both run
// through ExecutaVisualiza / ExecutaImprime, which commit the focused control's pending edit first
// and refuse a second run while one is in progress.
#include "framework/C_Global_Form7.h"

#include <functional>

class QAction;
class QMenu;

namespace esc::report {
class Report;
}

namespace esc::framework {

class TSpeedButton;

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Print_Form7(QWidget* parent = nullptr);
    ~TCF_Print_Form7() override;

    TSpeedButton* B_Imprime = nullptr;
    TSpeedButton* B_Visualiza = nullptr;
    TSpeedButton* B_Sair = nullptr;
    QWidget* Template_Separator2 = nullptr;
    QMenu* Print_PopupMenu = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Sair1 = nullptr;
    QAction* Visualiza1 = nullptr;

    // Handlers bound by the form itself.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    // The handler bound to B_Imprime; a derived form may bind the print button elsewhere.
    virtual void B_ImprimeOnClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Visualiza1Click(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

    // Shows `Report` in a new preview window (modal) and releases the window afterwards.
    void Preview(QObject* Sender, report::Report& Report);

    // True while a guarded run is in progress.
    bool botaoClicado() const { return BotaoClicado; }

protected:
    // Captures the buttons' handlers and puts the guarded runs in their place.
    void FormCreate();

private:
    void ExecutaVisualiza(QObject* Sender);
    void ExecutaImprime(QObject* Sender);
    void executa(const std::function<void(QObject*)>& handler, QObject* sender);

    bool BotaoClicado = false;
    std::function<void(QObject*)> EventoVisualizaFilho;
    std::function<void(QObject*)> EventoImprimeFilho;
};

} // namespace esc::framework
