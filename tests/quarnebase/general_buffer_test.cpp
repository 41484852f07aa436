// Buffers grow, compare and carry text; the wrapper class throws the failing result.
#include <string>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

class GeneralBufferTest : public QuarneBaseTest {};

// Copies the current bytes by reading the block pointer and the length in separate calls. A
// pointer taken from the buffer is not used after any call that can move the block.
std::string Contents(IGeneralBuffer* buffer)
{
    BYTE* data = nullptr;
    ULONG length = 0;
    buffer->GetBuffer(&data);
    buffer->GetLength(&length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Views the string's bytes, which stay valid only while that string lives.
const BYTE* Bytes(const std::string& text) { return reinterpret_cast<const BYTE*>(text.data()); }

TEST_F(GeneralBufferTest, GrowsByAppendingAndResizing)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    std::string expected;
    // 2000 appends make the block grow many times, and expected is built alongside it.
    for (int i = 0; i < 2000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(S_OK, buffer->Append(Bytes(piece), static_cast<ULONG>(piece.size())));
        expected += piece;
    }
    EXPECT_EQ(expected, Contents(buffer.Get()));

    BYTE* data = nullptr;
    // Shrinking to 4 keeps the first four bytes, "0,1,".
    ASSERT_EQ(S_OK, buffer->Resize(4, &data));
    EXPECT_EQ("0,1,", Contents(buffer.Get()));
    ASSERT_EQ(S_OK, buffer->Resize(8, &data));
    EXPECT_EQ(std::string("0,1,\0\0\0\0", 8), Contents(buffer.Get())) << "growth is zero-filled";

    // data still points into the buffer's own block, so this copies bytes 2 and 3, "1,", of the
    // buffer onto the buffer itself.
    ASSERT_EQ(S_OK, buffer->CopyFrom(data + 2, 2));
    EXPECT_EQ("1,", Contents(buffer.Get()));
    ASSERT_EQ(S_OK, buffer->Clear());
    EXPECT_EQ("", Contents(buffer.Get()));
}

// Appending the buffer's own bytes must survive the block moving while it grows. The block is large
// so that the old one goes back to the system when it moves.
TEST_F(GeneralBufferTest, AppendsItsOwnBytes)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    // 4 MiB of bytes cycling through 23 letters, so that a shifted copy would not match.
    std::string expected(4 * 1024 * 1024, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>('a' + i % 23);
    ASSERT_EQ(S_OK, buffer->CopyFrom(Bytes(expected), static_cast<ULONG>(expected.size())));
    BYTE* own = nullptr;
    buffer->GetBuffer(&own);
    // The source points into the block that must grow to about 8 MiB. The result is the original
    // followed by all of it except the first byte.
    ASSERT_EQ(S_OK, buffer->Append(own + 1, static_cast<ULONG>(expected.size() - 1)));
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two strings of several
    // megabytes.
    EXPECT_TRUE(Contents(buffer.Get()) == expected + expected.substr(1));
}

TEST_F(GeneralBufferTest, CompareLooksAtLengthAndBytes)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    const std::string stored = "abc";
    buffer->CopyFrom(Bytes(stored), 3);

    const struct {
        std::string other;
        HRESULT expected;
    } cases[] = {{"abc", S_OK}, {"abd", S_FALSE}, {"ab", S_FALSE}, {"abcd", S_FALSE}, {"", S_FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, buffer->Compare(Bytes(c.other), static_cast<ULONG>(c.other.size()))) << c.other;

    buffer->Clear();
    // An empty buffer equals a null pointer of length 0, but a null pointer with length 1 is
    // refused.
    EXPECT_EQ(S_OK, buffer->Compare(nullptr, 0));
    EXPECT_EQ(E_POINTER, buffer->Compare(nullptr, 1));
}

TEST_F(GeneralBufferTest, AttachAndDetachHandOverTheBlock)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    // The block comes from CoTaskMemAlloc because after Attach the buffer owns it. The block that
    // Detach hands back is freed with CoTaskMemFree.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(5));
    memcpy(block, "hello", 5);
    ASSERT_EQ(S_OK, buffer->Attach(block, 5));
    ASSERT_EQ(S_OK, buffer->Append(Bytes("!"), 1));
    EXPECT_EQ("hello!", Contents(buffer.Get()));

    BYTE* detached = nullptr;
    ULONG length = 0;
    ASSERT_EQ(S_OK, buffer->Detach(&detached, &length));
    ASSERT_EQ(6u, length);
    EXPECT_EQ("hello!", std::string(reinterpret_cast<char*>(detached), length));
    CoTaskMemFree(detached);
    // After Detach the buffer is empty and keeps working.
    EXPECT_EQ("", Contents(buffer.Get()));
}

