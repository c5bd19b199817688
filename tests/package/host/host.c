/* A host program built against the installed escala: linked to the library, or loading it with
   dlopen from ESCALA_LIBRARY. Connects to an embedded plant database, sets the company, releases
   the library and prints the file the library was loaded from.
     host DATABASE */
#define _GNU_SOURCE
#include <escala/escala_exports.h>

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>

/* The file of the loaded object named libescala.so. */
static int find_library(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    const char* slash = strrchr(info->dlpi_name, '/');
    if (slash && strcmp(slash + 1, "libescala.so") == 0) {
        *(const char**)data = info->dlpi_name;
        return 1;
    }
    return 0;
}

static int failed(const char* step, const char* (*last_error)(void))
{
    const char* e = last_error();
    if (e && *e) {
        fprintf(stderr, "host: %s: %s\n", step, e);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: host DATABASE\n");
        return 2;
    }
#ifdef ESCALA_LIBRARY
    void* lib = dlopen(ESCALA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "host: %s\n", dlerror());
        return 1;
    }
    void (*db_sync)(int32_t, int32_t, const char*) = (void (*)(int32_t, int32_t, const char*))dlsym(lib, "DBSyncXE");
    void (*set_empresa)(double) = (void (*)(double))dlsym(lib, "SetEmpresa");
    void (*lib_exit)(void) = (void (*)(void))dlsym(lib, "LibExit");
    const char* (*last_error)(void) = (const char* (*)(void))dlsym(lib, "EscalaLastError");
    if (!db_sync || !set_empresa || !lib_exit || !last_error) {
        fprintf(stderr, "host: the library lacks an export\n");
        return 1;
    }
#else
    void (*db_sync)(int32_t, int32_t, const char*) = DBSyncXE;
    void (*set_empresa)(double) = SetEmpresa;
    void (*lib_exit)(void) = LibExit;
    const char* (*last_error)(void) = EscalaLastError;
#endif
    char block[4096];
    snprintf(block, sizeof block, "SERVER NAME=%s\nUSER NAME=ESCALA\nPASSWORD=escala\nDEFAULT COMPANY=1\n", argv[1]);
    db_sync(0, 0, block);
    if (failed("DBSyncXE", last_error))
        return 1;
    set_empresa(1);
    if (failed("SetEmpresa", last_error))
        return 1;
    const char* file = NULL;
    dl_iterate_phdr(find_library, &file);
    if (!file) {
        fprintf(stderr, "host: libescala.so is not loaded\n");
        return 1;
    }
    printf("%s\n", file);
    lib_exit();
    if (failed("LibExit", last_error))
        return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
