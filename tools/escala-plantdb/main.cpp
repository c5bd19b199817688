// escala-plantdb: builds embedded plant databases (demo, from a data script, synthetic) and
// shifts their server clock.
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/common/settings.h"
#include "process_tuning.h"
#include "tool_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A role password is a line; a file much larger than that is not a password file.
constexpr qint64 kMaxPasswordFile = 4096;

// One option per line, each line starting with the option (the manual page is checked against it).
const char* kUsage =
    "uso:\n"
    "  escala-plantdb create --demo SAIDA [--today AAAA-MM-DD] [SENHA_DO_PAPEL]\n"
    "  escala-plantdb create --from DADOS.sql SAIDA [SENHA_DO_PAPEL]\n"
    "  escala-plantdb create --synthetic DIAS LOTES_POR_DIA SAIDA [--today AAAA-MM-DD] [SENHA_DO_PAPEL]\n"
    "  escala-plantdb clock BANCO SEGUNDOS\n"
    "  escala-plantdb --help | --version\n"
    "SENHA_DO_PAPEL: --role-password-file ARQUIVO | --role-password-file - | --role-password SENHA\n"
    "\n"
    "create: cria um banco de dados da planta: SAIDA e um arquivo por esquema ao lado dele\n"
    "(SAIDA.vardo, SAIDA.vardo_pec, ...). Nenhum arquivo existente é sobrescrito; uma criação que\n"
    "falha ou é interrompida (SIGINT, SIGTERM) não deixa arquivo algum.\n"
    "  --demo                uma planta realista em torno de hoje (ou de --today)\n"
    "  --from DADOS.sql      o esquema, depois o script de dados SQL (sintaxe SQLite, tabelas com\n"
    "                        o esquema; até 256 MiB, cada instrução até 16 MiB)\n"
    "  --synthetic DIAS LOTES_POR_DIA\n"
    "                        DIAS dias (1 a 36600) terminando hoje (ou em --today), LOTES_POR_DIA\n"
    "                        lotes (1 a 1000000) em cada; determinístico, para benchmarks\n"
    "  --today AAAA-MM-DD    o dia tomado por hoje (padrão: a data local)\n"
    "  --role-password-file ARQUIVO\n"
    "                        a senha do papel VARDO_USER (guardada como hash com sal), lida da\n"
    "                        primeira linha de ARQUIVO ('-': da entrada padrão; uma quebra de\n"
    "                        linha no fim é descartada)\n"
    "  --role-password SENHA o mesmo na linha de comando, onde outros usuários da máquina a veem\n"
    "                        na lista de processos; prefira --role-password-file\n"
    "Sem nenhuma das duas: a configuração role_password (ESCALA_ROLE_PASSWORD ou o arquivo de\n"
    "configuração). Sem senha nada é criado.\n"
    "\n"
    "clock: acerta o relógio do servidor (SYSDATE) de BANCO para o relógio local mais SEGUNDOS\n"
    "(inteiro, negativo para o passado; a data resultante fica entre os anos 1 e 9999).\n"
    "\n"
    "outras:\n"
    "  --help                esta ajuda (também -h)\n"
    "  --version             a versão do programa\n"
    "\n"
    "Todo banco tem o usuário ESCALA com a senha escala (credenciais de demonstração).\n"
    "Saída: 0 sucesso, 2 opções inválidas, 1 erro.\n";

// Returns the exit status, so a caller can write `return fail(...)`. simplified() folds line
// breaks and runs of blanks, which keeps the message on one line.
int fail(const QString& message)
{
    std::fprintf(stderr, "escala-plantdb: %s\n", message.simplified().toUtf8().constData());
    return 1;
}

// Like fail(), but with the status for bad options and a pointer to the help.
int usageError(const QString& message)
{
    std::fprintf(stderr, "escala-plantdb: %s (veja --help)\n", message.simplified().toUtf8().constData());
    return 2;
}

// A whole number of decimal digits, without sign or blanks, within [low, high].
bool wholeNumber(const QString& text, qint64 low, qint64 high, qint64* out)
{
    // Eighteen digits always fit a qint64, so the conversion below needs no overflow check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch())
        return false;
    *out = text.toLongLong();
    // `*out` is already written when the range test fails; use it just after a true result.
    return *out >= low && *out <= high;
}

