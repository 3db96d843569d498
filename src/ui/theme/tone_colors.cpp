// The theme colours of the size and bar tones.
#include "ui/theme/tone_colors.h"

// Only Plain leaves the switch to return the caller's `plain` entry; Huge and Large always take
// the theme's size colours.
int tone_entry(SizeTone tone, int plain) {
  switch (tone) {
    case SizeTone::Huge: return ThemeColors::SIZE_HUGE;
    case SizeTone::Large: return ThemeColors::SIZE_LARGE;
    case SizeTone::Plain: break;
  }
  return plain;
}

// Low, and any value outside the three tones, falls out of the switch to the shared BAR_LOW
// return.
int tone_entry(BarTone tone) {
  switch (tone) {
    case BarTone::High: return ThemeColors::BAR_HIGH;
    case BarTone::Medium: return ThemeColors::BAR_MEDIUM;
    case BarTone::Low: break;
  }
  return ThemeColors::BAR_LOW;
}
