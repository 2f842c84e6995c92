// The byte trace of one job, whole: its words and dump layout, the GBK texts, the timestamp, the
// hex dump, the part files and the writer, for the engine and the front-ends that write traces.
#pragma once

#include "TraceGbk.h"
#include "TraceHexDump.h"
#include "TraceParts.h"
#include "TraceTimestamp.h"
#include "TraceWords.h"
#include "TraceWriter.h"
