// Figures of this process, to see what a trial leaves behind.
#pragma once

namespace qx715::test {

// The sanitizers hold freed memory back, so resident memory shows no leak or growth there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

int OpenFds();
int Threads();
long ResidentKiB();
double CpuSeconds();

} // namespace qx715::test
