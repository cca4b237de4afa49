// Every handler of the VM's decoded form, in the order of their numbers: the one list from which
// the numbers (VM_Translate.h), the dispatch loop's table of labels and the cases of the
// handler families (VM_Exec.cpp) are all made, so that a handler is added in one place.
//
// ONE(name) is one handler, numbered kH<name>, its label h_<name>. FAMILY(name, count, SEQ) is a
// family of count handlers numbered from kH<name>, which differ by a number the loop knows at
// compile time (an operator and its types, a register): handler kH<name> + i has the label
// h_<name>_<i>, and SEQ(F, name) expands F(name, i) for each i in order.
#pragma once

#define TAV_VM_HANDLERS(ONE, FAMILY)                                                                \
    ONE(General)                     /* the general code */                                         \
    ONE(PushE)                                                                                      \
    ONE(PushI)                                                                                      \
    ONE(Push8)                                                                                      \
    ONE(PushVar)                                                                                    \
    ONE(PopVar)                                                                                     \
    ONE(B)                                                                                          \
    ONE(Bt)                                                                                         \
    ONE(Bf)                                                                                         \
    ONE(DupI)                                                                                       \
    ONE(Conv)                                                                                       \
    ONE(PushLocal)                                                                                  \
    ONE(PushSelf)                                                                                   \
    ONE(PopLocal)                                                                                   \
    ONE(PopSelf)                                                                                    \
    ONE(PushUnspecified)                                                                            \
    ONE(PopUnspecified)                                                                             \
    ONE(StepVariable)                /* x += k or x -= k on a plain variable, k a constant */       \
    /* if x < k (or any comparison) with a plain variable x and a constant k */                     \
    ONE(CompareBranch)                                                                              \
    ONE(End)                         /* the end of the code, just past its last instruction */      \
    /* x += y on plain variables, run in place when both hold numbers or texts */                   \
    ONE(AppendVariable)                                                                             \
    /* a[i] read or written, with a constant instance and a plain variable i */                     \
    ONE(IndexedVariable)                                                                            \
    /* push.e k, then an operator taking k and the value below it */                                \
    ONE(ConstantOperand)                                                                            \
    ONE(PushGlobal)                                                                                 \
    ONE(PopGlobal)                                                                                  \
    /* push.v of a built-in variable of self or the unspecified instance */                         \
    ONE(PushBuiltin)                                                                                \
    /* if x < k (or any comparison) with such a built-in variable x */                              \
    ONE(CompareBuiltin)                                                                             \
    ONE(AddPop)                      /* add.v.v, then pop.v.v into a plain variable */              \
    /* push.v x of a plain variable, push.e k, then an operator on the two */                       \
    ONE(VariableConstant)                                                                           \
    ONE(AppendLiteral)               /* x += "text" on a plain variable */                          \
    /* a[i, j] read or written, with a constant instance and plain variables i, j */                \
    ONE(Indexed2D)                                                                                  \
    /* push.v x, push.v y of plain variables, then an operator on the two */                        \
    ONE(VariableVariable)                                                                           \
    /* + operator x 9 + right type x 3 + left type (value, int, double) */                          \
    FAMILY(Arith, 108, TAV_VM_SEQ_108)                                                              \
    FAMILY(PushArgument, 16, TAV_VM_SEQ_16) /* + n: push.v of argumentn, read from its register */  \
    ONE(StepLocal)                   /* kHStepVariable on a local, its constant kept in the site */ \
    ONE(CompareLocal)                /* kHCompareBranch on a local, likewise */                     \
    ONE(ExprLocal)                   /* a statement storing arithmetic, run as one step (VMExpr) */ \
    /* kHStepLocal, then the branch back to the loop's kHCompareLocal and its test */               \
    ONE(StepLoop)                                                                                   \
    /* + comparison - slt: kHStepLoop when the test is of the same local */                         \
    FAMILY(ForLoop, 6, TAV_VM_SEQ_6)                                                                \
    ONE(PopEnv)                      /* popenv: the next instance of a `with` walk */               \
    /* x += k or x -= k on a built-in variable of self or the unspecified instance */               \
    ONE(StepBuiltin)                                                                                \
    ONE(ArgumentConstant)            /* push.v argumentn, push.e k, then an operator on the two */  \
    /* push.v argumentn, push.v argumentm, then an operator on the two */                           \
    ONE(ArgumentArgument)                                                                           \
    ONE(CompareArgument)             /* kHCompareBuiltin on argumentn */                            \
    /* + 0, 1, 2 for +, -, *: kHArgumentConstant, its result the argument of a call.i next */       \
    FAMILY(ArgumentCall, 3, TAV_VM_SEQ_3)                                                           \
    ONE(CallScript)                  /* call.i of a script */                                       \
    ONE(ReturnValue)                 /* ret.v */                                                    \
    ONE(CallBuiltin)                 /* call.i of a built-in taking exactly the arguments given */  \
    ONE(NegValue)                    /* neg.v */                                                    \
    ONE(Popz)                        /* popz of any type */                                         \
    /* push.v of locals, the last arguments of the kHCallBuiltin after them */                      \
    ONE(CallBuiltinLocals)                                                                          \
    /* pushes of plain variables and constants, then a built-in keeping to them (VMBuiltinCall) */  \
    ONE(CallBuiltinArgs)                                                                            \
    /* push.v of locals, each an argument of the call.i of a script after them */                   \
    ONE(CallLocals)                                                                                 \
    /* kHCallBuiltinLocals whose first push is the number the result is added to, into a local */   \
    ONE(AddBuiltinLocals)                                                                           

