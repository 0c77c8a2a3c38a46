// The start of a region as every skeleton places it, as pure functions: a
// start (sensor pixels) below zero becomes zero and is rounded down to the
// sensor's step; a region that would pass the sensor's edge is moved back so
// that it ends there. The sums are 64-bit, so that a start near INT_MAX is
// moved back, never wrapped past the edge test (tests/laws checks them, also
// as 32-bit programs).
//
// Header only and free of library dependencies.
#ifndef EKR_REGIONSTART_H
#define EKR_REGIONSTART_H

// A start rounded down to a multiple of step (a step of 1 or less keeps it),
// none below zero.
constexpr int StepStart(int v, int step)
{
    if (v < 0)
        return 0;
    return step > 1 ? v / step * step : v;
}

// A start moved back where a region of span pixels from it would pass the
// edge at limit, so that it ends there (never below zero).
constexpr int StartWithinEdge(int v, long long span, int limit)
{
    if (v + span <= limit)
        return v;
    return limit > span ? static_cast<int>(limit - span) : 0;
}

// Both: the start rounded down to its step, then moved back from the edge
// (where moved back it need not be on the step).
constexpr int PlacedStart(int v, int step, long long span, int limit)
{
    return StartWithinEdge(StepStart(v, step), span, limit);
}

#endif // EKR_REGIONSTART_H
