/*
 * Implements the engine's plotter table on a lumen_canvas, which holds a GDI device context over a
 * width x height buffer of 32-bit pixels. Shapes and text are drawn through GDI. Each call builds
 * its pens and brushes from the plot style, selects them, then restores the previous objects and
 * releases its own. Bitmaps are instead written by hand into the canvas bits, after GDI is
 * flushed. plot_clip stores the clip rectangle both as the DC's clip region and in the canvas, and
 * blit reads that stored rectangle for its own clipping.
 */
#include "lumen_plot.h"

#include <math.h>
#include <stdlib.h>

#include "utils/errors.h"
#include "netsurf/plotters.h"
#include "netsurf/plot_style.h"

#include "lumen_bitmap.h"
#include "lumen_font.h"

/* NetSurf colours are 0xBBGGRR, as COLORREF. */
#define COLOUR(c) ((COLORREF)((c) & 0xFFFFFF))

static struct lumen_canvas *canvas_of(const struct redraw_context *ctx)
{
	/* The redraw context's priv pointer carries the canvas the plotters draw into. */
	return (struct lumen_canvas *)ctx->priv;
}

static nserror plot_clip(const struct redraw_context *ctx, const struct rect *clip)
{
	struct lumen_canvas *c = canvas_of(ctx);
	HRGN region;
	/* The clip is clamped to the view; for example, {-5, 10, 900, 20} on an 800-wide view becomes
	   left 0, right 800. */
	c->clip.left = clip->x0 < 0 ? 0 : clip->x0;
	c->clip.top = clip->y0 < 0 ? 0 : clip->y0;
	c->clip.right = clip->x1 > c->width ? c->width : clip->x1;
	c->clip.bottom = clip->y1 > c->height ? c->height : clip->y1;
	/* An inverted rectangle collapses to an empty one, so both the GDI region and blit's loops
	   draw nothing. */
	if (c->clip.right < c->clip.left)
		c->clip.right = c->clip.left;
	if (c->clip.bottom < c->clip.top)
		c->clip.bottom = c->clip.top;
	/* SelectClipRgn keeps a copy of the region, so the handle can be deleted straight away. */
	region = CreateRectRgnIndirect(&c->clip);
	SelectClipRgn(c->dc, region);
	DeleteObject(region);
	return NSERROR_OK;
}

/* A pen for the style's stroke, or the null pen. The caller deletes it. */
static HPEN stroke_pen(const plot_style_t *style)
{
	LOGBRUSH brush;
	DWORD pen_style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER;
	/* The fixed-point stroke width is rounded to whole pixels, and anything thinner than one pixel
	   is drawn one pixel wide. */
	int width = plot_style_fixed_to_int(style->stroke_width);
	if (style->stroke_type == PLOT_OP_TYPE_NONE)
		return (HPEN)GetStockObject(NULL_PEN);
	if (width < 1)
		width = 1;
	switch (style->stroke_type) {
	case PLOT_OP_TYPE_DOT:
		pen_style |= PS_DOT;
		break;
	case PLOT_OP_TYPE_DASH:
		pen_style |= PS_DASH;
		break;
	default:
		pen_style |= PS_SOLID;
		break;
	}
	brush.lbStyle = BS_SOLID;
	brush.lbColor = COLOUR(style->stroke_colour);
	brush.lbHatch = 0;
	/* A geometric pen is used so that wide strokes get flat caps and mitred joins; if creation
	   fails, release is handed NULL and skips it. */
	return ExtCreatePen(pen_style, (DWORD)width, &brush, 0, NULL);
}

static HBRUSH fill_brush(const plot_style_t *style)
{
	if (style->fill_type == PLOT_OP_TYPE_NONE)
		return (HBRUSH)GetStockObject(NULL_BRUSH);
	return CreateSolidBrush(COLOUR(style->fill_colour));
}

/* NULL comes from a failed pen or brush creation and is skipped. */
static void release(HGDIOBJ object)
{
	/* Stock objects may be passed to DeleteObject; it ignores them. */
	if (object != NULL)
		DeleteObject(object);
}

