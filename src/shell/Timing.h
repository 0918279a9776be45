#pragma once
// The timing marks: where the program is when, for the benchmark scripts.

namespace tess {

// Opt-in timestamps for the benchmark scripts (bench/whole_program.py). With TESSARON_TIMING
// set, timingMark writes "tessaron-timing <CLOCK_MONOTONIC ns> <what> [detail]" to stderr
// ("1" or "-") or appends it to the file the variable names. Unset, a mark costs the test
// of a flag read once at start-up.
extern const bool kTimingOn;
void timingWrite(const char* what, const char* detail);
inline void timingMark(const char* what, const char* detail = nullptr) {
  if (kTimingOn) timingWrite(what, detail);
}

// Marks "flushed <window>" after every repaint of a window from now on, when timing is on.
// Called by the overlay picture control; the first call installs it, later ones do nothing.
void markFlushes();

}  // namespace tess