// The signal that interrupted a creation (0: none).
volatile sig_atomic_t g_signal = 0;

// Runs as a signal handler, at any point of the creation, so it may do just what is allowed there:
// store a sig_atomic_t and call interruptCreation(). The number is stored first, so dispatch()
// finds it when the creation stops with CreationInterrupted.
void onInterrupt(int sig)
{
    g_signal = sig;
    plantdb::interruptCreation(); // the next step of the creation fails and removes its files
}

// Called right before the creation starts. Until then the signals keep the action they had, so
// waiting for a password on standard input can be interrupted in the usual way.
void interruptCreationOnSignals()
{
    // SA_RESETHAND: a second signal ends the process at once.
    esc::tools::onInterruptSignals(onInterrupt, SA_RESETHAND);
}

// Checks, before anything is made, that a file is there to be read (without opening it: it may
// be a pipe whose writer must not see its reader go away).
void checkReadable(const QString& path, const QString& what)
{
    // The system calls below need the name in the file system's encoding, not as UTF-16.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // access() is tried just when stat() succeeded, so errno belongs to the call that failed.
    if (::stat(name.constData(), &st) != 0 || ::access(name.constData(), R_OK) != 0)
        throw esc::Exception(QStringLiteral("Não foi possível ler %1 %2: %3.").arg(what, path, esc::tools::systemReason(errno)));
    // A folder can pass the read test above, so it needs a refusal of its own.
    if (S_ISDIR(st.st_mode))
        throw esc::Exception(QStringLiteral("Não foi possível ler %1 %2: é uma pasta.").arg(what, path));
}

// Accepts exactly one line, with or without its line break. Problems are thrown as esc::Exception
// naming the source, which dispatch() turns into exit status 1, before anything is created.
QString passwordFromFile(const QString& path)
{
    QByteArray text = esc::tools::readBounded(path, kMaxPasswordFile, QStringLiteral("o arquivo da senha do papel"));
    // Drops one line break at most: "abc\r\n" becomes "abc", while "abc\n\n" becomes "abc\n" and
    // is refused below as more than one line. Blanks are kept as part of the password.
    if (text.endsWith('\n'))
        text.chop(text.endsWith("\r\n") ? 2 : 1);
    const QString where = path == QLatin1String("-") ? QStringLiteral("a entrada padrão") : path;
    if (text.contains('\0'))
        throw esc::Exception(QStringLiteral("A senha do papel lida de %1 tem um byte nulo.").arg(where));
    if (text.contains('\n'))
        throw esc::Exception(QStringLiteral("A senha do papel lida de %1 tem mais de uma linha.").arg(where));
    // Tested after the line break is dropped, so a file holding just a line break counts as empty.
    if (text.isEmpty())
        throw esc::Exception(QStringLiteral("A senha do papel lida de %1 está vazia; nada foi criado.").arg(where));
    return QString::fromUtf8(text);
}

