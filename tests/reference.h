// SPDX-License-Identifier: BSD-2-Clause
// The two filters stated plainly, over the mappings alone: an oracle for
// tests and fuzzers, written apart from the programs' I/O and bulk paths.
#ifndef BIG5CNS_TESTS_REFERENCE_H
#define BIG5CNS_TESTS_REFERENCE_H

#include <string>

namespace big5cns::test {

struct Expected {
    std::string out;
    std::string err; // messages, with `name` for the program name
};

Expected reference_big5tocns(const std::string& in, const std::string& name = "big5tocns");
Expected reference_cnstobig5(const std::string& in, const std::string& name = "cnstobig5");

} // namespace big5cns::test

#endif
