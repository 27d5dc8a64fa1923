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
 * at retain, or at size). */
typedef struct Variable {
    const char *path;
    long index;
    long size;
} Variable;

/* Finds each wanted path in the names file; 0 when all were found. */
static int find_variables(const char *names_file, Variable *wanted, int count) {
    FILE *file = fopen(names_file, "r");
    if (file == NULL) {
        perror(names_file);
        return 1;
    }
    char line[512];
    int found = 0, columns = 0, number = 1;
    if (fgets(line, sizeof line, file) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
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
        char path[256], type[32], location[32] = "";
        long index, code, size;
        int retain = 0, consumed = 0;
        ++number;
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        /* Every field the header names, and nothing after them; the
         * location may be empty, so it is taken whole after its comma. */
        int fields = columns == 5
                         ? sscanf(line, "%ld,%255[^,],%31[^,],%ld,%ld%n", &index, path, type, &code, &size, &consumed)
                         : sscanf(line, "%ld,%255[^,],%31[^,],%ld,%ld,%d%n", &index, path, type, &code, &size,
                                  &retain, &consumed);
        const char *rest = line + consumed;
        if (consumed == 0) {
            fields = 0;
        } else if (columns == 7) {
            if (rest[0] == ',' && strchr(rest + 1, ',') == NULL && strlen(rest + 1) < sizeof location) {
                strcpy(location, rest + 1);
                fields = 7;
            }
        } else if (rest[0] != '\0') {
            fields = 0;
        }
        if (fields != columns || (columns >= 6 && retain != 0 && retain != 1)) {
            fprintf(stderr, "%s: line %d is malformed (%d fields expected%s): %s\n", names_file, number, columns,
                    columns >= 6 ? ", the retain mark 1 or 0" : "", line);
            fclose(file);
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            if (strcmp(path, wanted[i].path) == 0 && wanted[i].index < 0) {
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
