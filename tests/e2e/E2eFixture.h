// The real engine against the simulated instrument, one fresh rig per test, starting on the
// pseudo-terminal at 9600 baud.
#pragma once

#include "LinkRig.h"

#include <gtest/gtest.h>

namespace qx715::test {

using namespace std::chrono_literals;

class LinkE2e : public ::testing::Test, public TLinkRig {};

} // namespace qx715::test
