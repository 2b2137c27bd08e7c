#include "SavedState.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace savedstate
{
    namespace
    {
        constexpr juce::uint32 binaryMagic = 0x21324356;   // "VC2!", the framework's binary XML block
        constexpr int headerSize = 8;                      // magic number, then the text's length

        bool isSpace (char c)          { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        bool isNameStart (char c)      { return std::isalpha ((unsigned char) c) || c == '_' || c == ':'; }
        bool isNameCharacter (char c)  { return isNameStart (c) || std::isdigit ((unsigned char) c) || c == '.' || c == '-'; }

        void appendUtf8 (std::string& out, juce::uint32 codePoint)
        {
            char bytes[4];
            const auto count = (int) juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) codePoint);
            juce::CharPointer_UTF8 writer (bytes);
            writer.write ((juce::juce_wchar) codePoint);
            out.append (bytes, (size_t) count);
        }

        // One pass over the text with a cursor; every step either moves the
        // cursor forward or fails, and nothing recurses, so the time is linear
        // in the text and the stack is fixed.
        class Reader
        {
        public:
            Reader (const char* text, size_t size) : p (text), end (text + size) {}

            juce::ValueTree document()
            {
                skipSpace();

                if (! skipDeclaration())
                    return {};

                skipSpace();

                if (! take ('<'))
                    return {};

                juce::ValueTree root;
                std::vector<juce::ValueTree> open;
                std::vector<std::string_view> openNames;
                open.reserve ((size_t) maxDepth);
                openNames.reserve ((size_t) maxDepth);
                int elements = 0;

                for (;;)
                {
                    // At the character after '<' of a start tag.
                    std::string_view name;
                    juce::ValueTree element;
                    bool isEmpty = false;

                    if (++elements > maxElements || (int) open.size() >= maxDepth
                         || ! takeName (name) || ! takeAttributes (name, element, isEmpty))
                        return {};

                    if (open.empty())
                        root = element;
                    else
                        open.back().appendChild (element, nullptr);

                    if (! isEmpty)
                    {
                        open.push_back (element);
                        openNames.push_back (name);
                    }

                    // Content: white space, child elements and end tags.
                    for (;;)
                    {
                        if (open.empty())
                        {
                            skipSpace();
                            return p == end ? root : juce::ValueTree();
                        }

                        skipSpace();

                        if (! take ('<'))
                            return {};

                        if (! take ('/'))
                            break;   // a child's start tag

                        std::string_view closing;

                        if (! takeName (closing) || closing != openNames.back())
                            return {};

                        skipSpace();

                        if (! take ('>'))
                            return {};

                        open.pop_back();
                        openNames.pop_back();
                    }
                }
            }

        private:
            bool take (char c)
            {
                if (p == end || *p != c)
                    return false;

                ++p;
                return true;
            }

            bool skipSpace()
            {
                const auto start = p;

                while (p != end && isSpace (*p))
                    ++p;

                return p != start;
            }

            bool startsWith (std::string_view prefix) const
            {
                return (size_t) (end - p) >= prefix.size() && std::memcmp (p, prefix.data(), prefix.size()) == 0;
            }

            // "<?xml version=... ?>", if present; it holds no markup.
            bool skipDeclaration()
            {
                if (! startsWith ("<?xml"))
                    return true;

                p += 5;

                if (p == end || ! (isSpace (*p) || *p == '?'))
                    return false;

                for (; p != end && *p != '<' && *p != '>'; ++p)
                    if (*p == '?' && p + 1 != end && p[1] == '>')
                    {
                        p += 2;
                        return true;
                    }

                return false;
            }

            bool takeName (std::string_view& name)
            {
                const auto start = p;

                if (p == end || ! isNameStart (*p))
                    return false;

                while (p != end && isNameCharacter (*p))
                    ++p;

                name = std::string_view (start, (size_t) (p - start));
                return name.size() <= (size_t) maxNameLength;
            }

            // The attributes of a start tag and its closing "/>" or ">".
            bool takeAttributes (std::string_view elementName, juce::ValueTree& element, bool& isEmpty)
            {
                static const juce::Identifier valueProperty ("value");

                element = juce::ValueTree (juce::Identifier (juce::String::fromUTF8 (elementName.data(), (int) elementName.size())));
                int attributes = 0;

                for (;;)
                {
                    const auto spaced = skipSpace();

                    if (take ('>'))
                        return true;

                    if (take ('/'))
                        return isEmpty = take ('>');

                    std::string_view name;

                    if (! spaced || ++attributes > maxAttributesPerElement || ! takeName (name))
                        return false;

                    skipSpace();

                    if (! take ('='))
                        return false;

                    skipSpace();

                    if (! takeQuoted())
                        return false;

                    const juce::Identifier property (juce::String::fromUTF8 (name.data(), (int) name.size()));

                    // A property named twice keeps its first copy.
                    if (element.hasProperty (property))
                        continue;

                    // A value beyond any float's range stays finite: the
                    // tree keeps what it was given and saves it again as
                    // text, and an infinity would come back as "inf".
                    constexpr double largest = std::numeric_limits<float>::max();
                    element.setProperty (property,
                                         property == valueProperty ? juce::var (std::clamp (readNumber (quoted), -largest, largest))
                                                                   : juce::var (juce::String::fromUTF8 (quoted.data(), (int) quoted.size())),
                                         nullptr);
                }
            }

            // A quoted attribute value into `quoted`, its references replaced.
            bool takeQuoted()
            {
                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p++;
                quoted.clear();

                for (;;)
                {
                    if (p == end || *p == '<')
                        return false;

                    const auto c = *p++;

                    if (c == quote)
                        return true;

                    if (quoted.size() >= (size_t) maxValueLength)
                        return false;

                    if (c != '&')
                        quoted.push_back (c);
                    else if (! takeReference())
                        return false;
                }
            }

            // After '&': one of the five predefined entities or a numeric
            // character reference. Nothing else is defined in a state.
            bool takeReference()
            {
                static constexpr std::pair<std::string_view, char> predefined[] {
                    { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
                };

                for (const auto& [name, character] : predefined)
                    if (startsWith (name))
                    {
                        p += name.size();
                        quoted.push_back (character);
                        return true;
                    }

                if (! take ('#'))
                    return false;

                const auto hex = take ('x');
                juce::uint32 codePoint = 0;
                int digits = 0;

                for (; p != end && *p != ';'; ++p, ++digits)
                {
                    const auto c = (unsigned char) *p;
                    const int digit = std::isdigit (c) ? c - '0'
                                    : hex && std::isxdigit (c) ? std::tolower (c) - 'a' + 10
                                    : -1;

                    if (digit < 0 || digits >= 8)
                        return false;

                    codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
                }

                if (! take (';') || digits == 0 || codePoint == 0 || codePoint > 0x10ffff
                     || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                appendUtf8 (quoted, codePoint);
                return true;
            }

            const char* p;
            const char* const end;
            std::string quoted;
        };
    }

    juce::ValueTree read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= headerSize
             || juce::ByteOrder::littleEndianInt (data) != binaryMagic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        // As the framework reads it: the text ends at the stated length, the
        // data's end or a zero byte, whichever comes first.
        const auto* text = static_cast<const char*> (data) + headerSize;
        auto size = (size_t) std::min (sizeInBytes - headerSize, length);

        if (size > (size_t) maxTextBytes)
            return {};

        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
            size = (size_t) (zero - text);

        if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
            return {};

        return Reader (text, size).document();
    }

    // The framework's own parser overflows an int on an exponent of ten or
    // more digits (undefined behaviour) and differs between its Windows and
    // other builds, so the numbers of a state are read here instead.
    double readNumber (std::string_view text)
    {
        const char* first = text.data();
        const char* const last = first + text.size();

        while (first != last && (*first == ' ' || (*first >= 9 && *first <= 13)))
            ++first;

        auto negative = false;

        if (first != last && (*first == '+' || *first == '-'))
            negative = *first++ == '-';

        if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '.'))
            return 0.0;   // not a number, nor "inf" or "nan" spelt out

        auto value = 0.0;
        const auto [numberEnd, error] = std::from_chars (first, last, value, std::chars_format::general);

        if (error == std::errc::result_out_of_range)
        {
            // Too large or too small for a double: the exponent's sign tells which.
            const auto exponent = std::find_if (first, numberEnd, [] (char c) { return c == 'e' || c == 'E'; });
            const auto tiny = exponent != numberEnd && exponent + 1 != numberEnd && exponent[1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
        else if (error != std::errc())
        {
            value = 0.0;
        }

        return negative ? -value : value;
    }
}
