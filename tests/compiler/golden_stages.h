// The stages that the golden diagnostic tests run over each case: the
// whole front end that exists. The runner (golden_diagnostics.cpp) calls
// it with the case's file name relative to the current directory (the
// cases' folder), so messages print `name.st:LINE:COL`.
#pragma once

#include <ostream>
#include <string>

namespace talvane::compiler::test {

// Runs the stages over one file and prints every diagnostic to out.
void run_golden_stages(const std::string &file, std::ostream &out);

}  // namespace talvane::compiler::test
