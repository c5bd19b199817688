#pragma once
// The connection parameter block that the host passes to DBSyncXE: NAME=VALUE lines.
#include <QString>
#include <QStringList>

namespace esc::data { class Connection; }

namespace escala {

class ConnectionBlock {
public:
    // `text` is zero-terminated 8-bit text in the system code page; nullptr is an empty block.
    static ConnectionBlock fromHost(const char* text);
    explicit ConnectionBlock(const QString& text = {});

    // Value of the first line whose name (text before the first "=") equals `name` without
    // regard to case; "" when there is none. Values are not trimmed.
    QString value(const QString& name) const;
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

// Takes the block over into a connection's parameters: Database, User_Name, Password and
// "DEFAULT COMPANY" (an empty value removes that entry).
void applyConnectionBlock(esc::data::Connection& c, const ConnectionBlock& block);

} // namespace escala
