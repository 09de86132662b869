// Heap-string handles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/state.h"
#include "base/strings.h"
#include "host/standin.h"
#include "support/support.h"

// Under the address sanitizer a failed allocation must return null, as it does without it.
extern "C" const char* __asan_default_options()
{
    // The out-of-memory test asks for SIZE_MAX / 2 bytes; with this option the sanitized allocator
    // returns null for that request, so the report and exit path under test runs instead of the
    // sanitizer ending the process itself.
    return "allocator_may_return_null=1";
}

namespace {

using orv::Build;
using orv::BuildScope;

// Frees the handle at the end of a test whatever happens.
struct Handle {
    // Starts null, so a Handle that a test never fills is still passed to freeString when it is
    // destroyed.
    char* p = nullptr;
    ~Handle() { orv::freeString(&p); }
};

class Strings : public orv::test::OrvTest {};

TEST_F(Strings, AppendToEmptyHandleCopiesTheText)
{
    Handle h;
    char text[] = "abc";
    orv::appendString(&h.p, text);
    ASSERT_NE(h.p, nullptr);
    // Comparing against the source array's address shows that appendString copied the text into
    // its own allocation rather than keeping the caller's buffer.
    EXPECT_NE(h.p, text);
    EXPECT_STREQ(h.p, "abc");
}

TEST_F(Strings, AppendingEmptyOrNullTextGivesANewCopy)
{
    Handle h;
    orv::replaceString(&h.p, "abc");
    // The empty string and null go through the same loop because each must leave the text
    // unchanged while still giving a new allocation.
    for (const char* piece : {"", static_cast<const char*>(nullptr)}) {
        const char* before = h.p;
        orv::appendString(&h.p, piece);
        ASSERT_NE(h.p, nullptr);
        EXPECT_STREQ(h.p, "abc");
        // A new copy: the old text was released, not kept.
        EXPECT_NE(h.p, before);
    }
    // After the two appends that add nothing, the handle still grows normally: "abc" plus "def"
    // gives "abcdef".
    orv::appendString(&h.p, "def");
    EXPECT_STREQ(h.p, "abcdef");
    // An empty handle given nothing holds an empty text.
    Handle e;
    // Appending null to a null handle gives an allocated empty text; replacing with null, in the
    // next test, gives null instead.
    orv::appendString(&e.p, nullptr);
    ASSERT_NE(e.p, nullptr);
    EXPECT_STREQ(e.p, "");
}

TEST_F(Strings, DuplicateConcatenateReplaceFree)
{
    Handle a, b, c;
    // An empty source still gives a non-null copy, while a null source gives null.
    a.p = orv::duplicateString("");
    ASSERT_NE(a.p, nullptr);
    EXPECT_STREQ(a.p, "");
    EXPECT_EQ(orv::duplicateString(nullptr), nullptr);
    b.p = orv::concatenateStrings("ab", "cd");
    EXPECT_STREQ(b.p, "abcd");
    orv::freeString(&b.p);
    // Null on either side adds no text, so the result is a copy of the other side.
    b.p = orv::concatenateStrings(nullptr, "cd");
    EXPECT_STREQ(b.p, "cd");
    orv::freeString(&b.p);
    b.p = orv::concatenateStrings("ab", nullptr);
    EXPECT_STREQ(b.p, "ab");
    orv::replaceString(&c.p, "x");
    orv::replaceString(&c.p, nullptr);
    EXPECT_EQ(c.p, nullptr);
    // Freeing a handle that is already null is allowed and leaves it null.
    orv::freeString(&c.p);
    EXPECT_EQ(c.p, nullptr);
}

TEST_F(Strings, FormattedAppend)
{
    Handle h;
    // The values pass through varargs, so %ld needs the long literal 40L to match its conversion.
    orv::appendFormattedString(&h.p, "%g %ld", 1.5, 40L);
    EXPECT_STREQ(h.p, "1.5 40");
    orv::appendFormattedString(&h.p, "|%s|", "x");
    EXPECT_STREQ(h.p, "1.5 40|x|");
}

TEST_F(Strings, FormattedAppendIsCutToItsBufferPerBuildWithAWarning)
{
    // 600 characters is longer than the kept length of every build listed below, so each build
    // must cut it.
    const std::string longText(600, 'z');
    const std::pair<Build, std::size_t> builds[] = {
        {Build::Acquisition, 255}, {Build::Display, 511}, {Build::Timing, 511}};
    for (const auto& [build, kept] : builds) {
        // The log is cleared before each build so that the single message counted below comes from
        // this append alone.
        host::clearLog();
        BuildScope scope(build);
        Handle h;
        orv::appendFormattedString(&h.p, "%s", longText.c_str());
        ASSERT_NE(h.p, nullptr);
        EXPECT_EQ(std::strlen(h.p), kept);
        ASSERT_EQ(host::messages().size(), 1u);
        EXPECT_EQ(host::callLog().back().call, "warn_message");
        // A piece that fits exactly is not cut and not warned about.
        host::clearLog();
        Handle f;
        // Exactly kept characters is the boundary: the text must come through whole and produce no
        // message.
        orv::appendFormattedString(&f.p, "%s", longText.substr(0, kept).c_str());
        EXPECT_EQ(std::strlen(f.p), kept);
        EXPECT_TRUE(host::messages().empty());
    }
}

TEST_F(Strings, OutOfMemoryReportsCode33AndEndsTheProcessWithAFailureStatus)
{
    // With orvabort 1 the report is followed by the process ending, which the host raises as
    // ProcessExit with status 3.
    orv::orvabort = 1;
    const std::pair<Build, const char*> builds[] = {
        {Build::Acquisition, "Function:  allocateString\n"},
        {Build::Display, "Function:  x_allocateString\n"}};
    for (const auto& [build, function] : builds) {
        output().clear();
        BuildScope scope(build);
        try {
            orv::allocateString(SIZE_MAX / 2);
            // Reached only if allocateString returned normally.
            ADD_FAILURE() << "the allocation succeeded";
        } catch (const host::ProcessExit& e) {
            EXPECT_EQ(e.status, 3);
        }
        const std::string text = output().text();
        EXPECT_NE(text.find("Memory allocation error.\n\nERROR No.: 33\nFile:      orvAdditions\n"),
                  std::string::npos)
            << text;
        // The reported function name differs per build, as listed in builds.
        EXPECT_NE(text.find(function), std::string::npos) << text;
        EXPECT_EQ(orv::orverror, 1);
    }
    // With orvabort 2 the report itself ends the run through the host.
    orv::orvabort = 2;
    EXPECT_THROW(orv::allocateString(SIZE_MAX / 2), host::RunAborted);
}

}  // namespace
