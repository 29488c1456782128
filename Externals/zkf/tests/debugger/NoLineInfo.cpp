// Built without debug information (see the library's CMakeLists.txt): a
// function whose source line COMMON cannot find.

#include "NoLineInfo.h"

namespace zkf_debugger_test {

int WithoutLines(int value)
{
    // Enough work that the function has a body of its own.
    int sum = 0;
    for (int i = 0; i < value; ++i)
        sum += i * value;
    return sum;
}

}  // namespace zkf_debugger_test
