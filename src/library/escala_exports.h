/* The library's face to its host: plain C exports, loadable with dlopen/LoadLibrary. */
#ifndef ESCALA_EXPORTS_H
#define ESCALA_EXPORTS_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(_M_IX86) || defined(__i386__)
#    define ESCALA_CALL __stdcall
#  else
#    define ESCALA_CALL
#  endif
#  if defined(ESCALA_BUILDING_LIBRARY)
#    define ESCALA_API __declspec(dllexport)
#  else
#    define ESCALA_API __declspec(dllimport)
#  endif
#else
#  define ESCALA_CALL
#  define ESCALA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Takes over the connection parameters (NAME=VALUE lines: SERVER NAME, USER NAME, PASSWORD,
   DEFAULT COMPANY) and opens the main connection. The first two arguments are ignored. */
ESCALA_API void ESCALA_CALL DBSyncXE(int32_t reserved1, int32_t reserved2, const char* params);

/* Sets the session company of the connection. The code is a whole number from -2147483648 to
   2147483647; any other value (a fraction, NaN, an infinity, beyond that range) is refused before
   anything changes. */
ESCALA_API void ESCALA_CALL SetEmpresa(double codigo_empresa);

/* Creates the slaughter schedule report form and shows it: modal when `modal` is non-zero
   (after the server clock check), modeless otherwise. The first argument is ignored. */
ESCALA_API void ESCALA_CALL Ex_F_REscalaAbateV6(int32_t reserved, uint8_t modal);

/* Releases the library-wide objects. A second call does nothing. */
ESCALA_API void ESCALA_CALL LibExit(void);

/* Errors: no exception leaves an export. Each export above clears the last error when it starts
   and records the error text when it fails; the host reads it right after the call.
   Returns "" when the last call succeeded. UTF-8, Portuguese; valid until the thread's next export
   call. The last error is kept per thread, and this function may be called from any thread.

   Threads: every other export runs only on the thread that loaded the library (the host's GUI
   thread); called from any other thread it does nothing and records a refusal as that thread's
   last error. */
ESCALA_API const char* ESCALA_CALL EscalaLastError(void);

/* For hosts without an event loop of their own: runs the library's event loop until none of the
   library's windows is visible any more (modeless report forms). Returns at once when none is. */
ESCALA_API void ESCALA_CALL EscalaRunEventLoop(void);

/* Developer aid: opens the library's search dialog (multiple != 0: the multiple-choice one) over
   `sql` on the main connection and writes the chosen value(s), one per line, into `out`
   (at most out_size bytes, zero-terminated). Returns the number of values, -1 when cancelled
   or on error (see EscalaLastError). */
ESCALA_API int32_t ESCALA_CALL EscalaPesquisa(const char* sql, int32_t multiple, char* out, int32_t out_size);

#ifdef __cplusplus
}
#endif

#endif
