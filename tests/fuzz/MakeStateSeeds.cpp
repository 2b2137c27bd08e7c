// Writes the state fuzzer's seed corpus: for every edition its default state
// and a state with every parameter moved, each behind the edition's selector
// byte.
//
//   make_state_seeds <folder>

#include "Torvane.h"

#include <array>
#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_state_seeds <folder>\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    constexpr std::array<int, 6> editions { -1, 0, 1, 2, 3, 4 };

    for (std::size_t selector = 0; selector < editions.size(); ++selector)
    {
        Torvane processor (editions[selector]);

        for (const auto variant : { "default", "moved" })
        {
            if (juce::String (variant) == "moved")
                for (auto* parameter : processor.getParameters())
                    parameter->setValueNotifyingHost (1.0f - parameter->getDefaultValue() * 0.5f);

            juce::MemoryBlock state;
            processor.getStateInformation (state);

            juce::MemoryBlock seed;
            seed.append (&selector, 1);   // little-endian: the low byte
            seed.append (state.getData(), state.getSize());

            const auto name = processor.getName().replaceCharacter (' ', '-') + "-" + variant;

            if (! folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize()))
            {
                std::fprintf (stderr, "cannot write %s\n", name.toRawUTF8());
                return 1;
            }
        }
    }

    return 0;
}
