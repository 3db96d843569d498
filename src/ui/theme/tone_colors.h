// The theme colours of the size and bar tones, so that every view draws a tone alike.
#pragma once

#include "ui/theme/theme_colors.h"
#include "utils/tones.h"

// The colour entry of a size text: the huge or large size colour, else the caller's `plain`.
int tone_entry(SizeTone tone, int plain = ThemeColors::TEXT);
// The colour entry of a bar's fill.
int tone_entry(BarTone tone);
