// The byte trace of one job, whole: its words and dump layout, the GBK texts, the timestamp, the
// hex dump, the part files and the writer, for the engine and the front-ends that write traces.
#pragma once

#include "link/trace/TraceDumpEntry.h"
#include "link/trace/TraceGbk.h"
#include "link/trace/TraceHexDump.h"
#include "link/trace/TraceParts.h"
#include "link/trace/TraceTimestamp.h"
#include "link/trace/TraceWords.h"
#include "link/trace/TraceWriter.h"
