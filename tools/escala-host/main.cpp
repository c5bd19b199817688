// escala-host: a plain host program (no Qt) that loads the escala library with dlopen, hands it a
// connection block and calls its exports in the host's order.
#include "library/escala_exports.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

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

void usage()
{
    std::puts(
        "usage: escala-host [options]\n"
        "  --library PATH        the escala shared library (default: libescala.so beside this program's lib/)\n"
        "  --connection FILE     connection block: NAME=VALUE lines (SERVER NAME, USER NAME, PASSWORD, DEFAULT COMPANY)\n"
        "  --database PATH       embedded plant database file; builds the block with the demo user\n"
        "                        and uses the embedded driver (ESCALA_DRIVER=SQLite) unless set\n"
        "  --user U --password P user and password for --database (default: the demo user)\n"
        "  --default-company N   DEFAULT COMPANY for --database (default 1)\n"
        "  --empresa N           call SetEmpresa(N) after connecting\n"
        "  --modeless            show the report form modeless and run the library's loop until it closes\n"
        "  --no-report           do not show the report form\n"
        "  --search SQL          open the search dialog over SQL (developer aid)\n"
        "  --search-multi SQL    open the multiple-choice search dialog over SQL\n"
        "  --cycles N            load, use and unload the library N times (default 1)\n"
        "The library's settings (ESCALA_DRIVER, ESCALA_ROLE_PASSWORD, ESCALA_CONFIG) come from the environment.");
}

std::string defaultLibrary()
{
    char exe[PATH_MAX] = {0};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./escala-host");
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../lib/libescala.so";
}

template <typename F>
bool bind(Api& api, F& fn, const char* name, bool required)
{
    fn = reinterpret_cast<F>(dlsym(api.handle, name));
    if (!fn && required) {
        std::fprintf(stderr, "escala-host: export %s missing: %s\n", name, dlerror());
        return false;
    }
    return true;
}

bool reportError(const Api& api, const char* step)
{
    const char* e = api.lastError ? api.lastError() : "";
    if (e && *e) {
        std::fprintf(stderr, "escala-host: %s failed: %s\n", step, e);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string library = defaultLibrary();
    std::string block;
    std::string database, user = "ESCALA", password = "escala", defaultCompany = "1";
    std::string searchSql;
    bool searchMulti = false, modeless = false, report = true;
    bool haveEmpresa = false;
    double empresa = 0;
    int cycles = 1;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "escala-host: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") { usage(); return 0; }
        else if (a == "--library") library = next("--library");
        else if (a == "--connection") {
            const std::string path = next("--connection");
            std::ifstream f(path, std::ios::binary);
            if (!f) { std::fprintf(stderr, "escala-host: cannot read %s\n", path.c_str()); return 2; }
            std::stringstream ss;
            ss << f.rdbuf();
            block = ss.str();
        }
        else if (a == "--database") database = next("--database");
        else if (a == "--user") user = next("--user");
        else if (a == "--password") password = next("--password");
        else if (a == "--default-company") defaultCompany = next("--default-company");
        else if (a == "--empresa") { haveEmpresa = true; empresa = std::atof(next("--empresa").c_str()); }
        else if (a == "--modeless") modeless = true;
        else if (a == "--no-report") report = false;
        else if (a == "--search") { searchSql = next("--search"); searchMulti = false; }
        else if (a == "--search-multi") { searchSql = next("--search-multi"); searchMulti = true; }
        else if (a == "--cycles") cycles = std::atoi(next("--cycles").c_str());
        else { std::fprintf(stderr, "escala-host: unknown option %s\n", a.c_str()); return 2; }
    }
    // An embedded plant database file goes through the embedded driver.
    if (!database.empty() && !std::getenv("ESCALA_DRIVER"))
        setenv("ESCALA_DRIVER", "SQLite", 1);
    if (!database.empty())
        block = "SERVER NAME=" + database + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
                "\r\nDEFAULT COMPANY=" + defaultCompany + "\r\n";

    int status = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Api api;
        api.handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!api.handle) {
            std::fprintf(stderr, "escala-host: cannot load %s: %s\n", library.c_str(), dlerror());
            return 1;
        }
        if (!bind(api, api.dbSync, "DBSyncXE", true) || !bind(api, api.setEmpresa, "SetEmpresa", true) ||
            !bind(api, api.showReport, "Ex_F_REscalaAbateV6", true) || !bind(api, api.libExit, "LibExit", true)) {
            dlclose(api.handle);
            return 1;
        }
        bind(api, api.lastError, "EscalaLastError", false);
        bind(api, api.runLoop, "EscalaRunEventLoop", false);
        bind(api, api.pesquisa, "EscalaPesquisa", false);

        api.dbSync(0, 0, block.empty() ? nullptr : block.c_str());
        if (reportError(api, "DBSyncXE"))
            status = 1;
        if (status == 0 && haveEmpresa) {
            api.setEmpresa(empresa);
            if (reportError(api, "SetEmpresa"))
                status = 1;
        }
        if (status == 0 && !searchSql.empty() && api.pesquisa) {
            char out[4096] = {0};
            const int32_t n = api.pesquisa(searchSql.c_str(), searchMulti ? 1 : 0, out, sizeof out);
            if (n < 0) {
                if (!reportError(api, "EscalaPesquisa"))
                    std::puts("(cancelled)");
            } else {
                std::printf("%d value(s):\n%s", n, out);
                if (n > 0 && out[0] && out[std::strlen(out) - 1] != '\n')
                    std::puts("");
            }
        }
        if (status == 0 && report) {
            api.showReport(0, modeless ? 0 : 1);
            if (reportError(api, "Ex_F_REscalaAbateV6"))
                status = 1;
            else if (modeless && api.runLoop)
                api.runLoop();
        }
        api.libExit();
        reportError(api, "LibExit");
        dlclose(api.handle);
    }
    return status;
}
