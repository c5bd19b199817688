#pragma once
// Small routines that ask the open database session for the company logo, the session company
// and the server clock. Each runs one statement on the main connection through a temporary query.
#include <QImage>
#include <QVariant>
#include <memory>

// A new bitmap with the session company's logo, or nothing. Never raises.
std::unique_ptr<QImage> GetLogotipoEmpresa();

// The session company code as a 32-bit integer variant (null reads as 0). Errors reach the caller.
QVariant GetEmpresaAtual();

// The server's date-time as a day count with the time of day as fraction. Errors reach the caller.
double GetDataHoraServidor();
