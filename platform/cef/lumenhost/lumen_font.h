/* Text for the engine's layout and for the plotters: GDI fonts chosen from the style, UTF-8
 * measured as UTF-16, and lines broken at spaces or between ideographs. */
#ifndef LUMEN_FONT_H
#define LUMEN_FONT_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "netsurf/plot_style.h"

extern struct gui_layout_table *lumen_layout_table;

/* A font for the style, owned by the font cache (never deleted by the caller). */
HFONT lumen_font_for_style(const plot_font_style_t *style);

/* UTF-8 to UTF-16 in a buffer of the caller's; the UTF-16 length, or -1 when it does not fit.
 * offsets, when given, receives for each UTF-16 unit the byte offset of its character. */
int lumen_utf8_to_utf16(const char *text, size_t length, WCHAR *out, int capacity, size_t *offsets);

/* True when a line may break between the characters a and b (code points). */
int lumen_break_between(uint32_t a, uint32_t b);

/* Loads the usual fonts on a thread of its own, so that the first page's layout and paint do
 * not wait for the font files to be read. */
void lumen_font_warm_up(void);

/* Releases every cached font. */
void lumen_font_finalise(void);

#endif
