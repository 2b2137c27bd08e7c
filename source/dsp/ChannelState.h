#pragma once

// The one-pole states of the section stages, one set per channel slot.
struct ChannelState
{
    float weightLow  = 0.0f;   // Gorm: 135 Hz low-pass
    float punchFast  = 0.0f;   // Krisp: 1.2 ms envelope of the running sample
    float punchSlow  = 0.0f;   // Krisp: 35 ms envelope of the running sample
    float punchLevel = 0.0f;   // Krisp: 15 ms average of the input-gained sample
    float igniteLow  = 0.0f;   // Mireth: 4100 Hz low-pass of the stage input
};
