/*
 * Finds section rows by processing slot or by edition index.
 */
#include "SectionTable.h"

#include <cassert>

const SectionInfo& sectionForSlot (int slot)
{
    for (const auto& row : sectionTable)
        if (row.slot == slot)
            return row;

    // With asserts compiled out, a gain slot (0 or 6) gets Gorm's row.
    assert (false && "no section in this slot");
    return sectionTable.front();
}

const SectionInfo& sectionForEdition (int editionIndex)
{
    assert (editionIndex >= 0 && editionIndex < (int) sectionTable.size());
    return sectionTable[(std::size_t) editionIndex];
}
