// The channel between the browser library and Lumenhost.exe: two anonymous pipes carry messages
// of a fixed header and a payload; painted frames travel through a named shared-memory section
// that Lumenhost creates and names in each frame message.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumen {

// Parent to Lumenhost.
enum Command : uint32_t {
    kNavigate = 1,     // text: URL
    kResize,           // i32 width, i32 height
    kMouse,            // i32 kind (0 move, 1 down, 2 up, 3 leave), i32 button, i32 x, i32 y, i32 clicks, i32 modifiers
    kWheel,            // i32 x, i32 y, i32 delta x, i32 delta y
    kKey,              // u32 character (UTF-32) or editing key
    kFocus,            // i32 focused
    kExecuteScript,    // text: script
    kFrameDone,        // u32 frame number: the parent has copied that frame
    kShutdown,         // no payload
    kInvalidate,       // no payload: paint the whole view again
};

// Lumenhost to parent.
enum Event : uint32_t {
    kReady = 100,      // no payload
    kFrame,            // u32 frame number, i32 width, i32 height, text: section name, i32 count, count x (i32 l, t, r, b)
    kCursor,           // i32 shape
    kTitle,            // text
    kLoadStart,        // text: URL
    kLoadEnd,          // text: URL
    kLoadError,        // text: URL, i32 code, text: description
    kProcessMessage,   // text: name, text: URL of the document that sent it, i32 1 when that is the main
                       // frame's, i32 count, count x text
};

struct Header {
    uint32_t type;
    uint32_t size;  // bytes of payload that follow
};

// Messages larger than this are refused by the reader.
constexpr uint32_t kMaxPayload = 16u * 1024u * 1024u;

// Builds a payload.
class Writer {
public:
    Writer& I32(int32_t v) { return Raw(&v, sizeof v); }
    Writer& U32(uint32_t v) { return Raw(&v, sizeof v); }
    Writer& Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    const std::vector<char>& Bytes() const { return m_bytes; }

private:
    Writer& Raw(const void* p, size_t n)
    {
        const char* c = static_cast<const char*>(p);
        m_bytes.insert(m_bytes.end(), c, c + n);
        return *this;
    }
    std::vector<char> m_bytes;
};

// Reads a payload; every read past the end fails and leaves the reader failed.
class Reader {
public:
    Reader(const char* data, size_t size) : m_data(data), m_size(size) {}
    bool I32(int32_t& v) { return Raw(&v, sizeof v); }
    bool U32(uint32_t& v) { return Raw(&v, sizeof v); }
    bool Text(std::string& s)
    {
        uint32_t n = 0;
        if (!U32(n) || n > m_size - m_pos) {
            m_ok = false;
            return false;
        }
        s.assign(m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Ok() const { return m_ok; }

private:
    bool Raw(void* p, size_t n)
    {
        if (!m_ok || n > m_size - m_pos) {
            m_ok = false;
            return false;
        }
        std::memcpy(p, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace lumen
