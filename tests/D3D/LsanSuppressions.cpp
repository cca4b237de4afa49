#include "support/LsanSuppressions.inc"
