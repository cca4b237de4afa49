// One assembler text written once and turned into the instruction layouts that other
// compilers write for the same program, so that tests and benchmarks can run one algorithm
// in several valid spellings:
//   kDouble: every number constant is push.d, and the operators and stores that take it are
//            typed on d (`push.d 1; add.d.v`, `slt.d.v`, `pop.v.d`);
//   kWhole:  whole constants are push.e when they fit 16 bits, else push.i, typed on i.
// The template is assembler text (Assembler.h) with these additions:
//   - the type letter K in a mnemonic stands for the constant's type: `push.K 5`, `add.K.v`,
//     `conv.K.v`, `pop.v.K local.s`;
//   - `pushint N` pushes N as a 32-bit int (an instance, an index): push.d N with conv.d.i in
//     the double layout, push.e / push.i in the whole one;
//   - a line that starts with "D:" or "W:" belongs to that layout alone;
//   - '%' anywhere is replaced by the layout's suffix ("_d" or "_w"), so that each layout can
//     name its own scripts and variables.
#pragma once
#include <string>

namespace tavw {

enum class Layout { kDouble, kWhole };

// "_d" or "_w".
const char* Layout_Suffix(Layout l);

// The template in layout l as plain assembler text; false (with the line) when a push.K or
// pushint operand is no number, or a whole constant is not whole.
bool Layout_Expand(const std::string& text, Layout l, std::string* out, std::string* error);

}  // namespace tavw
