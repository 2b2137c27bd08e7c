#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reading a saved state back safely. The framework's XML reader and its
// number parser go wrong on some damaged text; these checks and repairs sit
// between the host's bytes and the parameter state.
namespace savedstate
{
    // True for the framework's binary XML block holding text the XML reader
    // can read: valid UTF-8 whose only processing instruction is the XML
    // declaration at its start. Every state this processor saves passes.
    bool holdsReadableText (const void* data, int sizeInBytes);

    // The restored tree as the parameter state should see it: of a property
    // named twice only the first copy (the one a look-up finds), and every
    // "value" held as text read as a number.
    juce::ValueTree repaired (const juce::ValueTree& restored);

    // The number at the start of the text, as the framework would read it
    // for the text a state holds (leading white space, a sign, decimal digits,
    // a point and an exponent), 0 where none starts it (nor for "inf" or "nan"),
    // and an infinity or 0 where its exponent is out of any float's range.
    // Does not depend on the locale.
    double readNumber (const juce::String& text);
}
