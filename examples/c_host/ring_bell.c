/* A small host in C: starts the bell application, forces RING_REQUEST to
 * TRUE through the debugger, traces BELL_OUT and prints it as it changes,
 * then stops. It uses only the calls of talvane/host.h, in the documented
 * order, and finds the variables' indexes in the names file.
 *
 *   ring_bell [--names FILE] [SECONDS]
 *
 * Exits 0 when the bell rang (BELL_OUT rose at least once), 1 otherwise. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talvane/host.h"

#ifndef TALVANE_NAMES_FILE
#define TALVANE_NAMES_FILE "talvane.variables.csv"
#endif

/* One line of the names file: index,path,iec_type,type_code,size,retain,location
 * (location empty for a variable declared at none; files of older builds end
 * at retain, or at size), then, for an application with enumerations,
 * labels (NAME=VALUE pairs joined by ';', empty for the other entries). A
 * field with a comma or a quote is in double quotes, with a quote inside
 * doubled, as CSV writes it: "RES0.INSTANCE0.M[1,2]". */
typedef struct Variable {
    const char *path;
    long index;
    long size;
} Variable;

/* Copies the CSV field at *cursor into out (at most size - 1 characters) and
 * moves *cursor past it and its comma; returns 1 when the line goes on
 * after it, 0 at its end, -1 when the field is malformed or too long. */
static int next_field(const char **cursor, char *out, size_t size) {
    const char *p = *cursor;
    size_t n = 0;
    if (*p == '"') {
        for (++p;; ++p) {
            if (*p == '\0') return -1; /* not closed */
            if (*p == '"') {
                if (p[1] != '"') break;
                ++p; /* a doubled quote is one quote */
            }
            if (n + 1 >= size) return -1;
            out[n++] = *p;
        }
        ++p;
        if (*p != ',' && *p != '\0') return -1; /* text after the closing quote */
    } else {
        for (; *p != ',' && *p != '\0'; ++p) {
            if (*p == '"' || n + 1 >= size) return -1;
            out[n++] = *p;
        }
    }
    out[n] = '\0';
    if (*p == '\0') {
        *cursor = p;
        return 0;
    }
    *cursor = p + 1;
    return 1;
}

/* A whole decimal field, as a long. */
static int to_long(const char *text, long *out) {
    char *end = NULL;
    if (text[0] == '\0') return -1;
    *out = strtol(text, &end, 10);
    return *end == '\0' ? 0 : -1;
}

/* Finds each wanted path in the names file; 0 when all were found. */
static int find_variables(const char *names_file, Variable *wanted, int count) {
    FILE *file = fopen(names_file, "r");
    if (file == NULL) {
        perror(names_file);
        return 1;
    }
    /* Long enough for an enumeration of many labels; a longer line is
     * refused rather than read in pieces. */
    char line[8192];
    int found = 0, columns = 0, number = 1;
    if (fgets(line, sizeof line, file) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "index,path,iec_type,type_code,size,retain,location,labels") == 0) columns = 8;
        if (strcmp(line, "index,path,iec_type,type_code,size,retain,location") == 0) columns = 7;
        if (strcmp(line, "index,path,iec_type,type_code,size,retain") == 0) columns = 6;
        if (strcmp(line, "index,path,iec_type,type_code,size") == 0) columns = 5;
    }
    if (columns == 0) {
        fprintf(stderr, "%s: not a names file\n", names_file);
        fclose(file);
        return 1;
    }
    while (fgets(line, sizeof line, file) != NULL) {
        /* The fields in the header's order; the labels are read but not
         * used here (this host forces and traces BOOLs only). */
        char fields[8][256];
        long index = 0, code = 0, size = 0, retain = 0;
        int n = 0, more = 1;
        ++number;
        if (strchr(line, '\n') == NULL && !feof(file)) {
            fprintf(stderr, "%s: line %d is longer than %u characters\n", names_file, number, (unsigned)sizeof line);
            fclose(file);
            return 1;
        }
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        const char *cursor = line;
        while (more == 1 && n < columns) more = next_field(&cursor, fields[n++], sizeof fields[0]);
        /* Every field the header names, and nothing after them. */
        int ok = more == 0 && n == columns && to_long(fields[0], &index) == 0 && fields[1][0] != '\0' &&
                 to_long(fields[3], &code) == 0 && to_long(fields[4], &size) == 0 &&
                 (columns < 6 || (to_long(fields[5], &retain) == 0 && (retain == 0 || retain == 1)));
        if (!ok) {
            fprintf(stderr, "%s: line %d is malformed (%d fields expected%s): %s\n", names_file, number, columns,
                    columns >= 6 ? ", the retain mark 1 or 0" : "", line);
            fclose(file);
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            if (strcmp(fields[1], wanted[i].path) == 0 && wanted[i].index < 0) {
                wanted[i].index = index;
                wanted[i].size = size;
                ++found;
            }
        }
    }
    fclose(file);
    for (int i = 0; i < count; ++i) {
        if (wanted[i].index < 0) fprintf(stderr, "%s: no variable %s\n", names_file, wanted[i].path);
    }
    return found == count ? 0 : 1;
}

