/* The core's private headers need the socket declarations, which must come before windows.h.
 * Their own inet_pton and inet_aton, unused here, clash with the system's on 32-bit Windows. */
#include <winsock2.h>
#define _NETSURF_UTILS_INET_H_

#include "lumen_engine.h"

#include <ctype.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#include "utils/errors.h"
#include "utils/file.h"
#include "utils/log.h"
#include "utils/messages.h"
#include "utils/nsoption.h"
#include "utils/nsurl.h"
#include "netsurf/browser_window.h"
#include "netsurf/content.h"
#include "netsurf/fetch.h"
#include "netsurf/keypress.h"
#include "netsurf/misc.h"
#include "netsurf/mouse.h"
#include "netsurf/netsurf.h"
#include "netsurf/plotters.h"
#include "netsurf/window.h"
#include "desktop/browser_private.h" /* the parameters of the navigation a window runs */
#include "desktop/textinput.h"
#include "desktop/gui_table.h"

#include "lumen_bitmap.h"
#include "lumen_font.h"
#include "lumen_plot.h"
#include "lumen_schedule.h"
#include "lumen_trace.h"

/* Dirty rectangles kept apart before they are merged into their bounding box. */
#define MAX_DIRTY 16

struct gui_window {
	struct browser_window *bw;
	int scroll_x;
	int scroll_y;
};

static struct {
	struct lumen_host host;
	int (*resource)(const char *name, const uint8_t **data, size_t *size);
	struct gui_window *window;   /* the one top-level window */
	struct browser_window *bw;
	HDC dc;
	HBITMAP dib;
	HGDIOBJ old_dib;
	uint8_t *bits;
	int width;
	int height;
	RECT dirty[MAX_DIRTY];
	int dirty_count;
	bool loading;
	bool started;
	/* Counts the host's requests and the engine's work passes: one of them yields at most one
	 * message per bridge address, however often the page's handlers run for it (a click on an
	 * element with a handler can reach it more than once). */
	unsigned request;
	unsigned last_message_request;
	char *last_message;
} eng;

/* The view ---------------------------------------------------------------------------------- */

static bool make_canvas(int width, int height)
{
	BITMAPINFO info;
	void *bits = NULL;
	HBITMAP dib;
	if (width < 1)
		width = 1;
	if (height < 1)
		height = 1;
	memset(&info, 0, sizeof info);
	info.bmiHeader.biSize = sizeof info.bmiHeader;
	info.bmiHeader.biWidth = width;
	info.bmiHeader.biHeight = -height; /* top-down */
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	dib = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
	if (dib == NULL)
		return false;
	if (eng.dc == NULL)
		eng.dc = CreateCompatibleDC(NULL);
	if (eng.dib != NULL) {
		SelectObject(eng.dc, eng.old_dib);
		DeleteObject(eng.dib);
	}
	eng.dib = dib;
	eng.old_dib = SelectObject(eng.dc, dib);
	eng.bits = bits;
	eng.width = width;
	eng.height = height;
	return true;
}

static void add_dirty(int left, int top, int right, int bottom)
{
	RECT r;
	int i;
	if (left < 0)
		left = 0;
	if (top < 0)
		top = 0;
	if (right > eng.width)
		right = eng.width;
	if (bottom > eng.height)
		bottom = eng.height;
	if (right <= left || bottom <= top)
		return;
	SetRect(&r, left, top, right, bottom);
	for (i = 0; i < eng.dirty_count; i++) {
		RECT both;
		if (IntersectRect(&both, &eng.dirty[i], &r)) {
			UnionRect(&eng.dirty[i], &eng.dirty[i], &r);
			return;
		}
	}
	if (eng.dirty_count == MAX_DIRTY) {
		for (i = 1; i < eng.dirty_count; i++)
			UnionRect(&eng.dirty[0], &eng.dirty[0], &eng.dirty[i]);
		eng.dirty_count = 1;
		UnionRect(&eng.dirty[0], &eng.dirty[0], &r);
		return;
	}
	eng.dirty[eng.dirty_count++] = r;
}

void lumen_engine_invalidate_all(void)
{
	eng.dirty_count = 0;
	add_dirty(0, 0, eng.width, eng.height);
}