TEST_F(GeneralBufferTest, TextRoundTripsAsUtf8)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    // The last character lies outside the Basic Multilingual Plane. It is a surrogate pair in the
    // wide string and 4 bytes in UTF-8.
    const std::wstring text = L"阅卷 scan ✓ 𝄞";
    ASSERT_EQ(S_OK, buffer->TransFromString(BstrArg(text)));
    EXPECT_EQ(Utf8(text), Contents(buffer.Get()));
    Bstr back;
    ASSERT_EQ(S_OK, buffer->TransToString(&back));
    EXPECT_EQ(text, back.Text());

    Bstr viaTransform;
    ASSERT_EQ(S_OK, TransformUtf8BufferToBSTR(buffer.Get(), &viaTransform));
    EXPECT_EQ(text, viaTransform.Text());

    const std::string broken = "\xe4\xb8";  // a cut UTF-8 sequence
    buffer->CopyFrom(Bytes(broken), 2);
    Bstr none;
    // The cut sequence must make both conversions fail, not produce a partial string.
    EXPECT_TRUE(FAILED(buffer->TransToString(&none)));
    EXPECT_TRUE(FAILED(TransformUtf8BufferToBSTR(buffer.Get(), &none)));
}

TEST_F(GeneralBufferTest, TransformsStopAtTheFirstZeroByte)
{
    Ref<IGeneralBuffer> buffer;
    Create(CLSID_GeneralBuffer, buffer);
    // The path goes through the ANSI code page, and a zero byte followed by junk is appended after
    // it.
    const std::string ansi = Ansi(L"C:\\扫描\\图片.jpg");
    buffer->CopyFrom(Bytes(ansi), static_cast<ULONG>(ansi.size()));
    buffer->Append(Bytes(std::string("\0junk", 5)), 5);

    Bstr path;
    ASSERT_EQ(S_OK, TransformAnsiBufferToBSTR(buffer.Get(), &path));
    EXPECT_EQ(L"C:\\扫描\\图片.jpg", path.Text());
    // A null buffer is refused.
    EXPECT_EQ(E_INVALIDARG, TransformAnsiBufferToBSTR(nullptr, &path));
}

TEST_F(GeneralBufferTest, WrapperForwardsAndThrowsTheFailure)
{
    CGeneralBufferWrapper wrapper;
    wrapper.Append(Bytes("abc"), 3);
    EXPECT_EQ(3u, wrapper.GetLength());
    // The wrapper turns Compare's S_OK or S_FALSE into true or false.
    EXPECT_TRUE(wrapper.Compare(Bytes("abc"), 3));
    EXPECT_FALSE(wrapper.Compare(Bytes("abd"), 3));
    // Resize returns the block pointer directly, holding the first two bytes.
    BYTE* data = wrapper.Resize(2);
    EXPECT_EQ(0, memcmp(data, "ab", 2));

    // Narrow text goes through the thread's ANSI code page both ways.
    const std::string folder = Ansi(L"D:\\备份\\2021");
    wrapper.TransFromString(folder.c_str());
    EXPECT_EQ(Utf8(L"D:\\备份\\2021"), std::string(reinterpret_cast<char*>(wrapper.GetBuffer()), wrapper.GetLength()));
    EXPECT_EQ(folder, wrapper.TransToString());
    const std::string longText(300, 'x');
    wrapper.TransFromString(longText.c_str());
    EXPECT_EQ(longText, wrapper.TransToString()) << "texts beyond the inline area";

    // 0xFF never appears in valid UTF-8, so TransToString fails and the wrapper throws the failing
    // HRESULT as a long.
    wrapper.CopyFrom(Bytes("\xff"), 1);
    try {
        wrapper.TransToString();
        ADD_FAILURE() << "no exception";
    } catch (long failure) {
        EXPECT_TRUE(FAILED(failure));
    }

    // Detach hands over the block, which the caller frees with CoTaskMemFree.
    BYTE* detached = wrapper.Detach();
    ASSERT_NE(nullptr, detached);
    CoTaskMemFree(detached);

    // A wrapper constructed with false throws a long even from GetLength.
    CGeneralBufferWrapper empty(false);
    EXPECT_THROW(empty.GetLength(), long);
}

}  // namespace
