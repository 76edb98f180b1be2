#pragma once
// A new thread starts with the vector registers of the thread that made it. The window thread's
// libraries leave the upper halves of the AVX registers in use; a worker made from it then pays
// on every SSE instruction (the demo database took ten times as long in the first-start window
// as on the command line). Call this first in a thread that the window thread starts, before any
// long computation. It touches no value: only the unused upper halves are cleared.

namespace quelbo {

void ClearUpperVectorState();

}  // namespace quelbo
