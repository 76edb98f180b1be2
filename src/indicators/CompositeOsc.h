#pragma once
// The composite overbought gauge: nine components scored by fixed tables, averaged, smoothed and
// turned upside down, 0..100, high when overbought.

#include "data/BarSet.h"

namespace quelbo {

// The nine component series of one run, in the order they are scored.
struct CompositeParts {
  Series BandDevSmooth{}, TurnoverRatio{}, VwmaRatio{}, Rci9{}, Rsi14{}, PsyLine12{},
      VolumeBalance6{}, RangePos30{}, SmaDev26{};
};

// Works on the security loaded last into `bars` (loaded and split-adjusted). Writes slots
// 1..EndBar of both outputs (and slot 13 of `smooth`); never throws, never changes `bars`.
// A division fault or overflow ends only the component step it happens in. An EndBar beyond
// slot 300 ends the run before anything is written.
void CalcCompositeOsc(Series& osc, Series& smooth, float EndBar, const BarSet& bars);

// The same run, with the component series it computed left in `parts` (overwritten whole).
void CalcCompositeOsc(Series& osc, Series& smooth, float EndBar, const BarSet& bars,
                      CompositeParts& parts);

// The same run with every component computed by its own routine, one after the other: the plain
// reference that the run above (which computes four of them in one pass) is tested against.
void CalcCompositeOscStepByStep(Series& osc, Series& smooth, float EndBar, const BarSet& bars,
                                CompositeParts& parts);

// The last stage: scores each component at slots 13..EndBar, averages the nine scores into
// `osc` from slot 31, smooths `osc` into `smooth` from slot 13, and turns slots 1..EndBar of both
// upside down. An assignment whose result is not a finite float is skipped; nothing else is.
// EndBar must not exceed 300.
void ScoreComposite(Series& osc, Series& smooth, const Series& Rsi14, const Series& PsyLine12,
                    const Series& BandDevSmooth, const Series& TurnoverRatio,
                    const Series& VwmaRatio, const Series& RangePos30, const Series& SmaDev26,
                    const Series& Rci9, const Series& VolumeBalance6, float EndBar);

// The gauge ScoreComposite leaves at one slot from 31 on, from the nine component values there
// in the order of CompositeParts.
float GaugeFromComponents(const float (&values)[9]);

}  // namespace quelbo
