// Runs the statistics' parallel work on fewer threads than the machine has, so that the
// window's thread (and the display server) keep a core while millions of files are counted,
// sorted or searched.
#pragma once

#include <functional>

// Calls `body` on the calling thread; the parallel loops it runs use at most all but two of
// the hardware threads (all but one on a machine of three or fewer). An exception from `body`
// comes out here. Any thread.
void run_below_full_width(const std::function<void()>& body);
