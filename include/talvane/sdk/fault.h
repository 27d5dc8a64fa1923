/* The run-time error of compiled Structured Text, logged once per place.
 *
 * A division or MOD by zero, an array index out of range and the like do not
 * stop the cycle: the operation gives its documented fallback (0, no write)
 * and the place that failed logs ONE error record at level LOG_CRITICAL,
 * "<POU> line <N>: <what>", the first time it fails after each start of the
 * runtime. Later failures of the same place stay silent until the next start,
 * so a fault in a loop or in every cycle cannot flood the log.
 *
 * Generated code keeps one static site per place, zero-initialised apart
 * from its description:
 *
 *     static TalvaneStSite site_12 = TALVANE_ST_SITE("PROGRAM0", 12, "division by zero");
 *     ... talvane::st::div(a, b, &site_12) ...
 *
 * and the helpers (or the code itself) call talvane_st_fault(&site) where the
 * place fails. The site remembers the start at which it last logged: the
 * runtime counts its starts, and a site whose count differs logs again. No
 * allocation, no lock beyond the log's own reservation; safe on the cycle
 * thread. A site is only ever touched by the cycle thread (every task runs
 * there), so it needs no lock of its own. Valid C and C++. */
#ifndef TALVANE_SDK_FAULT_H
#define TALVANE_SDK_FAULT_H

#include <stdint.h>

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

typedef struct TalvaneStSite {
    const char *pou;   /* the POU the place is in (program, block or function name) */
    uint32_t line;     /* its line in the source */
    const char *what;  /* what went wrong, e.g. "division by zero" */
    uint32_t logged;   /* the start at which the place last logged; 0: never */
} TalvaneStSite;

#define TALVANE_ST_SITE(pou, line, what) {(pou), (line), (what), 0u}

#ifdef __cplusplus
/* The site of one place as an expression, for generated C++: each expansion
 * is a lambda of its own with its own static site (constant-initialised, so
 * no guard, no lock), and gives that site's address:
 *     talvane::st::div(a, b, TALVANE_ST_FAULT_SITE("PROGRAM0", 12))
 * TALVANE_ST_FAULT_SITE says "division by zero" (DIV, MOD and TIME / n);
 * TALVANE_ST_FAULT_SITE_WHAT names another fault. */
#define TALVANE_ST_FAULT_SITE_WHAT(pou, line, what)                   \
    ([]() -> TalvaneStSite * {                                        \
        static TalvaneStSite talvane_site__ = TALVANE_ST_SITE(pou, line, what); \
        return &talvane_site__;                                       \
    }())
#define TALVANE_ST_FAULT_SITE(pou, line) TALVANE_ST_FAULT_SITE_WHAT(pou, line, "division by zero")
#endif

/* Logs the site's record unless it already did since the current start.
 * A null site logs nothing. Returns 1 when it logged, 0 otherwise. */
int talvane_st_fault(TalvaneStSite *site);

TALVANE_EXTERN_C_END

#endif
