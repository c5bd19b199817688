#pragma once
// Exception types shared by every layer of the library.
//
// An error carries a short main text for the user (Portuguese: a sentence that says what failed,
// then, on the next line, the cause, e.g. the database's own message as the database gave it) and
// separate details for the curious (the statement that failed). The main text is what a message
// box shows and what the host reads; the details go only into a box's details area. Neither ever
// holds a secret.
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <exception>
#include <utility>

namespace esc {

// Base of every error the library raises.
class Exception : public std::exception {
public:
    explicit Exception(QString message, QString details = {})
        : headline_(std::move(message)), details_(std::move(details)) { compose(); }

    // Main text: the headline, then the cause on the following line(s) when there is one.
    const QString& message() const noexcept { return msg_; }
    // The sentence that says what failed (the first line of the main text).
    const QString& headline() const noexcept { return headline_; }
    // Why it failed (the database's own message, or the error of a lower layer); "" when none.
    const QString& cause() const noexcept { return cause_; }
    // Technical details (the statement that failed); "" when there are none.
    const QString& details() const noexcept { return details_; }
    // The main text on one line (its lines joined with a blank), for a command line's error line.
    QString singleLine() const
    {
        QStringList parts;
        for (const QString& l : msg_.split(QLatin1Char('\n')))
            if (const QString t = l.trimmed(); !t.isEmpty())
                parts << t;
        return parts.join(QLatin1Char(' '));
    }
    const char* what() const noexcept override { return utf8_.constData(); }
    // The same error under a sentence of the caller's that says what failed.
    Exception withContext(const QString& sentence) const
    {
        QString h, c;
        contextInto(sentence, h, c);
        return Exception(h, c, details_, false);
    }

protected:
    Exception(QString headline, QString cause, QString details, bool generic)
        : headline_(std::move(headline)), cause_(std::move(cause)), details_(std::move(details)), generic_(generic)
    {
        compose();
    }
    // The parts of this error under `sentence`: a generic headline gives way to it, a specific
    // one moves into the cause together with the old cause.
    void contextInto(const QString& sentence, QString& headline, QString& cause) const
    {
        headline = sentence;
        cause = generic_ ? cause_ : msg_;
    }
    bool generic() const noexcept { return generic_; }

private:
    void compose()
    {
        msg_ = cause_.isEmpty() ? headline_ : headline_ + QLatin1Char('\n') + cause_;
        utf8_ = msg_.toUtf8();
    }
    QString headline_;
    QString cause_;
    QString details_;
    bool generic_ = false;
    QString msg_;
    QByteArray utf8_;
};

// Silent abort: stops a handler without any message; the application's handler swallows it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operação cancelada.")) {}
};

// An error reported by the database or the database layer (connect, prepare, execute).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;

    // A statement the database refused: `headline` is the layer's generic sentence (a caller's
    // context replaces it), `databaseMessage` the database's text as it gave it, `statement`
    // the statement for the details ("" for a statement that carries a secret).
    static EDatabaseError fromDatabase(QString headline, QString databaseMessage, QString statement)
    {
        return EDatabaseError(std::move(headline), std::move(databaseMessage), std::move(statement), true);
    }

    EDatabaseError withContext(const QString& sentence) const
    {
        QString h, c;
        contextInto(sentence, h, c);
        return EDatabaseError(h, c, details(), false);
    }

private:
    EDatabaseError(QString headline, QString cause, QString details, bool generic)
        : Exception(std::move(headline), std::move(cause), std::move(details), generic) {}
};

// A field, parameter or list index that does not exist, or a value that does not convert.
class EConvertError : public Exception {
public:
    using Exception::Exception;

    EConvertError withContext(const QString& sentence) const
    {
        QString h, c;
        contextInto(sentence, h, c);
        return EConvertError(h, c, details());
    }

private:
    EConvertError(QString headline, QString cause, QString details)
        : Exception(std::move(headline), std::move(cause), std::move(details), false) {}
};

// Runs f; an error of the library leaves it under `sentence`, which says what failed
// ("Não foi possível abrir a lista de linhas de produção."). EAbort passes unchanged.
template <class F>
decltype(auto) inContext(const QString& sentence, F&& f)
{
    try {
        return std::forward<F>(f)();
    } catch (const EAbort&) {
        throw;
    } catch (const EDatabaseError& e) {
        throw e.withContext(sentence);
    } catch (const EConvertError& e) {
        throw e.withContext(sentence);
    } catch (const Exception& e) {
        throw e.withContext(sentence);
    }
}

} // namespace esc