static nserror plot_arc(const struct redraw_context *ctx, const plot_style_t *style, int x, int y,
			int radius, int angle1, int angle2)
{
	HDC dc = canvas_of(ctx)->dc;
	HPEN pen = stroke_pen(style);
	HGDIOBJ old = SelectObject(dc, pen);
	/* Angles arrive in degrees, counter-clockwise from the x axis, while y grows downward, so sin
	   is subtracted. For example, 90 degrees with radius 10 at (50, 50) gives (50, 40), above the
	   centre. */
	double a1 = angle1 * M_PI / 180.0, a2 = angle2 * M_PI / 180.0;
	SetArcDirection(dc, AD_COUNTERCLOCKWISE);
	/* GDI bounding boxes exclude their right and bottom edges, hence the + 1. */
	Arc(dc, x - radius, y - radius, x + radius + 1, y + radius + 1,
	    x + (int)(radius * cos(a1)), y - (int)(radius * sin(a1)),
	    x + (int)(radius * cos(a2)), y - (int)(radius * sin(a2)));
	SelectObject(dc, old);
	release(pen);
	return NSERROR_OK;
}

static nserror plot_disc(const struct redraw_context *ctx, const plot_style_t *style, int x, int y, int radius)
{
	HDC dc = canvas_of(ctx)->dc;
	HPEN pen = stroke_pen(style);
	HBRUSH brush = fill_brush(style);
	HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
	Ellipse(dc, x - radius, y - radius, x + radius + 1, y + radius + 1);
	SelectObject(dc, old_pen);
	SelectObject(dc, old_brush);
	release(pen);
	release(brush);
	return NSERROR_OK;
}

static nserror plot_line(const struct redraw_context *ctx, const plot_style_t *style, const struct rect *line)
{
	HDC dc = canvas_of(ctx)->dc;
	HPEN pen = stroke_pen(style);
	HGDIOBJ old = SelectObject(dc, pen);
	MoveToEx(dc, line->x0, line->y0, NULL);
	LineTo(dc, line->x1, line->y1);
	SelectObject(dc, old);
	release(pen);
	return NSERROR_OK;
}

static nserror plot_rectangle(const struct redraw_context *ctx, const plot_style_t *style, const struct rect *r)
{
	HDC dc = canvas_of(ctx)->dc;
	/* FillRect paints up to, but not including, x1 and y1, and uses no pen. */
	if (style->fill_type != PLOT_OP_TYPE_NONE) {
		RECT area = { r->x0, r->y0, r->x1, r->y1 };
		HBRUSH brush = CreateSolidBrush(COLOUR(style->fill_colour));
		FillRect(dc, &area, brush);
		DeleteObject(brush);
	}
	if (style->stroke_type != PLOT_OP_TYPE_NONE) {
		HPEN pen = stroke_pen(style);
		HGDIOBJ old_pen = SelectObject(dc, pen);
		HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
		/* Five points return to the start, so the outline is closed. */
		POINT corners[5] = { { r->x0, r->y0 }, { r->x1, r->y0 }, { r->x1, r->y1 }, { r->x0, r->y1 }, { r->x0, r->y0 } };
		Polyline(dc, corners, 5);
		SelectObject(dc, old_pen);
		SelectObject(dc, old_brush);
		release(pen);
	}
	return NSERROR_OK;
}

static nserror plot_polygon(const struct redraw_context *ctx, const plot_style_t *style, const int *p, unsigned int n)
{
	HDC dc = canvas_of(ctx)->dc;
	POINT *points;
	unsigned int i;
	HPEN pen;
	HBRUSH brush;
	HGDIOBJ old_pen, old_brush;
	/* Fewer than two points draw nothing. */
	if (n < 2)
		return NSERROR_OK;
	points = malloc(sizeof *points * n);
	if (points == NULL)
		return NSERROR_NOMEM;
	for (i = 0; i < n; i++) {
		points[i].x = p[2 * i];
		points[i].y = p[2 * i + 1];
	}
	/* Polygons are only filled: the null pen leaves them without an outline. */
	pen = (HPEN)GetStockObject(NULL_PEN);
	brush = fill_brush(style);
	old_pen = SelectObject(dc, pen);
	old_brush = SelectObject(dc, brush);
	Polygon(dc, points, (int)n);
	SelectObject(dc, old_pen);
	SelectObject(dc, old_brush);
	release(brush);
	free(points);
	return NSERROR_OK;
}

