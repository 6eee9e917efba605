// Units opened through the exported functions inside the test program, and
// fixtures that start and end every test with no unit open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "Emulon.h"
#include "instrument/emulon_object.h"
#include "support/fake_tick.h"

namespace emulon::testing {

// Closes every unit still open, in handle order.
void closeAllUnits();

// The catalogue index of the model of that name; fails the test for a name
// the catalogue lacks.
int32_t catalogueIndexOf(const char* name);

// The object behind an open handle, as the exported functions find it.
// Throws for a handle that names no unit: GoogleTest reports it as a failure.
EmulonObject& unitBehind(int16_t handle);

// A unit opened through EmulonOpenUnit, closed again when the test ends.
class OpenedUnit {
public:
    explicit OpenedUnit(const char* model);
    ~OpenedUnit();
    OpenedUnit(const OpenedUnit&) = delete;
    OpenedUnit& operator=(const OpenedUnit&) = delete;

    int16_t handle() const { return handle_; }
    EmulonObject& object() const { return unitBehind(handle_); }

private:
    int16_t handle_;
};

class UnitFixture : public ::testing::Test {
protected:
    void SetUp() override { closeAllUnits(); }
    void TearDown() override { closeAllUnits(); }

    // Opens a unit of catalogue entry catalogueIndex; fails the test if none opens.
    int16_t open(int16_t catalogueIndex);
    EmulonObject& unit(int16_t handle) { return unitBehind(handle); }
};

// The same, on a tick counter that the test sets.
class UnitFixtureOnFakeTick : public UnitFixture {
protected:
    FakeTick tick;
};

}  // namespace emulon::testing
