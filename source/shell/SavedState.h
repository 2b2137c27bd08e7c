#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reading a saved state back safely. Saved states come from project files and
// presets that users share, so the bytes are read by a strict reader of our
// own for exactly the form this processor writes: the framework's binary XML
// block (magic number, length, text) holding an optional XML declaration and
// one element tree of bounded size and depth. The framework's XML reader never
// sees outside bytes (it expands entities recursively, nests as deep as the
// text does, and loops or reads past the end on some damaged text).
namespace savedstate
{
    // Limits of a readable state. Every state this processor writes is far
    // below them (about 1 KB, 16 elements of depth 2, 2 attributes each).
    constexpr int maxTextBytes = 1 << 20;
    constexpr int maxDepth = 4;
    constexpr int maxElements = 1024;
    constexpr int maxAttributesPerElement = 64;
    constexpr int maxNameLength = 128;
    constexpr int maxValueLength = 1024;

    // The tree held by a saved state, or an invalid tree when the bytes are
    // not a readable state: a wrong magic number or length, text that is not
    // valid UTF-8, anything but an XML declaration, elements, attributes and
    // white space (no document type, comments, processing instructions,
    // character data or text), entities other than the five predefined ones
    // and numeric references, or any limit above exceeded.
    //
    // Of an attribute named twice only the first copy is kept, and every
    // "value" attribute is read as a number (readNumber, kept within the
    // float range); other attributes stay text. Runs in time linear in the size, with a fixed stack.
    juce::ValueTree read (const void* data, int sizeInBytes);

    // The number at the start of the text, as the framework would read it
    // for the text a state holds (leading white space, a sign, decimal digits,
    // a point and an exponent), 0 where none starts it (nor for "inf" or "nan"),
    // and an infinity or 0 where its exponent is out of any float's range.
    // Does not depend on the locale.
    double readNumber (std::string_view text);
}
