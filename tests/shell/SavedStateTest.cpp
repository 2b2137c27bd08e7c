/*
 * Tests the reader that turns a saved block into a ValueTree, both on its own and through the
 * processor. An invalid tree is its way of refusing, so most cases wrap a piece of text with
 * binary, read it and look at isValid. States that the processor saves must give the same tree as
 * the framework's XML reader, except that "value" becomes a number. Hostile states are read on a
 * thread with a small stack, where deep recursion would overflow, and the direct reads are timed
 * as well.
 */
#include "SavedState.h"
#include "HostileStates.h"
#include "Torvane.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
    using hostile::binary;
    using hostile::repeated;
    using hostile::hostileStates;

    juce::ValueTree read (const std::string& text)
    {
        const auto block = binary (text);
        return savedstate::read (block.getData(), (int) block.getSize());
    }

    // Runs the call on a thread with a small stack, as hosts load states on
    // threads of their own.
    void onSmallStack (std::function<void()> call, size_t stackBytes = 128 * 1024)
    {
        // Uses pthreads directly because std::thread offers no way to choose the stack size.
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, stackBytes);
        pthread_t thread;
        // A lambda without captures converts to the plain function pointer pthread_create wants;
        // the real call travels through the void pointer.
        auto entry = [] (void* argument) -> void* { (*static_cast<std::function<void()>*> (argument))(); return nullptr; };
        ASSERT_EQ (pthread_create (&thread, &attributes, entry, &call), 0);
        // The thread works on the address of the local call object, so it must finish before this
        // function returns. Joining also makes results written through captured references visible
        // to the caller.
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }

}


TEST (SavedState, ReadsNumbersAsTheFrameworkDoesAndOverlongExponentsSafely)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // Reading stops at the first character that cannot continue a number, so "7e" gives 7 and
    // "0x10" gives 0. With no number at the start the result is 0, also for "nan" and "inf". The
    // 16-digit exponents do not fit a 32-bit int and must still end at infinity or zero, depending
    // on their sign.
    const struct
    {
        const char* text;
        double expected;
    } cases[] {
        { "0.5", 0.5 },
        { "-3.0", -3.0 },
        { "  +2", 2.0 },
        { "1.9073486328125e-6", 1.9073486328125e-6 },
        { ".25", 0.25 },
        { "-.25", -0.25 },
        { "2.miter_enabled", 2.0 },   // the number at the start counts
        { "7e", 7.0 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "-", 0.0 },
        { "nan", 0.0 },
        { "inf", 0.0 },
        { "0x10", 0.0 },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "0.888888888888888888888888888888888888e8888888888888888", inf },
        { "5e-8888888888888888", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (savedstate::readNumber (c.text), c.expected) << c.text;
}

TEST (SavedState, ReadsEveryEditionsSavedStateAsTheFrameworksReaderDoes)
{
    for (const auto edition : { -1, 0, 1, 2, 3, 4 })
    {
        Torvane processor (edition);
        // The value is normalised, so it lands on different real numbers, such as -24 + 0.3 x 48 =
        // -9.6 for "in" in the full edition.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.3f);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto tree = savedstate::read (state.getData(), (int) state.getSize());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);

        // The framework reads values as text; the reader as numbers.
        auto expected = juce::ValueTree::fromXml (*xml);
        // The loop variable is a copy, but a ValueTree is a handle to shared data, so setting the
        // property changes the expected tree itself.
        for (auto child : expected)
            child.setProperty ("value", (double) child.getProperty ("value"), nullptr);

        EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString() << expected.toXmlString();
        // Keeps two equally incomplete trees from passing as a match.
        EXPECT_EQ (tree.getNumChildren(), processor.getParameters().size());
    }
}

