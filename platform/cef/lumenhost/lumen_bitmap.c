/*
 * Provides the engine's bitmaps over plain heap memory: each bitmap records its size, an opacity
 * flag and a packed buffer of width × height four-byte pixels. The engine reaches every operation
 * through the table exported at the end, which lumen_engine_init installs as the core's bitmap
 * table.
 */
#include "lumen_bitmap.h"

#include <stdlib.h>

#include "utils/errors.h"
#include "netsurf/bitmap.h"

static void *bitmap_create(int width, int height, unsigned int state)
{
	struct bitmap *b;
	/* Sizes must be 1 to 16384 a side, so the largest buffer is 16384 × 16384 × 4 bytes, which is
	   1 GiB. */
	if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
		return NULL;
	b = calloc(1, sizeof *b);
	if (b == NULL)
		return NULL;
	b->width = width;
	b->height = height;
	b->opaque = (state & BITMAP_OPAQUE) != 0;
	/* Zeroed pixels only when BITMAP_CLEAR_MEMORY is asked for; otherwise the contents start
	   undefined. */
	b->pixels = (state & BITMAP_CLEAR_MEMORY) ? calloc((size_t)width * height, 4)
						  : malloc((size_t)width * height * 4);
	/* The struct is freed as well, so a failed pixel allocation leaks nothing. */
	if (b->pixels == NULL) {
		free(b);
		return NULL;
	}
	return b;
}

static void bitmap_destroy(void *bitmap)
{
	struct bitmap *b = bitmap;
	if (b != NULL) {
		free(b->pixels);
		free(b);
	}
}

static void bitmap_set_opaque(void *bitmap, bool opaque) { ((struct bitmap *)bitmap)->opaque = opaque; }
static bool bitmap_get_opaque(void *bitmap) { return ((struct bitmap *)bitmap)->opaque; }

static bool bitmap_test_opaque(void *bitmap)
{
	struct bitmap *b = bitmap;
	/* Every fourth byte is alpha: a 2 × 2 bitmap checks bytes 3, 7, 11 and 15. */
	size_t i, n = (size_t)b->width * b->height;
	for (i = 0; i < n; i++)
		if (b->pixels[4 * i + 3] != 0xFF)
			return false;
	return true;
}

static unsigned char *bitmap_get_buffer(void *bitmap) { return ((struct bitmap *)bitmap)->pixels; }
/* Rows carry no padding: width 100 gives a stride of 400 bytes. */
static size_t bitmap_get_rowstride(void *bitmap) { return (size_t)((struct bitmap *)bitmap)->width * 4; }
static int bitmap_get_width(void *bitmap) { return ((struct bitmap *)bitmap)->width; }
static int bitmap_get_height(void *bitmap) { return ((struct bitmap *)bitmap)->height; }
static size_t bitmap_get_bpp(void *bitmap) { (void)bitmap; return 4; }
static bool bitmap_save(void *bitmap, const char *path, unsigned flags) { (void)bitmap; (void)path; (void)flags; return false; }
static void bitmap_modified(void *bitmap) { (void)bitmap; }
static nserror bitmap_render(struct bitmap *bitmap, struct hlcache_handle *content) { (void)bitmap; (void)content; return NSERROR_NOT_IMPLEMENTED; }

static struct gui_bitmap_table bitmap_table = {
	.create = bitmap_create,
	.destroy = bitmap_destroy,
	.set_opaque = bitmap_set_opaque,
	.get_opaque = bitmap_get_opaque,
	.test_opaque = bitmap_test_opaque,
	.get_buffer = bitmap_get_buffer,
	.get_rowstride = bitmap_get_rowstride,
	.get_width = bitmap_get_width,
	.get_height = bitmap_get_height,
	.get_bpp = bitmap_get_bpp,
	.save = bitmap_save,
	.modified = bitmap_modified,
	.render = bitmap_render,
};

struct gui_bitmap_table *lumen_bitmap_table = &bitmap_table;
