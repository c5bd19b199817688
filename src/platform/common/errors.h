#pragma once
// Exception types shared by every layer of the library.
#include <QString>
#include <QByteArray>
#include <exception>

namespace esc {

// Base of every error the library raises. Carries a user-facing text.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : msg_(std::move(message)), utf8_(msg_.toUtf8()) {}
    const QString& message() const noexcept { return msg_; }
    const char* what() const noexcept override { return utf8_.constData(); }
private:
    QString msg_;
    QByteArray utf8_;
};

// Silent abort: stops a handler without any message; the application's handler swallows it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// An error reported by the database or the database layer (connect, prepare, execute).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A field, parameter or list index that does not exist, or a value that does not convert.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace esc
