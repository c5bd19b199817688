#pragma once
// TCF_Global_Form7: root of the framework's forms. A white toolbar strip across the top into which
// derived forms put their buttons (ToolBar1), Enter acting as Tab (and as a step to the next
// column inside a TDBGrid; Ctrl+Enter breaks the line in a memo), Shift+F10 and the Menu key
// opening the focused control's context menu, the focus frame shown from the start, and the
// provider-flag helpers of dataset fields.
#include "platform/data/field.h"

#include <QDialog>
#include <QStringList>

class QFrame;
class QToolBar;

namespace esc::data {
class ClientDataSet;
}

namespace esc::framework {

class TPanel;

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget* parent = nullptr);
    ~TCF_Global_Form7() override;

    // Components of the toolbar strip (owned by the form; objectName = the member's name).
    TPanel* Panel_ToolBar = nullptr;
    TPanel* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    TPanel* Panel_Separator_1 = nullptr;
    QWidget* Template_Separator1 = nullptr;

    // Height of the toolbar strip as designed: 37, for buttons 26 high.
    static constexpr int kToolbarStrip = 37;

    // The area below the toolbar strip, where derived forms put their controls.
    QWidget* clientArea() const { return client_; }
    // Fixed client size (the window has a single, non-resizable border), counting the toolbar
    // strip as designed; a taller strip (setToolbarButtonHeight) makes the window taller by as
    // much, so that the area below keeps its designed size.
    void setClientSize(int width, int height);
    // Makes the strip fit toolbar buttons `height` high (26 as designed).
    void setToolbarButtonHeight(int height);
    // How much taller than designed the strip is.
    int toolbarExtraHeight() const { return toolbarExtra_; }

    // Form-wide key preview: Enter moves to the next control (key cleared) unless the active
    // control is a TDBGrid, whose selected column moves one right with wrap-around (key kept).
    virtual void FormKeyPress(QObject* Sender, QChar& Key);

    // Sets the provider flags of each named field to exactly `Flags` and clears its Required.
    // Raises the dataset's field-not-found error at the first unknown name.
    static void SetFlagField(data::ClientDataSet& DataSet, const QStringList& Field, data::ProviderFlags Flags);
    // Marks the named fields as the key (pfInUpdate, pfInWhere, pfInKey exactly; names compared
    // case-sensitively) and removes pfInWhere from every other field. No names: nothing changes.
    static void SetFlagKey(data::ClientDataSet& DataSet, const QStringList& Keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc and Enter do not close the form or press a default button.
    void keyPressEvent(QKeyEvent* event) override;
    // The focused control shows its focus frame from the start, as after a Tab.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* client_ = nullptr;
    QSize clientSize_;
    int toolbarExtra_ = 0;
};

} // namespace esc::framework
