#include "lumen_font.h"

#include <stdlib.h>
#include <string.h>

#include "utils/errors.h"
#include "utils/nsoption.h"
#include "netsurf/layout.h"

/* Long runs are measured in pieces of this many UTF-16 units. */
#define CHUNK 4096

struct cached_font {
	plot_font_generic_family_t family;
	plot_style_fixed size;
	int weight;
	int italic;
	HFONT font;
	unsigned last_use;
};

#define CACHE_SIZE 24
static struct cached_font cache[CACHE_SIZE];
static unsigned use_clock;
static HDC measure_dc;

static const WCHAR *face_for(plot_font_generic_family_t family)
{
	switch (family) {
	case PLOT_FONT_FAMILY_SERIF:
		return L"SimSun";
	case PLOT_FONT_FAMILY_MONOSPACE:
		return L"Courier New";
	default:
		return L"Microsoft YaHei";
	}
}

static void fill_logfont(LOGFONTW *lf, plot_font_generic_family_t family, plot_style_fixed size, int weight,
			 int italic)
{
	memset(lf, 0, sizeof *lf);
	/* Sizes come in points; the view is 96 dots per inch. */
	lf->lfHeight = -MulDiv(size, 96, 72 * PLOT_STYLE_SCALE);
	if (lf->lfHeight == 0)
		lf->lfHeight = -1;
	lf->lfWeight = weight;
	lf->lfItalic = (BYTE)italic;
	lf->lfCharSet = DEFAULT_CHARSET;
	lf->lfOutPrecision = OUT_TT_PRECIS;
	lf->lfQuality = ANTIALIASED_QUALITY;
	lf->lfPitchAndFamily = family == PLOT_FONT_FAMILY_MONOSPACE ? FIXED_PITCH | FF_MODERN
		: family == PLOT_FONT_FAMILY_SERIF ? VARIABLE_PITCH | FF_ROMAN : VARIABLE_PITCH | FF_SWISS;
	lstrcpynW(lf->lfFaceName, face_for(family), LF_FACESIZE);
}

HFONT lumen_font_for_style(const plot_font_style_t *style)
{
	int italic = (style->flags & (FONTF_ITALIC | FONTF_OBLIQUE)) != 0;
	int i, victim = 0;
	LOGFONTW lf;

	for (i = 0; i < CACHE_SIZE; i++) {
		struct cached_font *c = &cache[i];
		if (c->font != NULL && c->family == style->family && c->size == style->size &&
		    c->weight == style->weight && c->italic == italic) {
			c->last_use = ++use_clock;
			return c->font;
		}
		if (cache[i].font == NULL || cache[i].last_use < cache[victim].last_use)
			victim = i;
		if (cache[victim].font != NULL && cache[i].font == NULL)
			victim = i;
	}

	fill_logfont(&lf, style->family, style->size, style->weight, italic);
	if (cache[victim].font != NULL)
		DeleteObject(cache[victim].font);
	cache[victim].family = style->family;
	cache[victim].size = style->size;
	cache[victim].weight = style->weight;
	cache[victim].italic = italic;
	cache[victim].font = CreateFontIndirectW(&lf);
	cache[victim].last_use = ++use_clock;
	if (cache[victim].font == NULL)
		return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
	return cache[victim].font;
}

/* Loads the sans-serif faces the way pages use them and draws a few characters with each: the
 * system's first use of a font file (reading it, building its tables) is then done on this
 * thread, while the page is being fetched, not during its first layout and paint. */
