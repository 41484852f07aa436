/* The engine's bitmaps: 32-bit pixels, bytes in R, G, B, A order, rows top-down. */
#ifndef LUMEN_BITMAP_H
#define LUMEN_BITMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

struct bitmap {
	int width;
	int height;
	bool opaque;
	uint8_t *pixels;
};

extern struct gui_bitmap_table *lumen_bitmap_table;

#endif
