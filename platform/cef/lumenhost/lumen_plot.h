/* Plotters that draw the engine's pages into a top-down 32-bit DIB section. */
#ifndef LUMEN_PLOT_H
#define LUMEN_PLOT_H

#include <windows.h>
#include <stdint.h>

/* The drawing target passed to the plotters through the redraw context. */
struct lumen_canvas {
	HDC dc;          /* memory DC with the DIB section selected */
	uint8_t *bits;   /* the DIB's pixels, B, G, R, x order, rows top-down */
	int width;
	int height;
	RECT clip;       /* current clip in canvas coordinates */
};

extern const struct plotter_table *lumen_plotters;

#endif
