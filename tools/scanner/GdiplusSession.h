// GDI+ started for as long as the object lives.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

class GdiplusSession {
public:
    // m_ok records whether startup succeeded; the destructor shuts GDI+ down only in that case,
    // with the token that startup filled in.
    GdiplusSession() { m_ok = Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr) == Gdiplus::Ok; }
    ~GdiplusSession()
    {
        if (m_ok)
            Gdiplus::GdiplusShutdown(m_token);
    }
    // Not copyable, since a copy would shut GDI+ down a second time with the same token.
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool IsStarted() const { return m_ok; }

private:
    Gdiplus::GdiplusStartupInput m_input;
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};
