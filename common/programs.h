// SPDX-License-Identifier: BSD-2-Clause
// The two programs' mains under other names, for running them in memory.
#ifndef BIG5CNS_PROGRAMS_H
#define BIG5CNS_PROGRAMS_H

int big5tocns_main(int argc, char** argv);
int big5tocns_plain_main(int argc, char** argv); // without the bulk path
int cnstobig5_main(int argc, char** argv);
int cnstobig5_plain_main(int argc, char** argv);

#endif
