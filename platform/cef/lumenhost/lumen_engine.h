/* One off-screen browsing window over the engine's core: pages are drawn into a 32-bit DIB
 * section and reported through the host's callbacks. The engine runs on one thread: the host
 * calls lumen_engine_poll in its loop and lumen_engine_paint when it wants a frame. */
#ifndef LUMEN_ENGINE_H
#define LUMEN_ENGINE_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the engine reports; every member may be NULL. Texts are UTF-8. */
struct lumen_host {
	void *context;
	/* A frame: the whole view (width x height, B, G, R, A rows top-down, opaque) and the
	 * rectangles of it that changed since the last frame. */
	void (*paint)(void *context, const uint8_t *pixels, int width, int height,
		      const RECT *dirty, int dirty_count);
	void (*cursor)(void *context, int shape);
	void (*title)(void *context, const char *title);
	void (*load_start)(void *context, const char *url);
	void (*load_end)(void *context, const char *url);
	/* code: one of lumen_load_error; text: the engine's description. */
	void (*load_error)(void *context, const char *url, int code, const char *text);
	/* The page navigated to the bridge scheme: a message for the program, with the URL of
	 * the document that asked (a frame's, also when it sent another window there), empty when
	 * unknown, and whether that document is the top window's page. */
	void (*process_message)(void *context, const char *name, const char *frame_url, int main_frame,
				const char *const *args, int count);
};

/* Why a load failed, as the browser library numbers it. */
enum lumen_load_error {
	LUMEN_ERR_FAILED = -2,
	LUMEN_ERR_ABORTED = -3,
	LUMEN_ERR_FILE_NOT_FOUND = -6,
	LUMEN_ERR_TIMED_OUT = -7,
	LUMEN_ERR_CERT_INVALID = -202,
	LUMEN_ERR_INVALID_URL = -300,
	LUMEN_ERR_UNSAFE_REDIRECT = -302
};

/* The page calls the program by navigating to "lumenmsg:<name>?<arg>&<arg>...", each argument
 * percent-encoded. */
#define LUMEN_BRIDGE_SCHEME "lumenmsg"

/* Mouse buttons and event kinds for lumen_engine_mouse. */
enum lumen_button { LUMEN_BUTTON_LEFT = 0, LUMEN_BUTTON_MIDDLE = 1, LUMEN_BUTTON_RIGHT = 2 };
enum lumen_mouse { LUMEN_MOUSE_MOVE, LUMEN_MOUSE_DOWN, LUMEN_MOUSE_UP, LUMEN_MOUSE_LEAVE };

/* Starts the core with the resources read through resource (name -> data) and a view of
 * width x height; 0 on success. */
int lumen_engine_init(const struct lumen_host *host, int width, int height,
		      int (*resource)(const char *name, const uint8_t **data, size_t *size));
void lumen_engine_finalise(void);

int lumen_engine_navigate(const char *url);
void lumen_engine_resize(int width, int height);
void lumen_engine_mouse(enum lumen_mouse kind, enum lumen_button button, int x, int y,
			int click_count, int modifiers);
void lumen_engine_wheel(int x, int y, int delta_x, int delta_y);
/* A character (UTF-32) or one of the engine's editing keys. */
void lumen_engine_key(uint32_t key);
void lumen_engine_focus(int focused);
/* Runs JavaScript in the page's main frame; 0 when it ran. */
int lumen_engine_execute_script(const char *script);

/* Runs due engine work; the ms until more is due, or -1 when nothing waits. */
int lumen_engine_poll(void);
/* Draws what changed and hands it to the host's paint; 0 when there was nothing to draw. */
int lumen_engine_paint(void);
/* The whole view is drawn at the next lumen_engine_paint. */
void lumen_engine_invalidate_all(void);
/* True while a page loads. */
int lumen_engine_loading(void);

#ifdef __cplusplus
}
#endif

#endif