// Works in the order of cost: the whole command line first (status 2), then standard output, the
// password and the script (status 1), and the creation last, so that each foreseeable refusal
// comes before a file is made. `args` is a copy that the parsing uses up from the front.
int create(QStringList args)
{
    QString mode, rolePassword, rolePasswordFile, fromScript;
    bool rolePasswordGiven = false;
    QDate today = QDate::currentDate();
    QStringList positional;
    // Takes a file name from the front of `args`. An empty one, or one that begins with "--", is
    // refused as a forgotten value followed by the next option; a single "-" passes, as the
    // password file needs.
    auto fileValue = [&](QString* out) -> bool {
        if (args.isEmpty() || args.first().startsWith(QLatin1String("--")) || args.first().isEmpty())
            return false;
        *out = args.takeFirst();
        return true;
    };
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--demo") || a == QLatin1String("--synthetic") || a == QLatin1String("--from")) {
            if (!mode.isEmpty())
                return usageError(QStringLiteral("escolha só uma de --demo, --from, --synthetic."));
            // Keeps the option without its dashes, "--demo" as "demo"; the tests and messages
            // below use this form.
            mode = a.mid(2);
            if (mode == QLatin1String("from") && !fileValue(&fromScript))
                return usageError(QStringLiteral("--from precisa do arquivo do script (um arquivo de nome começado por "
                                                 "'--' se escreve ./--nome)."));
        } else if (a == QLatin1String("--role-password")) {
            // Does not go through fileValue(), because a password may well begin with "--".
            if (args.isEmpty())
                return usageError(QStringLiteral("--role-password precisa da senha."));
            if (rolePasswordGiven)
                return usageError(QStringLiteral("informe a senha do papel uma vez só."));
            rolePassword = args.takeFirst();
            // Recorded apart from the text, so that an empty password given on purpose does not
            // fall back to the settings; it is refused further down.
            rolePasswordGiven = true;
        } else if (a == QLatin1String("--role-password-file")) {
            if (!fileValue(&rolePasswordFile))
                return usageError(QStringLiteral("--role-password-file precisa de um arquivo ou de '-'."));
            // The same flag serves both options, so the two together are refused just like one of
            // them repeated.
            if (rolePasswordGiven)
                return usageError(QStringLiteral("informe a senha do papel uma vez só."));
            rolePasswordGiven = true;
        } else if (a == QLatin1String("--today")) {
            if (args.isEmpty())
                return usageError(QStringLiteral("--today precisa de uma data."));
            const QString text = args.takeFirst();
            today = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            // A date that has the right form but does not exist, such as 2023-02-30, is invalid
            // too.
            if (!today.isValid())
                return usageError(QStringLiteral("--today: \"%1\" não é uma data AAAA-MM-DD.").arg(text));
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("opção desconhecida %1.").arg(a));
        } else {
            // Collected here and interpreted after the loop, so options may stand before, between
            // or after these arguments.
            positional << a;
        }
    }
    if (mode.isEmpty())
        return usageError(QStringLiteral("create precisa de --demo, --from ou --synthetic."));
    // The values of --synthetic are plain arguments: in "--synthetic 30 200 planta.db" the option
    // takes none itself and the three land in `positional`.
    const int expected = mode == QLatin1String("synthetic") ? 3 : 1;
    if (positional.size() != expected)
        return usageError(mode == QLatin1String("synthetic")
                              ? QStringLiteral("create --synthetic espera DIAS LOTES_POR_DIA SAIDA.")
                              : QStringLiteral("create --%1 espera um arquivo de saída.").arg(mode));
    qint64 days = 0, lots = 0;
    if (mode == QLatin1String("synthetic")) {
        if (!wholeNumber(positional[0], 1, plantdb::kMaxSyntheticDays, &days))
            return usageError(QStringLiteral("--synthetic: DIAS \"%1\" deve ser um inteiro de 1 a %2.")
                                  .arg(positional[0])
                                  .arg(plantdb::kMaxSyntheticDays));
        if (!wholeNumber(positional[1], 1, plantdb::kMaxSyntheticLotsPerDay, &lots))
            return usageError(QStringLiteral("--synthetic: LOTES_POR_DIA \"%1\" deve ser um inteiro de 1 a %2.")
                                  .arg(positional[1])
                                  .arg(plantdb::kMaxSyntheticLotsPerDay));
    }
    // The closing line goes to standard output: a closed one fails before anything is made.
    if (esc::tools::standardOutputClosed())
        return fail(QStringLiteral("Não foi possível gravar na saída padrão: ela está fechada; nada foi criado."));
    if (!rolePasswordFile.isEmpty()) {
        rolePassword = passwordFromFile(rolePasswordFile);
    } else if (!rolePasswordGiven) {
        // The settings are loaded just when neither password option was given, so a problem in
        // them cannot disturb a command that does not need them.
        const auto setting = esc::Settings::load().rolePassword;
        if (setting)
            rolePassword = *setting;
    }
    // Catches both an empty --role-password and a setting that is absent or empty; an empty
    // password file was already refused with its own message.
    if (rolePassword.isEmpty())
        return fail(QStringLiteral("sem senha do papel: use --role-password-file ou defina ESCALA_ROLE_PASSWORD "
                                   "(ou role_password em %1); nada foi criado.")
                        .arg(esc::Settings::configFilePath()));
    if (mode == QLatin1String("from"))
        checkReadable(fromScript, QStringLiteral("o script"));
    // The output is the last argument in both forms, after the two numbers or alone.
    const QString out = positional.last();
    QElapsedTimer timer;
    timer.start();
    // From here on a first signal does not end the process: it makes the creation fail, and the
    // creation removes its files. Anything that may wait long without checking for the
    // interruption belongs above this line.
    interruptCreationOnSignals();
    if (mode == QLatin1String("demo"))
        plantdb::createDemo(out, rolePassword, today);
    else if (mode == QLatin1String("from"))
        plantdb::createFromScript(out, rolePassword, fromScript);
    else
        plantdb::createSynthetic(out, rolePassword, int(days), int(lots), today);
    qint64 bytes = 0;
    // One creation makes several files, the main one and one per schema, so the size printed is
    // the sum over all of them.
    const QStringList files = plantdb::databaseFiles(out);
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    // The line may still be in stdio's buffer on return; a failed write shows up in
    // finishStandardOutput(), called by main().
    std::printf("criado %s (%d arquivos, %lld bytes) em %lld ms\n", out.toUtf8().constData(), int(files.size()),
                bytes, timer.elapsed());
    return 0;
}

