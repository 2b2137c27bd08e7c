/*
 * Looks the face name up on the first call and reuses it, so the installed typefaces are listed
 * just once.
 */
#include "EditorFonts.h"

juce::String arialFaceName()
{
    static const juce::String name = []
    {
        const auto installed = juce::Font::findAllTypefaceNames();

        // Candidates are tried in order of preference, ignoring case.
        for (const char* candidate : { "Arial", "Liberation Sans" })
            if (installed.contains (candidate, true))
                return juce::String (candidate);

        return juce::Font::getDefaultSansSerifFontName();
    }();

    return name;
}

juce::Font arialFont (float height, int styleFlags)
{
    return juce::Font (arialFaceName(), height, styleFlags);
}
