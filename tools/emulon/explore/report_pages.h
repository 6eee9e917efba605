// The report's two pages: JUnit XML for CI dashboards, one test case per
// schedule, and the HTML matrix.
#pragma once

#include <string>

#include "exploration.h"

namespace emulon::explore {

std::string junitXml(const Exploration& exploration);
std::string matrixPage(const Exploration& exploration);

}  // namespace emulon::explore
