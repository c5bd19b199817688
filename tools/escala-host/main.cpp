// escala-host: a plain host program (no Qt) that loads the escala library with dlopen, hands it a
// connection block and calls its exports in the host's order.
#include "library/escala_exports.h"
#include "platform/common/system_reason.h"
#include "process_tuning.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The pointer types are taken from the declarations in escala_exports.h through decltype, which
// evaluates nothing, so the program needs no link to the library and a changed signature reaches
// the calls in main() at compile time. The pointers hold until dlclose(), so main() makes a fresh
// Api for each cycle. The last three exports are optional and may stay null; test them before a
// call.
struct Api {
    void* handle = nullptr;
    decltype(&DBSyncXE) dbSync = nullptr;
    decltype(&SetEmpresa) setEmpresa = nullptr;
    decltype(&Ex_F_REscalaAbateV6) showReport = nullptr;
    decltype(&LibExit) libExit = nullptr;
    decltype(&EscalaLastError) lastError = nullptr;
    decltype(&EscalaRunEventLoop) runLoop = nullptr;
    decltype(&EscalaPesquisa) pesquisa = nullptr;
};

// Whether anything went to standard output.
bool g_wroteOutput = false;

void usage()
{
    // finishOutput() looks at standard output just when this is set, so whoever prints there sets
    // it.
    g_wroteOutput = true;
    // One option per line, each line starting with the option (the manual page is checked
    // against it).
    std::puts(
        "uso: escala-host [opções]\n"
        "  --library ARQUIVO     a biblioteca escala (padrão: libescala.so em ../lib ao lado deste programa)\n"
        "  --connection ARQUIVO  bloco de conexão: linhas NOME=VALOR (SERVER NAME, USER NAME, PASSWORD,\n"
        "                        DEFAULT COMPANY); até 64 KiB\n"
        "  --database ARQUIVO    banco de dados embutido da planta; monta o bloco com o usuário de\n"
        "                        demonstração e usa o driver embutido (ESCALA_DRIVER=SQLite) se não definido\n"
        "  --user U              usuário para --database (padrão: o usuário de demonstração)\n"
        "  --password S          senha para --database (padrão: a do usuário de demonstração); na linha\n"
        "                        de comando fica visível na lista de processos\n"
        "  --default-company N   DEFAULT COMPANY para --database (inteiro, padrão 1)\n"
        "  --empresa N           chama SetEmpresa(N) depois de conectar (inteiro decimal)\n"
        "  --modeless            mostra o formulário sem modo e roda o laço da biblioteca até ele fechar\n"
        "  --no-report           não mostra o formulário do relatório\n"
        "  --search SQL          abre a pesquisa sobre SQL (auxílio ao desenvolvedor)\n"
        "  --search-multi SQL    abre a pesquisa de múltipla escolha sobre SQL\n"
        "  --cycles N            carrega, usa e descarrega a biblioteca N vezes (inteiro >= 0, padrão 1)\n"
        "  --help                esta ajuda (também -h)\n"
        "  --version             a versão do programa\n"
        "As configurações da biblioteca (ESCALA_DRIVER, ESCALA_ROLE_PASSWORD, ESCALA_CONFIG) vêm do ambiente.\n"
        "Saída: 0 sucesso, 2 opções inválidas, 1 erro.");
}

// Does not return, so it serves as a guard: code after a call may rely on the condition that was
// tested. It must not be used once the library is loaded, since it leaves without LibExit.
[[noreturn]] void badOption(const std::string& message)
{
    std::fprintf(stderr, "escala-host: %s (veja --help)\n", message.c_str());
    std::exit(2);
}

