#include "SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (SavedState, ReadsNumbersAsTheFrameworkDoesAndOverlongExponentsSafely)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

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

TEST (SavedState, RepairKeepsTheFirstOfRepeatedPropertiesAndReadsValuesAsNumbers)
{
    const auto xml = juce::parseXML ("<S><PARAM id=\"out\" value=\"2.5dB\" value=\"0.0\" note=\"1e3\"/>"
                                     "<PARAM id=\"in\" id=\"x\" value=\"-3\"/></S>");
    ASSERT_NE (xml, nullptr);

    const auto tree = savedstate::repaired (juce::ValueTree::fromXml (*xml));

    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto out = tree.getChild (0);
    EXPECT_EQ (out.getNumProperties(), 3);
    EXPECT_TRUE (out.getProperty ("value").isDouble());
    EXPECT_EQ ((double) out.getProperty ("value"), 2.5);
    EXPECT_TRUE (out.getProperty ("note").isString());   // only values are read as numbers

    const auto in = tree.getChild (1);
    EXPECT_EQ (in.getNumProperties(), 2);
    EXPECT_EQ (in.getProperty ("id").toString(), "in");
    EXPECT_EQ ((double) in.getProperty ("value"), -3.0);

    // Saved and restored again, the tree is the same.
    EXPECT_TRUE (savedstate::repaired (juce::ValueTree::fromXml (*tree.createXml())).isEquivalentTo (tree));
}