static DWORD WINAPI warm_up(void *unused)
{
	static const plot_style_fixed sizes[] = { 12 * PLOT_STYLE_SCALE, 21 * PLOT_STYLE_SCALE / 2 };
	static const int weights[] = { 400, 700 };
	BITMAPINFO info;
	void *bits = NULL;
	HDC dc = CreateCompatibleDC(NULL);
	HBITMAP canvas;
	size_t s, w;
	(void)unused;
	memset(&info, 0, sizeof info);
	info.bmiHeader.biSize = sizeof info.bmiHeader;
	info.bmiHeader.biWidth = 64;
	info.bmiHeader.biHeight = -32;
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	canvas = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
	if (dc == NULL || canvas == NULL) {
		if (dc != NULL)
			DeleteDC(dc);
		return 0;
	}
	SelectObject(dc, canvas);
	for (s = 0; s < sizeof sizes / sizeof sizes[0]; s++) {
		for (w = 0; w < sizeof weights / sizeof weights[0]; w++) {
			LOGFONTW lf;
			HFONT font;
			SIZE extent;
			fill_logfont(&lf, PLOT_FONT_FAMILY_SANS_SERIF, sizes[s], weights[w], 0);
			font = CreateFontIndirectW(&lf);
			if (font == NULL)
				continue;
			SelectObject(dc, font);
			GetTextExtentPoint32W(dc, L"Aa0\x6807\x7B7E", 5, &extent);
			ExtTextOutW(dc, 0, 0, 0, NULL, L"Aa0\x6807\x7B7E", 5, NULL);
			SelectObject(dc, GetStockObject(SYSTEM_FONT));
			DeleteObject(font);
		}
	}
	DeleteDC(dc);
	DeleteObject(canvas);
	return 0;
}

void lumen_font_warm_up(void)
{
	HANDLE thread = CreateThread(NULL, 0, warm_up, NULL, 0, NULL);
	if (thread != NULL)
		CloseHandle(thread);
}

void lumen_font_finalise(void)
{
	int i;
	for (i = 0; i < CACHE_SIZE; i++) {
		if (cache[i].font != NULL)
			DeleteObject(cache[i].font);
		cache[i].font = NULL;
	}
	if (measure_dc != NULL)
		DeleteDC(measure_dc);
	measure_dc = NULL;
}

/* Decodes the UTF-8 character at text[*i]; malformed bytes read as U+FFFD, one byte each. */
static uint32_t next_code_point(const char *text, size_t length, size_t *i)
{
	const unsigned char *s = (const unsigned char *)text + *i;
	size_t left = length - *i;
	uint32_t cp;
	size_t n, k;

	if (s[0] < 0x80) {
		*i += 1;
		return s[0];
	}
	if (s[0] >= 0xC2 && s[0] < 0xE0) {
		n = 2;
		cp = s[0] & 0x1F;
	} else if (s[0] >= 0xE0 && s[0] < 0xF0) {
		n = 3;
		cp = s[0] & 0x0F;
	} else if (s[0] >= 0xF0 && s[0] < 0xF5) {
		n = 4;
		cp = s[0] & 0x07;
	} else {
		*i += 1;
		return 0xFFFD;
	}
	if (n > left) {
		*i += 1;
		return 0xFFFD;
	}
	for (k = 1; k < n; k++) {
		if ((s[k] & 0xC0) != 0x80) {
			*i += 1;
			return 0xFFFD;
		}
		cp = (cp << 6) | (s[k] & 0x3F);
	}
	*i += n;
	return cp;
}

int lumen_utf8_to_utf16(const char *text, size_t length, WCHAR *out, int capacity, size_t *offsets)
{
	size_t i = 0;
	int n = 0;
	while (i < length) {
		size_t start = i;
		uint32_t cp = next_code_point(text, length, &i);
		if (cp >= 0x10000) {
			if (n + 2 > capacity)
				return -1;
			cp -= 0x10000;
			if (offsets) {
				offsets[n] = start;
				offsets[n + 1] = start;
			}
			out[n++] = (WCHAR)(0xD800 + (cp >> 10));
			out[n++] = (WCHAR)(0xDC00 + (cp & 0x3FF));
		} else {
			if (n + 1 > capacity)
				return -1;
			if (offsets)
				offsets[n] = start;
			out[n++] = (WCHAR)cp;
		}
	}
	return n;
}