TEST (SavedState, ReadsFormattingReferencesAndRepeatedAttributes)
{
    // Multi-line text as the framework writes it by default, single quotes,
    // the predefined entities and numeric references.
    const auto tree = read ("\n <?xml version='1.0' encoding='UTF-8'?>\n<S>\n  <PARAM id = 'a&amp;b&lt;&gt;&quot;&apos;&#233;&#xE9;'\n"
                            "         value=\"2.5dB\" value=\"0.0\" note=\"1e3\"/>\n"
                            "  <PARAM id=\"in\" id=\"x\" value=\"-3\"></PARAM>\r\n</S >\n");
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (tree.hasType ("S"));
    ASSERT_EQ (tree.getNumChildren(), 2);

    // Of a property named twice the first copy counts; values are numbers.
    const auto first = tree.getChild (0);
    // Four attributes give three properties, because the second "value" is dropped.
    EXPECT_EQ (first.getNumProperties(), 3);
    // The decimal and the hexadecimal reference both name the same letter, hence the repeated
    // two-byte sequence at the end.
    EXPECT_EQ (first.getProperty ("id").toString(), juce::String::fromUTF8 ("a&b<>\"'\xc3\xa9\xc3\xa9"));
    EXPECT_TRUE (first.getProperty ("value").isDouble());
    EXPECT_EQ ((double) first.getProperty ("value"), 2.5);
    // Only "value" is converted: "1e3" would read as a number, but under another name it stays
    // text.
    EXPECT_TRUE (first.getProperty ("note").isString());

    const auto second = tree.getChild (1);
    EXPECT_EQ (second.getProperty ("id").toString(), "in");
    EXPECT_EQ ((double) second.getProperty ("value"), -3.0);

    // A value beyond the float range is kept finite, at the range's end.
    const auto huge = read ("<S><P value=\"1e400\"/><P value=\"-1.e8888888888888888x\"/></S>");
    ASSERT_EQ (huge.getNumChildren(), 2);
    // readNumber gives infinity for such text, but the tree must hold a finite number, so that
    // converting it to a float parameter value stays finite.
    EXPECT_EQ ((double) huge.getChild (0).getProperty ("value"), (double) std::numeric_limits<float>::max());
    EXPECT_EQ ((double) huge.getChild (1).getProperty ("value"), -(double) std::numeric_limits<float>::max());

    // Saved and read again, the tree is the same.
    juce::MemoryBlock saved;
    // Writes with the framework's own writer, so the escaping of the special characters in the
    // first ID is tested on the way back in.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), saved);
    EXPECT_TRUE (savedstate::read (saved.getData(), (int) saved.getSize()).isEquivalentTo (tree));
}

