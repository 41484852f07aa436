/* Timing marks for the page benchmark: when the environment variable LUMENHOST_TRACE names a
 * file, each mark appends a line "<milliseconds> <stage>" to it, the milliseconds read from the
 * performance counter, the clock of the parent process too. Otherwise a mark does nothing. */
#ifndef LUMEN_TRACE_H
#define LUMEN_TRACE_H

#ifdef __cplusplus
extern "C" {
#endif

void lumen_trace(const char *stage);

#ifdef __cplusplus
}
#endif

#endif
