// A unit opened through the exported functions, on a tick counter the test sets.
#pragma once

#include <gtest/gtest.h>

#include "Emulon.h"
#include "api/unit_table.h"
#include "instrument/emulon_object.h"
#include "support/fake_tick.h"
#include "support/polling.h"

namespace emulon::testing {

class UnitFixture : public ::testing::Test {
protected:
    void SetUp() override { unitTable().closeAll(); }
    void TearDown() override { unitTable().closeAll(); }

    int16_t open(int16_t catalogueIndex) {
        const int16_t handle = EmulonOpenUnit(catalogueIndex);
        EXPECT_NE(handle, 0);
        return handle;
    }

    EmulonObject& unit(int16_t handle) {
        EmulonObject* found = unitTable().find(handle);
        EXPECT_NE(found, nullptr) << "handle " << handle;
        return *found;
    }

    FakeTick tick;
};

}  // namespace emulon::testing
