/*
 * Keeps the engine's timed callbacks in one file-wide linked list sorted by due time in
 * GetTickCount64 milliseconds. lumen_schedule replaces any entry for the same callback and
 * pointer, lumen_schedule_run takes due entries from the front, and lumen_schedule_clear frees
 * every entry.
 */
#include "lumen_schedule.h"

#include <windows.h>
#include <stdlib.h>

struct entry {
	ULONGLONG due;
	void (*callback)(void *p);
	void *p;
	unsigned long serial;
	struct entry *next;
};

static struct entry *head;
static unsigned long next_serial;

/* Walks by the address of each link, so removing the head needs no special case; every matching
   entry goes, not just the first. */
static void remove_matching(void (*callback)(void *p), void *p)
{
	struct entry **link = &head;
	while (*link != NULL) {
		struct entry *e = *link;
		if (e->callback == callback && e->p == p) {
			*link = e->next;
			free(e);
		} else {
			link = &e->next;
		}
	}
}

nserror lumen_schedule(int t, void (*callback)(void *p), void *p)
{
	struct entry *e, **link;
	remove_matching(callback, p);
	if (t < 0)
		return NSERROR_OK;
	e = malloc(sizeof *e);
	if (e == NULL)
		return NSERROR_NOMEM;
	/* A t of 0 makes the entry due at once, so the next lumen_schedule_run runs it. */
	e->due = GetTickCount64() + (ULONGLONG)t;
	e->callback = callback;
	e->p = p;
	/* The serial records when the entry was made; lumen_schedule_run compares it with the
	   counter's value at the start of a pass. */
	e->serial = next_serial++;
	/* Ordered by time; equal times keep their order. */
	link = &head;
	while (*link != NULL && (*link)->due <= e->due)
		link = &(*link)->next;
	e->next = *link;
	*link = e;
	return NSERROR_OK;
}

int lumen_schedule_run(void)
{
	ULONGLONG now = GetTickCount64(), next;
	unsigned long pass = next_serial;
	/* Callbacks may schedule again: only those that were waiting when the pass started run. */
	while (head != NULL && head->due <= now && head->serial < pass) {
		struct entry *e = head;
		head = e->next;
		e->callback(e->p);
		free(e);
	}
	if (head == NULL)
		return -1;
	now = GetTickCount64();
	next = head->due > now ? head->due - now : 0;
	/* Clamped so the int result cannot turn negative: a wait above 0x7FFFFFFF ms reads as
	   0x7FFFFFFF. */
	return next > 0x7FFFFFFF ? 0x7FFFFFFF : (int)next;
}

void lumen_schedule_clear(void)
{
	while (head != NULL) {
		struct entry *e = head;
		head = e->next;
		free(e);
	}
}
