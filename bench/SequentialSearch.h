#pragma once

// The one-host-after-the-other search of earlier versions, kept here only so
// the benchmarks can compare the library's search with it: every host .1 to
// .254 of the first local /24 on port 9001, a 5 ms connection wait each, then
// "GetHostName\r" with 1 s send and receive time-outs.

#include <OrvMonitorDLL.h>

#include <list>

// Appends one record per host that accepted, in address order; 1 when any did.
int searchOneAfterTheOther(std::list<ScanHmi>& found);
