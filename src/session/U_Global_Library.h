#pragma once
// The database session module: the one place where the library holds its database connection.
#include "platform/data/connection.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

// Grid style objects of the module's style repository. Nothing in the library uses them; they are
// kept as plain values so forms of the suite can find them by name.
struct TcxStyle {
    QString name;
    QColor color;
    QColor textColor;
    QFont font;
};

struct TcxStyleSheet {
    QString name;
    QString caption;
    bool banded = false;
};

struct TcxStyleRepository {
    QString name;
    std::array<TcxStyle, 23> styles; // cxStyle2 .. cxStyle23, cxStyle1
};

struct TImageList {
    QString name;
    int width = 48;
    int height = 70;
};

class TGlobal_Library : public QObject {
    Q_OBJECT
public:
    explicit TGlobal_Library(QObject* owner = nullptr);
    ~TGlobal_Library() override;

    // Members in declaration order.
    TcxStyleRepository Main_StyleRepository;
    TcxStyleSheet Default;
    TcxStyleSheet Default2;
    esc::data::Connection* SQLconectionThreads;
    TImageList ImageListPneus;
    TImageList ImageListVeiculos;
    esc::data::Connection* DBXConnection;

    // Handlers.
    void FormCreate();
    void DBXConnectionAfterConnect(esc::data::Connection& sender);
    void SQLconectionThreadsBeforeConnect(esc::data::Connection& sender);

    // Sets the session company of the open (or on-demand opened) main connection. A value that is
    // not a company code (isCompanyCode) is refused before anything reaches the database.
    void SetEmpresa(double codigo_empresa);

    // Company code from a "DEFAULT COMPANY" text: the locale's decimal separator; 0 when empty
    // or not a number.
    static double parseDefaultCompany(const QString& text);
};

// The session module instance, created by LibInit and released by LibExit.
extern TGlobal_Library* Global_Library;

// A company code is a whole number that a 32-bit signed integer holds: the session company is read
// back as one (GetEmpresaAtual), so any other value would be a different company, or none, later.
bool isCompanyCode(double value);
// Raises EConvertError, naming the value and the range, when `value` is not a company code.
void checkCompanyCode(double value);

// The main connection; raises EDatabaseError when the session module does not exist.
esc::data::Connection& mainConnection();