// A whole number of decimal digits, without sign or blanks, up to `max`.
long long wholeNumber(const char* option, const std::string& text, long long max)
{
    // Tested before the conversion: with digits alone, and the length limited below, std::stoll
    // has nothing to throw on.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        badOption(std::string(option) + ": \"" + text + "\" não é um número inteiro não negativo.");
    // Eighteen nines still fit a long long. A longer text counts as LLONG_MAX, which is above each
    // maximum main() passes, so it is refused by the next test; this goes by length, so a long run
    // of leading zeros is refused too.
    const long long v = text.size() > 18 ? LLONG_MAX : std::stoll(text);
    if (v > max)
        badOption(std::string(option) + ": " + text + " passa do máximo " + std::to_string(max) + ".");
    return v;
}

// A value placed into the connection block: one line.
std::string blockValue(const char* option, const std::string& text)
{
    // main() joins the values as one NAME=VALUE per line, so a line break inside a value would
    // start another entry of the block.
    if (text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos)
        badOption(std::string(option) + ": o valor não pode ter quebras de linha.");
    return text;
}

// The system's reason, in Portuguese (the project's one table).
std::string reason(int err)
{
    return esc::systemReasonString(err);
}

// The connection block: at most 64 KiB, no NUL byte (the library takes a C string).
bool readBlock(const std::string& path, std::string* block)
{
    // The limit is inclusive: 65536 bytes are accepted, 65537 are not.
    constexpr size_t kMax = 64 * 1024;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "escala-host: não foi possível ler o arquivo de conexão %s: %s\n", path.c_str(),
                     reason(errno).c_str());
        return false;
    }
    std::string data;
    // Cleared so that a zero after the loop means fread gave no reason; the message then falls
    // back to EIO.
    errno = 0;
    char chunk[8192];
    size_t n;
    // fread returns 0 both at the end of the file and on an error; ferror() below tells them
    // apart.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.append(chunk, n);
        // Tested after each chunk, so a huge or endless input is dropped at most one chunk past
        // the limit: eight full chunks make 65536 bytes and pass, and a ninth that holds anything
        // is refused.
        if (data.size() > kMax) {
            std::fclose(f);
            std::fprintf(stderr, "escala-host: o arquivo de conexão %s passa do limite de 64 KiB; nada foi lido.\n",
                         path.c_str());
            return false;
        }
    }
    // Saved before fclose(), which may change errno.
    const int err = errno;
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "escala-host: não foi possível ler o arquivo de conexão %s: %s\n", path.c_str(),
                     reason(err ? err : EIO).c_str());
        return false;
    }
    // The block is handed over as a C string, so everything after a NUL byte would be silently cut
    // off.
    if (data.find('\0') != std::string::npos) {
        std::fprintf(stderr, "escala-host: o arquivo de conexão %s tem um byte nulo: não é um bloco de texto.\n",
                     path.c_str());
        return false;
    }
    *block = data;
    // The caller's string is assigned just on this path; after a failure it is as it was.
    return true;
}

std::string defaultLibrary()
{
    // readlink() does not terminate its result, so the length it returns sets the end of the
    // string.
    char exe[PATH_MAX] = {0};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./escala-host");
    // A program at /opt/x/bin/escala-host gives /opt/x/bin/../lib/libescala.so. If the link cannot
    // be read, the fallback gives ./../lib/libescala.so, which depends on the current folder.
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../lib/libescala.so";
}

// Looks up one export and stores it in `fn`, whose own type F gives the cast. A missing required
// export is reported and returns false; a missing optional one leaves `fn` null and returns true.
template <typename F>
bool bind(Api& api, F& fn, const char* name, bool required)
{
    fn = reinterpret_cast<F>(dlsym(api.handle, name));
    if (!fn && required) {
        std::fprintf(stderr, "escala-host: a biblioteca não exporta %s: %s\n", name, dlerror());
        return false;
    }
    return true;
}