static int is_ideographic(uint32_t c)
{
	return (c >= 0x2E80 && c <= 0x9FFF) ||   /* radicals, CJK punctuation, kana, unified ideographs */
	       (c >= 0xAC00 && c <= 0xD7AF) ||   /* hangul */
	       (c >= 0xF900 && c <= 0xFAFF) ||   /* compatibility ideographs */
	       (c >= 0xFE30 && c <= 0xFE4F) ||   /* compatibility forms */
	       (c >= 0xFF00 && c <= 0xFFEF) ||   /* full-width forms */
	       (c >= 0x20000 && c <= 0x3FFFF);   /* supplementary ideographs */
}

/* Punctuation that never starts a line, and that never ends one. */
static int no_break_before(uint32_t c)
{
	static const uint32_t list[] = { 0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF01, 0xFF1F,
		0xFF09, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3009, 0x201D, 0x2019, 0x30FC, 0x2026 };
	size_t i;
	for (i = 0; i < sizeof list / sizeof list[0]; i++)
		if (list[i] == c)
			return 1;
	return 0;
}

static int no_break_after(uint32_t c)
{
	static const uint32_t list[] = { 0xFF08, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3008, 0x201C, 0x2018 };
	size_t i;
	for (i = 0; i < sizeof list / sizeof list[0]; i++)
		if (list[i] == c)
			return 1;
	return 0;
}

int lumen_break_between(uint32_t a, uint32_t b)
{
	if (a == ' ' || b == ' ')
		return 0; /* spaces are break points of their own */
	if (!is_ideographic(a) && !is_ideographic(b))
		return 0;
	return !no_break_before(b) && !no_break_after(a);
}

/* Measures the string: the cumulative width after each UTF-16 unit goes into extents; with
 * offsets, each unit's byte offset. The UTF-16 length, or -1. Runs longer than the buffers are
 * measured up to their end. */
static int measure(const plot_font_style_t *style, const char *text, size_t length,
		   WCHAR *wide, int *extents, size_t *offsets, int capacity)
{
	int n, done = 0;
	if (measure_dc == NULL)
		measure_dc = CreateCompatibleDC(NULL);
	n = lumen_utf8_to_utf16(text, length, wide, capacity, offsets);
	if (n < 0)
		return -1;
	SelectObject(measure_dc, lumen_font_for_style(style));
	while (done < n) {
		int piece = n - done > CHUNK ? CHUNK : n - done;
		int base = done > 0 ? extents[done - 1] : 0, k;
		SIZE size;
		if (!GetTextExtentExPointW(measure_dc, wide + done, piece, 0, NULL, extents + done, &size))
			return -1;
		for (k = done; k < done + piece; k++)
			extents[k] += base;
		done += piece;
	}
	return n;
}

struct measured {
	WCHAR *wide;
	int *extents;
	size_t *offsets;
	int n;
};

static nserror measure_alloc(const plot_font_style_t *style, const char *text, size_t length,
			     struct measured *m)
{
	/* A UTF-16 string never has more units than the UTF-8 string has bytes. */
	int capacity = (int)length + 1;
	m->wide = malloc(sizeof(WCHAR) * capacity);
	m->extents = malloc(sizeof(int) * capacity);
	m->offsets = malloc(sizeof(size_t) * (capacity + 1));
	if (m->wide == NULL || m->extents == NULL || m->offsets == NULL) {
		free(m->wide);
		free(m->extents);
		free(m->offsets);
		return NSERROR_NOMEM;
	}
	m->n = measure(style, text, length, m->wide, m->extents, m->offsets, capacity);
	if (m->n < 0) {
		free(m->wide);
		free(m->extents);
		free(m->offsets);
		return NSERROR_INVALID;
	}
	m->offsets[m->n] = length;
	return NSERROR_OK;
}

static void measure_free(struct measured *m)
{
	free(m->wide);
	free(m->extents);
	free(m->offsets);
}

