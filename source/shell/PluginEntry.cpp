// The framework's plug-in creation hook, compiled into each edition with its
// own edition index.
#include "Torvane.h"
#include "VelmarEditor.h"

#ifndef VELMAR_EDITION_INDEX
 #error "VELMAR_EDITION_INDEX must be set by the edition's build target"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Torvane (VELMAR_EDITION_INDEX, createVelmarEditor);
}