// Asks the library for its last error after a step and prints it. True means that the step failed;
// a null or empty text means success. Without the EscalaLastError export nothing can be reported,
// so the step counts as successful.
bool reportError(const Api& api, const char* step)
{
    const char* e = api.lastError ? api.lastError() : "";
    if (e && *e) {
        // One line: the library's text may span several (a statement it quotes).
        std::string line;
        // Runs of blanks become one space, with none at either end: "a\r\n  b " is printed as "a
        // b".
        for (const char* p = e; *p; ++p) {
            const bool blank = *p == '\n' || *p == '\r' || *p == '\t' || *p == ' ';
            if (!blank)
                line += *p;
            else if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::fprintf(stderr, "escala-host: %s falhou: %s\n", step, line.c_str());
        return true;
    }
    return false;
}

// Standard output (the help, the search's values) checked up to its close when it was used.
bool finishOutput()
{
    if (!g_wroteOutput)
        return true; // nothing was written (a closed standard output is then no error)
    errno = 0;
    // The order matters: fflush() pushes out what stdio still holds, ferror() recalls an earlier
    // failed write, and close() can bring an error the system reports late. Nothing may be printed
    // to standard output after this.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || close(STDOUT_FILENO) != 0) {
        std::fprintf(stderr, "escala-host: não foi possível gravar na saída padrão: %s\n",
                     reason(errno ? errno : EIO).c_str());
        return false;
    }
    return true;
}