static POINT transformed(const float *p, const float t[6])
{
	POINT pt;
	/* The transform is [a b c d e f], mapping x' = a x + c y + e and y' = b x + d y + f, rounded
	   to whole pixels. */
	pt.x = (LONG)lroundf(t[0] * p[0] + t[2] * p[1] + t[4]);
	pt.y = (LONG)lroundf(t[1] * p[0] + t[3] * p[1] + t[5]);
	return pt;
}

static nserror plot_path(const struct redraw_context *ctx, const plot_style_t *style, const float *p,
			 unsigned int n, const float transform[6])
{
	HDC dc = canvas_of(ctx)->dc;
	HPEN pen = stroke_pen(style);
	HBRUSH brush = fill_brush(style);
	HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
	unsigned int i = 0;
	BeginPath(dc);
	while (i < n) {
		/* p is a stream of command codes, each followed by its coordinates: two floats for move
		   and line, six for a bezier. A truncated or unknown command ends the path, and what was
		   built so far is still drawn. */
		switch ((int)p[i]) {
		case PLOTTER_PATH_MOVE: {
			POINT pt;
			if (i + 2 >= n)
				goto done;
			pt = transformed(p + i + 1, transform);
			MoveToEx(dc, pt.x, pt.y, NULL);
			i += 3;
			break;
		}
		case PLOTTER_PATH_LINE: {
			POINT pt;
			if (i + 2 >= n)
				goto done;
			pt = transformed(p + i + 1, transform);
			LineTo(dc, pt.x, pt.y);
			i += 3;
			break;
		}
		case PLOTTER_PATH_BEZIER: {
			POINT pts[3];
			if (i + 6 >= n)
				goto done;
			pts[0] = transformed(p + i + 1, transform);
			pts[1] = transformed(p + i + 3, transform);
			pts[2] = transformed(p + i + 5, transform);
			PolyBezierTo(dc, pts, 3);
			i += 7;
			break;
		}
		case PLOTTER_PATH_CLOSE:
			CloseFigure(dc);
			i += 1;
			break;
		default:
			goto done;
		}
	}
done:
	EndPath(dc);
	if (style->fill_type != PLOT_OP_TYPE_NONE && style->stroke_type != PLOT_OP_TYPE_NONE)
		StrokeAndFillPath(dc);
	else if (style->fill_type != PLOT_OP_TYPE_NONE)
		FillPath(dc);
	else
		StrokePath(dc);
	SelectObject(dc, old_pen);
	SelectObject(dc, old_brush);
	release(pen);
	release(brush);
	return NSERROR_OK;
}

/* Draws the bitmap scaled to width x height at x, y, blending by its alpha, inside the clip. */
static void blit(struct lumen_canvas *c, const struct bitmap *b, int x, int y, int width, int height)
{
	/* The destination rectangle is cut to the clip stored by plot_clip. */
	int left = x > c->clip.left ? x : c->clip.left;
	int top = y > c->clip.top ? y : c->clip.top;
	int right = x + width < c->clip.right ? x + width : c->clip.right;
	int bottom = y + height < c->clip.bottom ? y + height : c->clip.bottom;
	int row, col;
	for (row = top; row < bottom; row++) {
		/* Scaling picks the nearest source pixel. For example, a 10-row bitmap drawn 20 rows high
		   reads source row 2 for destination row y + 5. The 64-bit product avoids overflow on
		   large sizes. */
		const uint8_t *src_row = b->pixels + (size_t)((int64_t)(row - y) * b->height / height) * b->width * 4;
		uint8_t *dst = c->bits + ((size_t)row * c->width + left) * 4;
		for (col = left; col < right; col++, dst += 4) {
			const uint8_t *s = src_row + (size_t)((int64_t)(col - x) * b->width / width) * 4;
			/* Bitmap pixels are R, G, B, A and the canvas is B, G, R, so the channels are swapped.
			   Alpha 0 leaves the canvas pixel as it is, and the canvas alpha byte is never
			   written. */
			unsigned a = b->opaque ? 255 : s[3];
			if (a == 255) {
				dst[0] = s[2];
				dst[1] = s[1];
				dst[2] = s[0];
			} else if (a != 0) {
				dst[0] = (uint8_t)((s[2] * a + dst[0] * (255 - a)) / 255);
				dst[1] = (uint8_t)((s[1] * a + dst[1] * (255 - a)) / 255);
				dst[2] = (uint8_t)((s[0] * a + dst[2] * (255 - a)) / 255);
			}
		}
	}
}

