/* The engine's timed callbacks, run from the host's loop. */
#ifndef LUMEN_SCHEDULE_H
#define LUMEN_SCHEDULE_H

#include "utils/errors.h"

/* Schedules callback(p) in t ms; t < 0 removes the callbacks with this pair. */
nserror lumen_schedule(int t, void (*callback)(void *p), void *p);

/* Runs what is due; the ms until the next callback, or -1 when none is waiting. */
int lumen_schedule_run(void);

/* Drops every waiting callback. */
void lumen_schedule_clear(void);

#endif