int lumen_engine_paint(void)
{
	struct lumen_canvas canvas;
	struct redraw_context ctx;
	int i;
	if (eng.dirty_count == 0 || eng.bw == NULL)
		return 0;
	lumen_trace("paint");
	canvas.dc = eng.dc;
	canvas.bits = eng.bits;
	canvas.width = eng.width;
	canvas.height = eng.height;
	ctx.interactive = true;
	ctx.background_images = true;
	ctx.plot = lumen_plotters;
	ctx.priv = &canvas;
	for (i = 0; i < eng.dirty_count; i++) {
		const RECT *d = &eng.dirty[i];
		struct rect clip = { d->left, d->top, d->right, d->bottom };
		RECT area = *d;
		/* The page's own background covers this; white shows where there is no page yet. */
		FillRect(eng.dc, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
		ctx.plot->clip(&ctx, &clip);
		browser_window_redraw(eng.bw, -eng.window->scroll_x, -eng.window->scroll_y, &clip, &ctx);
	}
	GdiFlush();
	SelectClipRgn(eng.dc, NULL);
	/* GDI leaves the fourth byte alone; the frame is opaque. */
	for (i = 0; i < eng.dirty_count; i++) {
		const RECT *d = &eng.dirty[i];
		int x, y;
		for (y = d->top; y < d->bottom; y++) {
			uint8_t *p = eng.bits + ((size_t)y * eng.width + d->left) * 4 + 3;
			for (x = d->left; x < d->right; x++, p += 4)
				*p = 0xFF;
		}
	}
	if (eng.host.paint)
		eng.host.paint(eng.host.context, eng.bits, eng.width, eng.height, eng.dirty, eng.dirty_count);
	eng.dirty_count = 0;
	return 1;
}

/* Window operations for the core --------------------------------------------------------- */

static struct gui_window *window_create(struct browser_window *bw, struct gui_window *existing,
					gui_window_create_flags flags)
{
	struct gui_window *gw;
	(void)existing;
	(void)flags;
	/* Pages open in the one view: a second top-level window is refused. */
	if (eng.window != NULL)
		return NULL;
	gw = calloc(1, sizeof *gw);
	if (gw == NULL)
		return NULL;
	gw->bw = bw;
	eng.window = gw;
	return gw;
}

static void window_destroy(struct gui_window *gw)
{
	if (gw == eng.window)
		eng.window = NULL;
	free(gw);
}

static nserror window_invalidate(struct gui_window *gw, const struct rect *rect)
{
	if (rect == NULL)
		add_dirty(0, 0, eng.width, eng.height);
	else
		add_dirty(rect->x0 - gw->scroll_x, rect->y0 - gw->scroll_y,
			  rect->x1 - gw->scroll_x, rect->y1 - gw->scroll_y);
	return NSERROR_OK;
}

static bool window_get_scroll(struct gui_window *gw, int *sx, int *sy)
{
	*sx = gw->scroll_x;
	*sy = gw->scroll_y;
	return true;
}

static void clamp_scroll(struct gui_window *gw)
{
	int width = 0, height = 0;
	browser_window_get_extents(gw->bw, true, &width, &height);
	if (gw->scroll_x > width - eng.width)
		gw->scroll_x = width - eng.width;
	if (gw->scroll_y > height - eng.height)
		gw->scroll_y = height - eng.height;
	if (gw->scroll_x < 0)
		gw->scroll_x = 0;
	if (gw->scroll_y < 0)
		gw->scroll_y = 0;
}

static nserror window_set_scroll(struct gui_window *gw, const struct rect *rect)
{
	gw->scroll_x = rect->x0;
	gw->scroll_y = rect->y0;
	clamp_scroll(gw);
	add_dirty(0, 0, eng.width, eng.height);
	return NSERROR_OK;
}

static nserror window_get_dimensions(struct gui_window *gw, int *width, int *height)
{
	(void)gw;
	*width = eng.width;
	*height = eng.height;
	return NSERROR_OK;
}

static char *current_url(void)
{
	nsurl *url = NULL;
	char *text;
	if (eng.bw == NULL || browser_window_get_url(eng.bw, false, &url) != NSERROR_OK || url == NULL)
		return NULL;
	text = strdup(nsurl_access(url));
	nsurl_unref(url);
	return text;
}

static nserror window_event(struct gui_window *gw, enum gui_window_event event)
{
	char *url;
	switch (event) {
	case GW_EVENT_UPDATE_EXTENT:
		clamp_scroll(gw);
		add_dirty(0, 0, eng.width, eng.height);
		break;
	case GW_EVENT_NEW_CONTENT:
		lumen_trace("new content");
		gw->scroll_x = gw->scroll_y = 0;
		add_dirty(0, 0, eng.width, eng.height);
		break;
	case GW_EVENT_START_THROBBER:
		lumen_trace("load start");
		eng.loading = true;
		url = current_url();
		if (eng.host.load_start)
			eng.host.load_start(eng.host.context, url ? url : "");
		free(url);
		break;
	case GW_EVENT_STOP_THROBBER:
		if (eng.loading) {
			eng.loading = false;
			url = current_url();
			if (eng.host.load_end)
				eng.host.load_end(eng.host.context, url ? url : "");
			free(url);
		}
		break;
	default:
		break;
	}
	return NSERROR_OK;
}

static void window_set_title(struct gui_window *gw, const char *title)
{
	(void)gw;
	if (eng.host.title)
		eng.host.title(eng.host.context, title ? title : "");
}

static nserror window_set_url(struct gui_window *gw, struct nsurl *url)
{
	(void)gw;
	(void)url;
	return NSERROR_OK;
}

static void window_set_status(struct gui_window *gw, const char *text)
{
	(void)gw;
	/* "Loading" at the navigation, then the content's own once its data has begun to arrive. */
	lumen_trace(text != NULL ? text : "");
}

static void window_set_pointer(struct gui_window *gw, enum gui_pointer_shape shape)
{
	(void)gw;
	if (eng.host.cursor)
		eng.host.cursor(eng.host.context, (int)shape);
}

static void window_place_caret(struct gui_window *gw, int x, int y, int height, const struct rect *clip)
{
	(void)clip;
	add_dirty(x - gw->scroll_x - 1, y - gw->scroll_y, x - gw->scroll_x + 2, y - gw->scroll_y + height);
}

static void window_console_log(struct gui_window *gw, browser_window_console_source src, const char *msg,
			       size_t msglen, browser_window_console_flags flags)
{
	(void)gw;
	(void)src;
	(void)flags;
	NSLOG(netsurf, INFO, "console: %.*s", (int)msglen, msg);
}

static struct gui_window_table window_table = {
	.create = window_create,
	.destroy = window_destroy,
	.invalidate = window_invalidate,
	.get_scroll = window_get_scroll,
	.set_scroll = window_set_scroll,
	.get_dimensions = window_get_dimensions,
	.event = window_event,
	.set_title = window_set_title,
	.set_url = window_set_url,
	.set_status = window_set_status,
	.set_pointer = window_set_pointer,
	.place_caret = window_place_caret,
	.console_log = window_console_log,
};

/* Miscellaneous, fetch and load-error operations ------------------------------------------ */

static void misc_quit(void) {}

static nserror misc_launch_url(struct nsurl *url)
{
	(void)url;
	return NSERROR_NOT_IMPLEMENTED;
}

static struct gui_misc_table misc_table = {
	.schedule = lumen_schedule,
	.quit = misc_quit,
	.launch_url = misc_launch_url,
};

static const char *fetch_filetype(const char *path)
{
	size_t n = strlen(path);
	struct { const char *ext; const char *type; } types[] = {
		{ ".css", "text/css" }, { ".gif", "image/gif" }, { ".bmp", "image/bmp" },
		{ ".png", "image/png" }, { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" },
		{ ".js", "application/javascript" }, { ".txt", "text/plain" },
	};
	size_t i;
	for (i = 0; i < sizeof types / sizeof types[0]; i++) {
		size_t e = strlen(types[i].ext);
		if (n >= e && _stricmp(path + n - e, types[i].ext) == 0)
			return types[i].type;
	}
	return "text/html";
}

static nserror fetch_resource_data(const char *path, const uint8_t **data, size_t *size)
{
	if (eng.resource == NULL || !eng.resource(path, data, size))
		return NSERROR_NOT_FOUND;
	return NSERROR_OK;
}

static nserror fetch_release_resource_data(const uint8_t *data)
{
	(void)data; /* resources live in the program image */
	return NSERROR_OK;
}

static struct gui_fetch_table fetch_table = {
	.filetype = fetch_filetype,
	.get_resource_data = fetch_resource_data,
	.release_resource_data = fetch_release_resource_data,
};

static int load_error_code(nserror code)
{
	switch (code) {
	case NSERROR_STOPPED:
		return LUMEN_ERR_ABORTED;
	case NSERROR_NOT_FOUND:
		return LUMEN_ERR_FILE_NOT_FOUND;
	case NSERROR_TIMEOUT:
		return LUMEN_ERR_TIMED_OUT;
	case NSERROR_BAD_CERTS:
		return LUMEN_ERR_CERT_INVALID;
	case NSERROR_BAD_URL:
		return LUMEN_ERR_INVALID_URL;
	case NSERROR_BAD_REDIRECT:
		return LUMEN_ERR_UNSAFE_REDIRECT;
	default:
		return LUMEN_ERR_FAILED;
	}
}

/* A failed load is the host's to show: the core's own error pages are not used. */
static bool load_error(struct browser_window *bw, struct nsurl *url, nserror code, const char *message)
{
	if (bw != eng.bw)
		return false;
	eng.loading = false;
	if (eng.host.load_error)
		eng.host.load_error(eng.host.context, url ? nsurl_access(url) : "", load_error_code(code),
				    message ? message : messages_get_errorcode(code));
	return true;
}

/* Decodes %XX escapes in place. */
static void percent_decode(char *s)
{
	char *out = s;
	while (*s) {
		if (s[0] == '%' && isxdigit((unsigned char)s[1]) && isxdigit((unsigned char)s[2])) {
			char hex[3] = { s[1], s[2], 0 };
			*out++ = (char)strtol(hex, NULL, 16);
			s += 3;
		} else {
			*out++ = *s++;
		}
	}
	*out = 0;
}

#define MAX_BRIDGE_ARGS 16

/* The document that asked for the navigation of bw to url, and whether it is the page of the top
 * window. That is not always bw's own: a link, a form, a refresh or a frame names the document it
 * belongs to as the navigation's referrer, and a link of a frame may aim at the top window
 * (target "_top"). A navigation without one comes from a script setting its own window's
 * location, or from the program: then bw's document asked. NULL when the core navigates bw
 * otherwise than told (nothing is known of who asked). Documents are known by their address: a
 * frame showing the very address of the top window's page counts as that page. */
static nsurl *requesting_document(struct browser_window *bw, struct nsurl *url, bool *main_frame)
{
	struct hlcache_handle *top = eng.bw != NULL ? browser_window_get_content(eng.bw) : NULL;
	nsurl *referrer;

	*main_frame = false;
	/* The core runs a navigation with the parameters it keeps in the window it navigates. */
	if (bw->loading_parameters.url != url)
		return NULL;
	referrer = bw->loading_parameters.referrer;
	if (referrer == NULL) {
		*main_frame = bw == eng.bw;
		return browser_window_access_url(bw);
	}
	*main_frame = top != NULL && nsurl_compare(referrer, hlcache_handle_get_url(top), NSURL_COMPLETE);
	return referrer;
}

/* Navigations to schemes no fetcher serves: the bridge scheme becomes a message for the
 * program; anything else is dropped (nothing is handed to other programs). */
static nserror launch(struct browser_window *bw, struct nsurl *url)
{
	const char *text = nsurl_access(url);
	size_t scheme_len = strlen(LUMEN_BRIDGE_SCHEME);
	char *copy, *name, *query, *args[MAX_BRIDGE_ARGS];
	int count = 0;
	nsurl *sender;
	bool main_frame;

	if (_strnicmp(text, LUMEN_BRIDGE_SCHEME ":", scheme_len + 1) != 0)
		return NSERROR_OK;
	if (eng.last_message != NULL && eng.last_message_request == eng.request &&
	    strcmp(eng.last_message, text) == 0)
		return NSERROR_OK;
	free(eng.last_message);
	eng.last_message = strdup(text);
	eng.last_message_request = eng.request;
	copy = strdup(text + scheme_len + 1);
	if (copy == NULL)
		return NSERROR_NOMEM;
	name = copy;
	while (*name == '/')
		name++;
	query = strchr(name, '?');
	if (query != NULL) {
		char *arg = query + 1;
		*query = 0;
		while (count < MAX_BRIDGE_ARGS) {
			char *next = strchr(arg, '&');
			if (next != NULL)
				*next = 0;
			percent_decode(arg);
			args[count++] = arg;
			if (next == NULL)
				break;
			arg = next + 1;
		}
	}
	{
		size_t n = strlen(name);
		while (n > 0 && name[n - 1] == '/')
			name[--n] = 0;
	}
	percent_decode(name);
	sender = requesting_document(bw, url, &main_frame);
	if (eng.host.process_message && name[0] != 0)
		eng.host.process_message(eng.host.context, name, sender ? nsurl_access(sender) : "", main_frame,
					 (const char *const *)args, count);
	free(copy);
	return NSERROR_OK;
}

/* Set by the engine, called by the core's browser window for URLs no fetcher serves. */
extern nserror (*browser_window_launch_hook)(struct browser_window *, struct nsurl *);

/* Set by the engine, called by the core's browser window on a load that failed. */
extern bool (*browser_window_load_error_hook)(struct browser_window *, struct nsurl *, nserror, const char *);

/* Start and stop ------------------------------------------------------------------------- */

static nserror set_defaults(struct nsoption_s *defaults)
{
	(void)defaults;
	return NSERROR_OK;
}

/* file: addresses name Windows paths: "file:///C:/dir/page.html" is "C:/dir/page.html". */
static nserror file_nsurl_to_path(struct nsurl *url, char **path_out)
{
	char *path;
	nserror res = default_file_table->nsurl_to_path(url, path_out);
	if (res != NSERROR_OK)
		return res;
	path = *path_out;
	if (path[0] == '/' && isalpha((unsigned char)path[1]) && (path[2] == ':' || path[2] == '|')) {
		memmove(path, path + 1, strlen(path));
		path[1] = ':';
	}
	return NSERROR_OK;
}

static nserror file_path_to_nsurl(const char *path, struct nsurl **url_out)
{
	char *text, *p;
	nserror res;
	if (path == NULL || !isalpha((unsigned char)path[0]) || path[1] != ':')
		return default_file_table->path_to_nsurl(path, url_out);
	text = malloc(strlen(path) + sizeof "file:///");
	if (text == NULL)
		return NSERROR_NOMEM;
	strcpy(text, "file:///");
	strcat(text, path);
	for (p = text; *p; p++)
		if (*p == '\\')
			*p = '/';
	res = nsurl_create(text, url_out);
	free(text);
	return res;
}

static bool log_stream(FILE *stream)
{
	(void)stream;
	return false;
}

int lumen_engine_init(const struct lumen_host *host, int width, int height,
		      int (*resource)(const char *name, const uint8_t **data, size_t *size))
{
	static struct netsurf_table table = {
		.misc = &misc_table,
		.window = &window_table,
		.fetch = &fetch_table,
	};
	int argc = 0;
	const uint8_t *messages;
	size_t messages_size;

	lumen_font_warm_up();
	memset(&eng, 0, sizeof eng);
	if (host != NULL)
		eng.host = *host;
	eng.resource = resource;
	static struct gui_file_table file_table;
	file_table = *default_file_table;
	file_table.nsurl_to_path = file_nsurl_to_path;
	file_table.path_to_nsurl = file_path_to_nsurl;
	table.file = &file_table;
	table.bitmap = lumen_bitmap_table;
	table.layout = lumen_layout_table;
	if (!make_canvas(width, height))
		return -1;
	if (netsurf_register(&table) != NSERROR_OK)
		return -1;
	nslog_init(log_stream, &argc, NULL);
	if (nsoption_init(set_defaults, &nsoptions, &nsoptions_default) != NSERROR_OK)
		return -1;
	nsoption_set_bool(enable_javascript, true);
	nsoption_set_bool(animate_images, false);
	nsoption_set_bool(target_blank, false);
	nsoption_set_int(font_size, 120);      /* tenths of a point */
	nsoption_set_int(font_min_size, 80);
	if (resource != NULL && resource("Messages", &messages, &messages_size))
		messages_add_from_inline(messages, messages_size);
	if (netsurf_init(NULL) != NSERROR_OK)
		return -1;
	browser_window_load_error_hook = load_error;
	browser_window_launch_hook = launch;
	eng.started = true;
	return 0;
}

void lumen_engine_finalise(void)
{
	if (!eng.started)
		return;
	if (eng.bw != NULL)
		browser_window_destroy(eng.bw);
	eng.bw = NULL;
	browser_window_load_error_hook = NULL;
	browser_window_launch_hook = NULL;
	free(eng.last_message);
	eng.last_message = NULL;
	netsurf_exit();
	lumen_schedule_clear();
	nsoption_finalise(nsoptions, nsoptions_default);
	lumen_font_finalise();
	if (eng.dc != NULL) {
		SelectObject(eng.dc, eng.old_dib);
		DeleteObject(eng.dib);
		DeleteDC(eng.dc);
	}
	eng.started = false;
}

/* Requests from the host ------------------------------------------------------------------ */

int lumen_engine_navigate(const char *address)
{
	nsurl *url;
	nserror err;
	eng.request++;
	if (!eng.started || nsurl_create(address, &url) != NSERROR_OK)
		return -1;
	if (eng.bw == NULL)
		err = browser_window_create(BW_CREATE_HISTORY, url, NULL, NULL, &eng.bw);
	else
		err = browser_window_navigate(eng.bw, url, NULL, BW_NAVIGATE_HISTORY, NULL, NULL, NULL);
	nsurl_unref(url);
	return err == NSERROR_OK ? 0 : -1;
}

void lumen_engine_resize(int width, int height)
{
	if (width == eng.width && height == eng.height)
		return;
	if (!make_canvas(width, height))
		return;
	eng.dirty_count = 0;
	/* Before the first page there is nothing to paint: a frame now would be a blank one. */
	if (eng.bw == NULL)
		return;
	add_dirty(0, 0, eng.width, eng.height);
	browser_window_schedule_reformat(eng.bw);
}

static int mouse_modifiers(int modifiers)
{
	/* Shift 2, control 4, alt 8 as the browser library's event flags. */
	int state = 0;
	if (modifiers & 2)
		state |= BROWSER_MOUSE_MOD_1;
	if (modifiers & 4)
		state |= BROWSER_MOUSE_MOD_2;
	if (modifiers & 8)
		state |= BROWSER_MOUSE_MOD_3;
	return state;
}

void lumen_engine_mouse(enum lumen_mouse kind, enum lumen_button button, int x, int y,
			int click_count, int modifiers)
{
	int px, py, mods = mouse_modifiers(modifiers);
	static int held;
	eng.request++;
	if (eng.bw == NULL || eng.window == NULL)
		return;
	px = x + eng.window->scroll_x;
	py = y + eng.window->scroll_y;
	switch (kind) {
	case LUMEN_MOUSE_DOWN:
		held = button == LUMEN_BUTTON_LEFT ? 1 : button == LUMEN_BUTTON_RIGHT ? 2 : 0;
		if (held)
			browser_window_mouse_click(eng.bw, mods | (held == 1 ? BROWSER_MOUSE_PRESS_1 : BROWSER_MOUSE_PRESS_2) |
						   (click_count == 2 ? BROWSER_MOUSE_DOUBLE_CLICK : 0), px, py);
		break;
	case LUMEN_MOUSE_UP:
		if (button == LUMEN_BUTTON_LEFT || button == LUMEN_BUTTON_RIGHT)
			browser_window_mouse_click(eng.bw, mods | (button == LUMEN_BUTTON_LEFT ? BROWSER_MOUSE_CLICK_1
											      : BROWSER_MOUSE_CLICK_2), px, py);
		held = 0;
		break;
	case LUMEN_MOUSE_LEAVE:
		browser_window_mouse_track(eng.bw, BROWSER_MOUSE_LEAVE, px, py);
		break;
	default:
		browser_window_mouse_track(eng.bw, mods | (held == 1 ? BROWSER_MOUSE_HOLDING_1 : held == 2 ? BROWSER_MOUSE_HOLDING_2 : 0),
					   px, py);
		break;
	}
}

void lumen_engine_wheel(int x, int y, int delta_x, int delta_y)
{
	if (eng.bw == NULL || eng.window == NULL)
		return;
	/* One notch (120) scrolls three lines of 16 pixels; wheel up is a positive delta. */
	if (!browser_window_scroll_at_point(eng.bw, x + eng.window->scroll_x, y + eng.window->scroll_y,
					    -delta_x * 48 / 120, -delta_y * 48 / 120)) {
		struct rect r;
		r.x0 = eng.window->scroll_x - delta_x * 48 / 120;
		r.y0 = eng.window->scroll_y - delta_y * 48 / 120;
		r.x1 = r.x0 + eng.width;
		r.y1 = r.y0 + eng.height;
		window_set_scroll(eng.window, &r);
	}
}

void lumen_engine_key(uint32_t key)
{
	eng.request++;
	if (eng.bw != NULL)
		browser_window_key_press(eng.bw, key);
}

void lumen_engine_focus(int focused)
{
	if (eng.bw != NULL && !focused)
		browser_window_remove_caret(eng.bw, false);
}

int lumen_engine_execute_script(const char *script)
{
	eng.request++;
	if (eng.bw == NULL)
		return -1;
	return browser_window_exec(eng.bw, script, strlen(script)) ? 0 : -1;
}

int lumen_engine_poll(void)
{
	eng.request++;
	return lumen_schedule_run();
}

int lumen_engine_loading(void)
{
	return eng.loading;
}
