// The motion-planning built-ins, registered after the game family's own rows.
#pragma once

void InitMotionFunctions();