// The numbers of the families, in order.
#define TAV_VM_SEQ_3(F, n) F(n, 0) F(n, 1) F(n, 2)
#define TAV_VM_SEQ_6(F, n) F(n, 0) F(n, 1) F(n, 2) F(n, 3) F(n, 4) F(n, 5)
#define TAV_VM_SEQ_16(F, n) F(n, 0) F(n, 1) F(n, 2) F(n, 3) F(n, 4) F(n, 5) F(n, 6) F(n, 7)         \
    F(n, 8) F(n, 9) F(n, 10) F(n, 11) F(n, 12) F(n, 13) F(n, 14) F(n, 15)
#define TAV_VM_SEQ_108(F, n) F(n, 0) F(n, 1) F(n, 2) F(n, 3) F(n, 4) F(n, 5) F(n, 6) F(n, 7)        \
    F(n, 8) F(n, 9) F(n, 10) F(n, 11) F(n, 12) F(n, 13) F(n, 14) F(n, 15) F(n, 16) F(n, 17)         \
    F(n, 18) F(n, 19) F(n, 20) F(n, 21) F(n, 22) F(n, 23) F(n, 24) F(n, 25) F(n, 26) F(n, 27)       \
    F(n, 28) F(n, 29) F(n, 30) F(n, 31) F(n, 32) F(n, 33) F(n, 34) F(n, 35) F(n, 36) F(n, 37)       \
    F(n, 38) F(n, 39) F(n, 40) F(n, 41) F(n, 42) F(n, 43) F(n, 44) F(n, 45) F(n, 46) F(n, 47)       \
    F(n, 48) F(n, 49) F(n, 50) F(n, 51) F(n, 52) F(n, 53) F(n, 54) F(n, 55) F(n, 56) F(n, 57)       \
    F(n, 58) F(n, 59) F(n, 60) F(n, 61) F(n, 62) F(n, 63) F(n, 64) F(n, 65) F(n, 66) F(n, 67)       \
    F(n, 68) F(n, 69) F(n, 70) F(n, 71) F(n, 72) F(n, 73) F(n, 74) F(n, 75) F(n, 76) F(n, 77)       \
    F(n, 78) F(n, 79) F(n, 80) F(n, 81) F(n, 82) F(n, 83) F(n, 84) F(n, 85) F(n, 86) F(n, 87)       \
    F(n, 88) F(n, 89) F(n, 90) F(n, 91) F(n, 92) F(n, 93) F(n, 94) F(n, 95) F(n, 96) F(n, 97)       \
    F(n, 98) F(n, 99) F(n, 100) F(n, 101) F(n, 102) F(n, 103) F(n, 104) F(n, 105) F(n, 106)         \
    F(n, 107)
