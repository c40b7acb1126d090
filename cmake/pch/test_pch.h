// Precompiled for every unit-test executable: the test framework and the standard headers
// most tests use. Nothing of a platform library belongs here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
