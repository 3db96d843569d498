// Measures the most heap memory live at once while a piece of code runs, by counting in the
// global allocation functions of this test program.
#pragma once

#include <cstddef>
#include <functional>

// Runs `body` on this thread and returns the peak of bytes allocated through operator new
// and not yet freed, counted from the start of the call. Allocations of other threads in
// the meantime count too: run it where nothing else allocates.
size_t allocation_peak(const std::function<void()>& body);
