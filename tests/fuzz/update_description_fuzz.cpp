// The update description as the file server (or a captive portal in its place) might deliver it:
// damaged, cut off, nested deeply, with numbers beyond every range and entities. Reading never
// throws, and a version is reported only when the element's text really begins with that number;
// a number that does not fit is no version at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <tinyxml2.h>

#include "IDLImpl/OmbiClientImpl/OmbiUpdate.h"
#include "Mutator.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

const std::vector<std::string> kDescriptions = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<OmbiMarking name=\"1.8.9 春季版\">1890</OmbiMarking>\n",
    "<OmbiMarking name=\"a &amp; b\"> 1900 </OmbiMarking>",
    "<!DOCTYPE html><html><body>Please sign in to the network</body></html>",
    "<OmbiMarking name=\"&#x31;.9\">&#50;000</OmbiMarking>",
};

std::string DamageDescription(Mutator& mutator, const std::string& text)
{
    switch (mutator.Below(3)) {
    case 0: {
        const size_t depth = mutator.Pick<size_t>({50, 99, 100, 101, 1000, 20000});
        std::string open, close;
        for (size_t level = 0; level < depth; ++level) {
            open += "<d>";
            close = "</d>" + close;
        }
        return open + text + close;
    }
    case 1:
        return "<OmbiMarking name=\"n\">" +
               mutator.Pick<std::string>({"2147483647", "2147483648", "99999999999999999999", "-2147483649", "-1",
                                          "+12", "  42", "0x1F", "1e5", "&#57;&#57;&#57;&#57;&#57;&#57;&#57;&#57;&#57;&#57;&#57;",
                                          "4294967296", "", "\xef\xbc\x91\xef\xbc\x92"}) +
               "</OmbiMarking>";
    default:
        return mutator.Damage(text);
    }
}

// The number the element's text begins with, as the description means it: optional blanks, an
// optional sign, digits; 0 when there are none or when they do not fit an int.
int ExpectedVersion(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

TEST(UpdateDescriptionFuzz, DamagedDescriptionsGiveTheirVersionOrNone)
{
    const unsigned seed = FuzzSeed(20261216);
    Mutator mutator(seed);
    const std::wstring folder = MakeTempFolder(L"updatefuzz");
    // Prepared, the work folder stays held until the downloader goes.
    auto update = std::make_unique<COmbiUpdate>();
    ASSERT_TRUE(update->PreparePaths(Ansi(folder)));
    const std::wstring file = Wide(update->DescriptionPath());
    FuzzTally tally{"update description"};
    const DWORD start = GetTickCount();
    for (int index = 0, count = FuzzCount(80); index < count; ++index) {
        const std::string xml = DamageDescription(mutator, mutator.Pick(kDescriptions));
        WriteFileBytes(file, xml);
        ++tally.cases;
        std::string name = "stale";
        int version = -1;
        const DWORD began = GetTickCount();
        try {
            update->ParseResult(name, version);
        } catch (...) {
            ++tally.exceptions;
        }
        if (GetTickCount() - began > 2000)
            ++tally.slow;
        // The reference: the same document read on its own.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        int expected = 0;
        std::string expectedName;
        if (document.Parse(xml.data(), xml.size()) == tinyxml2::XML_SUCCESS) {
            if (const tinyxml2::XMLElement* element = document.FirstChildElement("OmbiMarking")) {
                expected = ExpectedVersion(element->GetText());
                if (const char* label = element->Attribute("name"))
                    expectedName = label;
            }
        }
        if (version != 0)
            ++tally.accepted;
        if (version != expected || name != expectedName) {
            ++tally.wrongSuccesses;
            if (tally.wrongSuccesses <= 5)
                printf("  case %d (seed %u): version %d name %s from %s\n", index, seed, version, name.c_str(),
                       xml.substr(0, 160).c_str());
        }
    }
    tally.milliseconds = GetTickCount() - start;
    tally.Print();
    EXPECT_EQ(0, tally.exceptions);
    EXPECT_EQ(0, tally.slow);
    EXPECT_EQ(0, tally.wrongSuccesses);
    update.reset();
    RemoveFolder(folder);
}

}  // namespace