// A closed standard descriptor is reserved (on /dev/null, in the direction it is not used in), so
// that no file the library opens takes its number and a write to a closed output still fails.
void reserveStandardStreams()
{
    // Goes upwards because open() returns the lowest free number: with the lower ones already
    // filled, the new descriptor normally is `fd` itself.
    for (int fd = 0; fd <= 2; ++fd) {
        // Just EBADF means a closed descriptor; any other outcome leaves it alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int r = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (r >= 0 && r != fd) {
            dup2(r, fd);
            close(r);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must stay ahead of the first dlopen(), as must the reservation of the descriptors on the
    // next line.
    esc::tools::tuneProcess(); // before the library (and SQLite with it) is loaded
    reserveStandardStreams();
    std::string library = defaultLibrary();
    std::string block;
    std::string database, user = "ESCALA", password = "escala", defaultCompany = "1";
    std::string searchSql;
    bool searchMulti = false, modeless = false, report = true;
    bool haveEmpresa = false;
    double empresa = 0;
    int cycles = 1;

    std::string connectionFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves `i` past it, so the loop does not read the value
        // as an option. A value may itself begin with "--".
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc)
                badOption(std::string(what) + " precisa de um valor.");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage();
            // Help and version end the program at once: options after them are not looked at,
            // while a bad one before them has already ended it with status 2.
            return finishOutput() ? 0 : 1;
        }
        else if (a == "--version") {
            g_wroteOutput = true;
            std::puts("escala-host " ESCALA_VERSION);
            return finishOutput() ? 0 : 1;
        }
        else if (a == "--library") library = next("--library");
        else if (a == "--connection") connectionFile = next("--connection");
        else if (a == "--database") database = blockValue("--database", next("--database"));
        else if (a == "--user") user = blockValue("--user", next("--user"));
        else if (a == "--password") password = blockValue("--password", next("--password"));
        else if (a == "--default-company") defaultCompany = std::to_string(wholeNumber("--default-company", next("--default-company"), 999999999));
        else if (a == "--empresa") { haveEmpresa = true; empresa = double(wholeNumber("--empresa", next("--empresa"), 999999999999999)); }
        else if (a == "--modeless") modeless = true;
        else if (a == "--no-report") report = false;
        else if (a == "--search") { searchSql = next("--search"); searchMulti = false; }
        else if (a == "--search-multi") { searchSql = next("--search-multi"); searchMulti = true; }
        else if (a == "--cycles") cycles = int(wholeNumber("--cycles", next("--cycles"), INT_MAX));
        else badOption("opção desconhecida " + a + ".");
    }
    if (!connectionFile.empty() && !database.empty())
        badOption("informe --connection ou --database, não os dois.");
    if (!connectionFile.empty() && !readBlock(connectionFile, &block))
        return 1;
    // An embedded plant database file goes through the embedded driver.
    if (!database.empty() && !std::getenv("ESCALA_DRIVER"))
        setenv("ESCALA_DRIVER", "SQLite", 1);
    if (!database.empty())
        block = "SERVER NAME=" + database + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
                "\r\nDEFAULT COMPANY=" + defaultCompany + "\r\n";

    // Kept across the cycles: once a step has failed, the later cycles still load the library,
    // connect and call LibExit, but skip the steps that need status 0. With --cycles 0 the loop
    // does not run and nothing is loaded.
    int status = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Api api;
        // RTLD_NOW makes an unresolved symbol fail here, with a message, rather than at a later
        // call; RTLD_LOCAL keeps the library's symbols out of the lookup of libraries loaded
        // afterwards.
        api.handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!api.handle) {
            std::fprintf(stderr, "escala-host: não foi possível carregar %s: %s\n", library.c_str(), dlerror());
            return 1;
        }
        if (!bind(api, api.dbSync, "DBSyncXE", true) || !bind(api, api.setEmpresa, "SetEmpresa", true) ||
            !bind(api, api.showReport, "Ex_F_REscalaAbateV6", true) || !bind(api, api.libExit, "LibExit", true)) {
            dlclose(api.handle);
            return 1;
        }
        // Optional exports: the result needs no test, since a missing one just leaves its pointer
        // null.
        bind(api, api.lastError, "EscalaLastError", false);
        bind(api, api.runLoop, "EscalaRunEventLoop", false);
        bind(api, api.pesquisa, "EscalaPesquisa", false);

        // An empty block, from neither option or from an empty connection file, is passed as a
        // null pointer and not as an empty string.
        api.dbSync(0, 0, block.empty() ? nullptr : block.c_str());
        if (reportError(api, "DBSyncXE"))
            status = 1;
        if (status == 0 && haveEmpresa) {
            api.setEmpresa(empresa);
            if (reportError(api, "SetEmpresa"))
                status = 1;
        }
        if (status == 0 && !searchSql.empty() && !api.pesquisa) {
            std::fprintf(stderr, "escala-host: a biblioteca não exporta EscalaPesquisa\n");
            status = 1;
        }
        if (status == 0 && !searchSql.empty() && api.pesquisa) {
            char out[4096] = {0};
            const int32_t n = api.pesquisa(searchSql.c_str(), searchMulti ? 1 : 0, out, sizeof out);
            // Set just when one of the branches below will print: the values, or the cancelled
            // line when there is no error text. A search that fails with a message leaves standard
            // output unused, and a closed one is then no second error.
            if (n >= 0 || !api.lastError || !*api.lastError())
                g_wroteOutput = true;
            // A negative count stands for both failure and cancellation; the library's error text
            // tells which.
            if (n < 0) {
                if (reportError(api, "EscalaPesquisa"))
                    status = 1;
                else
                    std::puts("(cancelada)");
            } else {
                std::printf("%d valor(es):\n%s", n, out);
                // Ends the last value's line when the library did not, so that later output starts
                // on a line of its own.
                if (n > 0 && out[0] && out[std::strlen(out) - 1] != '\n')
                    std::puts("");
            }
        }
        if (status == 0 && report) {
            // The second argument is 1 for a modal form. With 0 the call does not wait for the
            // form, so the library's loop has to run before LibExit.
            api.showReport(0, modeless ? 0 : 1);
            if (reportError(api, "Ex_F_REscalaAbateV6"))
                status = 1;
            else if (modeless && api.runLoop)
                api.runLoop();
        }
        // Called after failed steps as well, and before dlclose(), while the library's code is
        // still mapped. An error here is printed but does not change the exit status.
        api.libExit();
        reportError(api, "LibExit");
        dlclose(api.handle);
    }
    if (!finishOutput())
        status = 1;
    return status;
}