static Variable variables[] = {
    {"RES0.INSTANCE0.RING_REQUEST", -1, 0},
    {"RES0.INSTANCE0.BELL_OUT", -1, 0},
};
enum { RING_REQUEST, BELL_OUT, VARIABLE_COUNT };

/* Where BELL_OUT lies in a trace: after every traced entry of a lower index. */
static uint32_t bell_out_offset;

/* Written by the debugger thread, read by main after the join. */
static unsigned traces, rises;

static void *debugger_thread(void *unused) {
    (void)unused;
    int last = -1;
    for (;;) {
        uint32_t tick = 0, size = 0;
        void *buffer = NULL;
        if (GetDebugData(&tick, &size, &buffer) != 0) break; /* stopped */
        uint8_t value = 0;
        int has_value = size > bell_out_offset;
        if (has_value) value = ((const uint8_t *)buffer)[bell_out_offset];
        FreeDebugData(); /* at once: until then the cycle makes no new trace */
        if (size == 0) break; /* the stop's wake-up */
        if (!has_value) continue;
        ++traces;
        int out = value != 0;
        if (out != last) {
            double seconds = (double)tick * (double)common_ticktime__ / 1e9;
            printf("%8.3f s  tick %6u  BELL_OUT %s\n", seconds, (unsigned)tick, out ? "TRUE" : "FALSE");
            fflush(stdout);
            if (out) ++rises;
            last = out;
        }
    }
    return NULL;
}

int main(int argc, char **argv) {
    const char *names_file = TALVANE_NAMES_FILE;
    int seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--names") == 0 && i + 1 < argc) {
            names_file = argv[++i];
        } else {
            seconds = atoi(argv[i]);
        }
    }
    if (seconds <= 0 || seconds > 3600) {
        fprintf(stderr, "usage: ring_bell [--names FILE] [SECONDS 1..3600]\n");
        return 2;
    }
    if (find_variables(names_file, variables, VARIABLE_COUNT) != 0) return 1;
    if (variables[RING_REQUEST].size != 1 || variables[BELL_OUT].size != 1) {
        fprintf(stderr, "%s: RING_REQUEST and BELL_OUT are not BOOL\n", names_file);
        return 1;
    }
    /* Values come in ascending index order. */
    bell_out_offset = variables[RING_REQUEST].index < variables[BELL_OUT].index
                          ? (uint32_t)variables[RING_REQUEST].size
                          : 0;

    if (startPLC(0, NULL) != 0) return 1;

    /* After the start, which writes every initial value: force and trace. */
    uint8_t true_value = 1;
    suspendDebug(0);
    ResetDebugVariables();
    RegisterDebugVariable((uint32_t)variables[RING_REQUEST].index, &true_value);
    RegisterDebugVariable((uint32_t)variables[BELL_OUT].index, NULL);
    resumeDebug();

    pthread_t debugger;
    if (pthread_create(&debugger, NULL, debugger_thread, NULL) != 0) {
        fprintf(stderr, "ring_bell: cannot start the debugger thread\n");
        stopPLC();
        return 1;
    }
    struct timespec run = {seconds, 0};
    nanosleep(&run, NULL);
    stopPLC(); /* wakes the debugger thread */
    pthread_join(debugger, NULL);

    printf("stopped after %u cycles: %u traces, BELL_OUT rose %u times\n", (unsigned)__tick, traces, rises);
    return rises > 0 ? 0 : 1;
}