// Prints nothing on success; failures of setClockOffset() reach dispatch() as exceptions.
int clock(const QStringList& args)
{
    if (args.size() != 2)
        return usageError(QStringLiteral("clock espera BANCO SEGUNDOS."));
    static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]+$"));
    const auto [low, high] = plantdb::clockOffsetRange();
    // The form is tested before the size, so that "abc" is told it is not a number and a number
    // too large is told the range.
    if (!integer.match(args[1]).hasMatch())
        return usageError(QStringLiteral("clock: SEGUNDOS \"%1\" deve ser um número inteiro (de %2 a %3).")
                              .arg(args[1])
                              .arg(low)
                              .arg(high));
    bool ok = false;
    // `ok` covers what the pattern lets through: a number of twenty nines has the right form but
    // overflows a qint64, and gets the same message as one outside the range.
    const qint64 seconds = args[1].toLongLong(&ok);
    if (!ok || seconds < low || seconds > high)
        return usageError(QStringLiteral("clock: SEGUNDOS %1 levaria a data do servidor para fora dos anos 1 a 9999 "
                                         "(de %2 a %3 a partir de agora).")
                              .arg(args[1])
                              .arg(low)
                              .arg(high));
    plantdb::setClockOffset(args[0], seconds);
    return 0;
}

// Chooses the command by the first argument and turns whatever it throws into a message and an
// exit status, so the commands need no handlers of their own.
int dispatch(QStringList args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("falta o comando."));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::fputs("escala-plantdb " ESCALA_VERSION "\n", stdout);
        return 0;
    }
    try {
        if (command == QLatin1String("create"))
            return create(args);
        if (command == QLatin1String("clock"))
            return clock(args);
    } catch (const plantdb::CreationInterrupted& e) {
        // Prints the message just for its effect; the status is given by the signal below.
        fail(e.message());
        // Ends by the signal that asked for it, as the caller expects from an interrupted command.
        const int sig = g_signal ? int(g_signal) : SIGINT;
        // Death by a signal does not flush stdio, so the message is pushed out first.
        std::fflush(stderr);
        // SA_RESETHAND has reset just the signal that arrived; with the SIGINT fallback the
        // handler could still be installed, and raise() would call it instead of ending the
        // process.
        signal(sig, SIG_DFL);
        raise(sig);
        // Reached just if raise() comes back, for example with the signal blocked.
        return 1;
    } catch (const esc::Exception& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return usageError(QStringLiteral("comando desconhecido %1.").arg(command));
}

} // namespace

int main(int argc, char** argv)
{
    esc::tools::tuneProcess();
    // Before QCoreApplication, so that no descriptor Qt opens can take the number of a closed
    // standard one.
    esc::tools::prepareProcess();
    QCoreApplication app(argc, argv);
    int status = dispatch(app.arguments().mid(1));
    QString error;
    // finishStandardOutput() stands first in the condition so that it runs whatever the status.
    // Its failure turns a success into status 1; a command that already failed keeps its own
    // status and message.
    if (!esc::tools::finishStandardOutput(&error) && status == 0)
        status = fail(error);
    return status;
}
