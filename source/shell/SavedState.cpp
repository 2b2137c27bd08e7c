#include "SavedState.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace savedstate
{
    // The framework's XML reader steps past the end of text that is not
    // valid UTF-8, and loops for ever on a processing instruction inside an
    // element followed by text; neither is ever in a state this processor
    // saved, so both are refused before the reader sees them.
    bool holdsReadableText (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;   // magic number, then the text's length

        if (data == nullptr || sizeInBytes <= headerSize)
            return false;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return false;

        const std::string_view text (static_cast<const char*> (data) + headerSize,
                                     (size_t) std::min (sizeInBytes - headerSize, length));

        if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
            return false;

        const auto start = text.find_first_not_of (" \t\r\n");
        const auto afterDeclaration = start != std::string_view::npos && text.compare (start, 2, "<?") == 0
                                          ? text.find ("?>", start + 2)
                                          : start;

        return afterDeclaration == std::string_view::npos || text.find ("<?", afterDeclaration) == std::string_view::npos;
    }

    // The framework's own parser overflows an int on an exponent of ten or
    // more digits (undefined behaviour) and differs between its Windows and
    // other builds, so the numbers of a state are read here instead.
    double readNumber (const juce::String& text)
    {
        const auto utf8 = text.trimStart().toStdString();
        const char* first = utf8.data();
        const char* const last = first + utf8.size();
        auto negative = false;

        if (first != last && (*first == '+' || *first == '-'))
            negative = *first++ == '-';

        if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '.'))
            return 0.0;   // not a number, nor "inf" or "nan" spelt out

        auto value = 0.0;
        const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);

        if (error == std::errc::result_out_of_range)
        {
            // Too large or too small for a double: the exponent's sign tells which.
            const auto exponent = std::find_if (first, end, [] (char c) { return c == 'e' || c == 'E'; });
            const auto tiny = exponent != end && exponent + 1 != end && exponent[1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
        else if (error != std::errc())
        {
            value = 0.0;
        }

        return negative ? -value : value;
    }

    juce::ValueTree repaired (const juce::ValueTree& restored)
    {
        static const juce::Identifier valueProperty ("value");
        juce::ValueTree clean (restored.getType());

        // The XML reader keeps every copy of an attribute named twice, and the
        // tree built from it looks up the first copy but saves the last.
        for (int i = 0; i < restored.getNumProperties(); ++i)
        {
            const auto name = restored.getPropertyName (i);

            if (clean.hasProperty (name))
                continue;

            const auto& property = restored.getProperty (name);
            clean.setProperty (name,
                               name == valueProperty && property.isString() ? juce::var (readNumber (property.toString()))
                                                                            : property,
                               nullptr);
        }

        for (const auto& child : restored)
            clean.appendChild (repaired (child), nullptr);

        return clean;
    }
}
