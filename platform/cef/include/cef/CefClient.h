// The program's side of a browser: the client hands out its handlers, and the library calls
// them on the UI thread from CefDoMessageLoopWork (OnAfterCreated from CreateBrowserSync).
// A handler the client does not give keeps the library's default behaviour.
#pragma once

#include <string>
#include <vector>

#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefString.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"

class CefRenderHandler : public virtual CefBaseRefCounted {
public:
    typedef std::vector<CefRect> RectList;

    virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) { return false; }
    // The view's size; answer false to keep the window information's.
    virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY)
    {
        return false;
    }
    virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) { return false; }
    virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {}
    virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {}
    // buffer: width x height pixels, B, G, R, A rows top-down, valid during the call only.
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                         const void* buffer, int width, int height) = 0;
    virtual void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) {}
    virtual bool StartDragging(CefRefPtr<CefBrowser> browser, int x, int y) { return false; }
    virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser, int operation) {}
    virtual void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser) {}
};

class CefMenuModel : public virtual CefBaseRefCounted {
public:
    virtual bool Clear() = 0;
    virtual int GetCount() = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefMenuModel> model)
    {
    }
};

class CefDisplayHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
};

class CefDownloadItem : public virtual CefBaseRefCounted {
public:
    virtual bool IsComplete() = 0;
    virtual bool IsCanceled() = 0;
    virtual CefString GetSuggestedFileName() = 0;
};

class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(const CefString& downloadPath, bool showDialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBaseRefCounted {
public:
    virtual void Cancel() = 0;
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                  const CefString& suggestedName, CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                   CefRefPtr<CefDownloadItemCallback> callback)
    {
    }
};

class CefDragData : public virtual CefBaseRefCounted {
};

class CefDragHandler : public virtual CefBaseRefCounted {
public:
    // True cancels the drag.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, int mask) { return false; }
};

class CefKeyboardHandler : public virtual CefBaseRefCounted {
public:
    // Before the page sees the key; true consumes it.
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle osEvent,
                               bool* isKeyboardShortcut)
    {
        return false;
    }
};

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
public:
    // True keeps a popup from opening (this engine opens none).
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& targetUrl)
    {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    // False lets the close go on.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

class CefLoadHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
    // httpStatusCode: 0, this engine does not report it.
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
    // Also when the page process ended (crashed or killed); the next load starts a new one.
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                             const CefString& errorText, const CefString& failedUrl)
    {
    }
};

class CefClient : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    // A message of the page (the bridge: "lumenmsg:<name>?<arg>&<arg>"); its GetSourceUrl and
    // IsSourceMainFrame tell which document sent it. True when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                          CefRefPtr<CefProcessMessage> message)
    {
        return false;
    }
};