static nserror plot_bitmap(const struct redraw_context *ctx, struct bitmap *bitmap, int x, int y,
			   int width, int height, colour bg, bitmap_flags_t flags)
{
	struct lumen_canvas *c = canvas_of(ctx);
	int repeat_x = (flags & BITMAPF_REPEAT_X) != 0, repeat_y = (flags & BITMAPF_REPEAT_Y) != 0;
	int x0, y0, xi, yi;
	(void)bg;
	if (bitmap == NULL || width <= 0 || height <= 0 || c->clip.right <= c->clip.left ||
	    c->clip.bottom <= c->clip.top)
		return NSERROR_OK;
	/* GDI's pending drawing must land before the pixels are touched. */
	GdiFlush(); /* GDI's pending drawing must land before the pixels are touched */
	x0 = x;
	y0 = y;
	/* A repeating tile's origin steps back by whole tiles until it lies at or before the clip's
	   edge. For example, x 250 with width 100 and clip left 0 gives tiles at -50, 50, 150 and so
	   on. */
	if (repeat_x)
		while (x0 > c->clip.left)
			x0 -= width;
	if (repeat_y)
		while (y0 > c->clip.top)
			y0 -= height;
	/* On an axis that does not repeat, the loop breaks after one tile. */
	for (yi = y0; yi < c->clip.bottom; yi += height) {
		for (xi = x0; xi < c->clip.right; xi += width) {
			blit(c, bitmap, xi, yi, width, height);
			if (!repeat_x)
				break;
		}
		if (!repeat_y)
			break;
	}
	return NSERROR_OK;
}

static nserror plot_text(const struct redraw_context *ctx, const plot_font_style_t *style, int x, int y,
			 const char *text, size_t length)
{
	HDC dc = canvas_of(ctx)->dc;
	WCHAR stack[512], *wide = stack;
	int n;
	HGDIOBJ old;
	if (length == 0)
		return NSERROR_OK;
	/* The stack buffer serves texts up to 511 bytes. Since UTF-16 never has more units than UTF-8
	   has bytes, length + 1 units always suffice. */
	if (length + 1 > sizeof stack / sizeof stack[0]) {
		wide = malloc(sizeof(WCHAR) * (length + 1));
		if (wide == NULL)
			return NSERROR_NOMEM;
	}
	n = lumen_utf8_to_utf16(text, length, wide, (int)length + 1, NULL);
	old = SelectObject(dc, lumen_font_for_style(style));
	/* y is the text baseline; the transparent background mode draws only the glyphs. */
	SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
	SetBkMode(dc, TRANSPARENT);
	SetTextColor(dc, COLOUR(style->foreground));
	if (n > 0)
		ExtTextOutW(dc, x, y, 0, NULL, wide, (UINT)n, NULL);
	SelectObject(dc, old);
	if (wide != stack)
		free(wide);
	return NSERROR_OK;
}

static const struct plotter_table plotters = {
	.clip = plot_clip,
	.arc = plot_arc,
	.disc = plot_disc,
	.line = plot_line,
	.rectangle = plot_rectangle,
	.polygon = plot_polygon,
	.path = plot_path,
	.bitmap = plot_bitmap,
	.text = plot_text,
	.option_knockout = true,
};

/* The table is handed to the engine's core as its plotters. */
const struct plotter_table *lumen_plotters = &plotters;