static uint32_t code_point_at(const struct measured *m, int unit)
{
	WCHAR w = m->wide[unit];
	if (w >= 0xD800 && w < 0xDC00 && unit + 1 < m->n)
		return 0x10000 + ((uint32_t)(w - 0xD800) << 10) + (m->wide[unit + 1] - 0xDC00);
	return w;
}

static nserror font_width(const plot_font_style_t *style, const char *text, size_t length, int *width)
{
	struct measured m;
	nserror err;
	*width = 0;
	if (length == 0)
		return NSERROR_OK;
	err = measure_alloc(style, text, length, &m);
	if (err != NSERROR_OK)
		return err;
	*width = m.n > 0 ? m.extents[m.n - 1] : 0;
	measure_free(&m);
	return NSERROR_OK;
}

/* The character boundary nearest to x. */
static nserror font_position(const plot_font_style_t *style, const char *text, size_t length, int x,
			     size_t *char_offset, int *actual_x)
{
	struct measured m;
	nserror err;
	int i, left = 0;
	*char_offset = 0;
	*actual_x = 0;
	if (length == 0 || x <= 0)
		return NSERROR_OK;
	err = measure_alloc(style, text, length, &m);
	if (err != NSERROR_OK)
		return err;
	*char_offset = length;
	*actual_x = m.n > 0 ? m.extents[m.n - 1] : 0;
	for (i = 0; i < m.n; i++) {
		int right = m.extents[i];
		if (m.wide[i] >= 0xD800 && m.wide[i] < 0xDC00)
			continue; /* the pair is one character */
		if (x < right) {
			int start = i > 0 && m.wide[i - 1] >= 0xD800 && m.wide[i - 1] < 0xDC00 ? i - 1 : i;
			if (x - left <= right - x) {
				*char_offset = m.offsets[start];
				*actual_x = left;
			} else {
				*char_offset = m.offsets[i + 1];
				*actual_x = right;
			}
			break;
		}
		left = right;
	}
	measure_free(&m);
	return NSERROR_OK;
}

/* Where to break a line that must fit in x: at the last space, or between two characters where
 * an ideograph allows it, whose text still fits; when none fits, the first such point after x;
 * when there is none at all, the whole length. */
static nserror font_split(const plot_font_style_t *style, const char *text, size_t length, int x,
			  size_t *char_offset, int *actual_x)
{
	struct measured m;
	nserror err;
	int i;
	size_t best = 0;
	int best_x = 0;

	*char_offset = length;
	*actual_x = 0;
	if (length == 0)
		return NSERROR_OK;
	err = measure_alloc(style, text, length, &m);
	if (err != NSERROR_OK)
		return err;
	*actual_x = m.n > 0 ? m.extents[m.n - 1] : 0;
	if (*actual_x <= x) {
		measure_free(&m);
		return NSERROR_OK;
	}

	for (i = 1; i < m.n; i++) {
		int before = m.extents[i - 1];   /* width of the text ahead of unit i */
		uint32_t prev = code_point_at(&m, i - 1), cur;
		int is_point;
		if (m.wide[i] >= 0xDC00 && m.wide[i] < 0xE000)
			continue; /* inside a surrogate pair */
		if (m.wide[i - 1] >= 0xDC00 && m.wide[i - 1] < 0xE000 && i >= 2)
			prev = code_point_at(&m, i - 2);
		cur = code_point_at(&m, i);
		is_point = cur == ' ' || lumen_break_between(prev, cur);
		if (!is_point)
			continue;
		if (before <= x) {
			best = m.offsets[i];
			best_x = before;
			continue;
		}
		if (best == 0) {
			best = m.offsets[i];
			best_x = before;
		}
		break;
	}
	if (best > 0) {
		*char_offset = best;
		*actual_x = best_x;
	}
	measure_free(&m);
	return NSERROR_OK;
}

static struct gui_layout_table layout_table = {
	.width = font_width,
	.position = font_position,
	.split = font_split,
};

struct gui_layout_table *lumen_layout_table = &layout_table;