TEST (SavedState, RefusesEverythingButElementsAttributesAndSpace)
{
    // Read first as a control: it shows that the wrapping works, so the refusals below come from
    // the text of each case.
    const std::string good = "<Torvane><PARAM id=\"in\" value=\"1.0\"/></Torvane>";
    ASSERT_TRUE (read (good).isValid());

    // Where a limit is a named constant, the case is built from it and goes just past it: one
    // character over maxValueLength, and maxAttributesPerElement + 1 attributes from the loop that
    // runs up to and including the limit. The attribute names are numbered, so they are not
    // repeats of each other.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] {
        { "document type", "<!DOCTYPE Torvane><Torvane/>" },
        { "entity declaration", "<!DOCTYPE T [<!ENTITY a \"x\">]><T a=\"&a;\"/>" },
        { "undefined entity", "<T a=\"&a;\"/>" },
        { "entity without semicolon", "<T a=\"&amp\"/>" },
        { "reference to character zero", "<T a=\"&#0;\"/>" },
        { "reference beyond Unicode", "<T a=\"&#x110000;\"/>" },
        { "reference to a surrogate", "<T a=\"&#xD800;\"/>" },
        { "overlong reference", "<T a=\"&#0000000065;\"/>" },
        { "comment", "<T><!-- x --></T>" },
        { "character data", "<T><![CDATA[x]]></T>" },
        { "text content", "<T>x</T>" },
        { "processing instruction inside", "<T><?x?></T>" },
        { "declaration not first", "<T/><?xml version=\"1.0\"?>" },
        { "unterminated declaration", "<?xml version=\"1.0\"<T/>" },
        { "mismatched end tag", "<T><P></Q></T>" },
        { "unclosed element", "<T><P/>" },
        { "two roots", "<T/><T/>" },
        { "text after the root", "<T/>x" },
        { "less-than in a value", "<T a=\"<\"/>" },
        { "unquoted value", "<T a=1/>" },
        { "unterminated value", "<T a=\"1/>" },
        { "attributes without space", "<T a=\"1\"b=\"2\"/>" },
        { "name starting with a digit", "<1T/>" },
        { "name too long", "<" + std::string (200, 'T') + "/>" },
        { "value too long", "<T a=\"" + std::string (savedstate::maxValueLength + 1, '1') + "\"/>" },
        { "depth over the limit", "<T><a><b><c><d/></c></b></a></T>" },
        { "too many elements", "<T>" + repeated ("<P/>", savedstate::maxElements) + "</T>" },
        { "too many attributes", "<T" + [] { std::string a; for (int i = 0; i <= savedstate::maxAttributesPerElement; ++i) a += " a" + std::to_string (i) + "=\"\""; return a; }() + "/>" },
        { "empty text", "" },
        { "only space", "  \n" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (read (c.text).isValid()) << c.what;

    // The block around the text.
    auto block = binary (good);
    auto* bytes = static_cast<char*> (block.getData());
    const auto size = (int) block.getSize();
    EXPECT_FALSE (savedstate::read (nullptr, 0).isValid());
    // Eight bytes are just the mark and the length, with no text after them.
    EXPECT_FALSE (savedstate::read (bytes, 8).isValid());
    EXPECT_FALSE (savedstate::read (bytes, size / 2).isValid()) << "cut short";

    // Offset 7 is the top byte of the little-endian length, so 0x80 there sets the sign bit. The
    // text starts at offset 8, so offset 20 falls inside it, and the byte 0xff does not occur in
    // valid UTF-8.
    for (const auto& [offset, byte] : { std::pair { 0, 'X' },        // magic number
                                        std::pair { 7, '\x80' },     // negative length
                                        std::pair { 20, '\xff' } })  // not UTF-8
    {
        // Each case damages its own copy, so the faults do not add up.
        auto damaged = block;
        static_cast<char*> (damaged.getData())[offset] = byte;
        EXPECT_FALSE (savedstate::read (damaged.getData(), size).isValid()) << offset;
    }

    // A stated length beyond the data reads what is there; a zero byte ends the text.
    EXPECT_TRUE (savedstate::read (bytes, size - 1).isValid());
    // The zero byte is built with a count, because the literal "\0" would be taken as an empty
    // string and add nothing.
    auto longer = binary (good + std::string (1, '\0') + "garbage");
    EXPECT_TRUE (savedstate::read (longer.getData(), (int) longer.getSize()).isValid());
}

// The inputs that crashed or stalled the framework's reader and the old
// repair pass: refused on a small stack, each well within a second.
TEST (SavedState, RefusesHostileStatesQuicklyOnASmallStack)
{
    for (const auto& [what, text] : hostileStates())
    {
        const auto block = binary (text);
        // Starts as true so that the test fails if the thread cannot be started: the ASSERT in
        // onSmallStack leaves only that helper, and the lambda would not have run.
        auto valid = true;
        const auto start = std::chrono::steady_clock::now();
        onSmallStack ([&] { valid = savedstate::read (block.getData(), (int) block.getSize()).isValid(); });
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        EXPECT_FALSE (valid) << what;
        EXPECT_LT (seconds, 1.0) << what;
    }
}

TEST (SavedState, ProcessorKeepsItsValuesWhenGivenAHostileState)
{
    for (const auto& [what, text] : hostileStates())
    {
        Torvane processor (-1);
        // 0.25 is normalised and stands for -12 dB, away from the default of 0.5, so both a loaded
        // value and a reset to the default would show.
        processor.parameters.getParameter ("in")->setValueNotifyingHost (0.25f);
        auto block = binary (text);
        onSmallStack ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("in")->getValue(), 0.25f) << what;
    }
}
